#include "server/server_entry.h"

#include "server/device_record.h"
#include "server/received_entry.h"

namespace jrv {

std::string EntryOf(std::string_view text) {
    std::string entry;
    entry.reserve(STAMP_SIZE + text.size() + 2);
    entry.assign(STAMP_SIZE, ' ').append(text).append("\r\n");
    return entry;
}

std::string DeviceEntry(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                        std::string_view what) {
    std::string entry;
    entry.reserve(STAMP_SIZE + verb.size() + deviceId.size() + address.size() + what.size() + 30);
    entry.assign(STAMP_SIZE, ' ');
    AppendDeviceLogLine(entry, verb, deviceId, address, port, what);
    entry += "\r\n\r\n\r\n";
    return entry;
}

void AppendShownHexText(std::string& out, std::span<const uint8_t> bytes, size_t limit) {
    if (bytes.size() <= limit) {
        AppendHexText(out, bytes);
        return;
    }
    AppendHexText(out, bytes.first(limit));
    out.append(DATA_LEFT_OUT_BEFORE).append(std::to_string(bytes.size() - limit)).append(DATA_LEFT_OUT_AFTER);
}

}  // namespace jrv
