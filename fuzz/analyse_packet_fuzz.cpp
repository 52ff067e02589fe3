// The full analysis of any bytes: the listing is never empty, its lines follow
// the cursor, a well-formed packet is shown byte for byte exactly once, and the
// text is the rendering of the lines. libFuzzer hands the input in a heap block
// of exactly its size, so AddressSanitizer catches any read outside the packet.
#include <span>
#include <string>
#include <vector>

#include "analyser/packet_analyser.h"
#include "fuzz_check.h"
#include "listing_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    for (auto encoding : {jrv::WireEncoding::GBK, jrv::WireEncoding::UTF8}) {
        std::vector<jrv::ListingLine> lines;
        const int result = jrv::AnalysePacketLines(packet, lines, encoding);
        FUZZ_CHECK(result == 0 || result == -1);
        jrv::fuzz::CheckLineStructure(packet, lines, result == 0);
        std::string listing;
        jrv::AnalysePacket(packet, listing, encoding);
        jrv::fuzz::CheckRendering(packet, lines, listing);
    }
    return 0;
}
