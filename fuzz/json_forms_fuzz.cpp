// The three save-data JSON validators on any text: each gives 0 or one of its
// own codes, with a detail text exactly when it refuses.
#include <initializer_list>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "payload/json_forms.h"

namespace {

bool OneOf(uint8_t code, std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes)
        if (c == code) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    std::string detail;
    const uint8_t form1 = jrv::ValidateJsonForm1(json, detail);
    FUZZ_CHECK(OneOf(form1, {0, 65, 66, 67, 68, 69}));
    FUZZ_CHECK((form1 == 0) == detail.empty());
    detail.clear();
    const uint8_t form2 = jrv::ValidateJsonForm2(json, detail);
    FUZZ_CHECK(OneOf(form2, {0, 75, 76}));
    FUZZ_CHECK((form2 == 0) == detail.empty());
    detail.clear();
    const uint8_t form3 = jrv::ValidateJsonForm3(json, detail);
    FUZZ_CHECK(OneOf(form3, {0, 75, 77, 78}));
    FUZZ_CHECK((form3 == 0) == detail.empty());
    // Every text that does not parse is refused by all three alike.
    FUZZ_CHECK((form1 == 65) == (form2 == 75));
    FUZZ_CHECK((form2 == 75) == (form3 == 75));
    return 0;
}
