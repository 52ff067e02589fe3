#include "server/device_record.h"

#include "server/shown_text.h"

namespace jrv {

std::string AddressText(std::string_view address, uint32_t port) {
    std::string text(address);
    text += ':';
    text += std::to_string(port);
    return text;
}

std::string DeviceLogLine(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                          std::string_view what) {
    std::string line;
    line.reserve(verb.size() + deviceId.size() + address.size() + what.size() + 24);
    line.append(verb);
    AppendShownText(line, deviceId);
    line.append(" [").append(AddressText(address, port));
    line.append("] -- ").append(what);
    return line;
}

}  // namespace jrv
