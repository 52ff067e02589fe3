// Connect request and connect response.
#include "analyser/message_analyses.h"
#include "codec/message_catalogue.h"

namespace jrv {
namespace {

// Reads the two strings in wire order and stops at the first that fails, so the result code tells
// which one was at fault.
uint8_t AnalyseApiKeyIdentity(PacketAnalyser& analyser) {
    if (!AnalyseStringField(analyser, "设备ID")) return CONNECT_RESULT_DEVICE_ID;
    // Taken before the next string field is read, since that read reuses scratch; the ID therefore
    // stays recorded even when the Api-key then fails.
    analyser.fields.connectDeviceId = ShownText(analyser, analyser.scratch);
    if (!AnalyseStringField(analyser, "Api-key")) return CONNECT_RESULT_API_KEY;
    return RESULT_SUCCESS;
}

// Here the device ID is a two-byte number, not a string, and connectDeviceId is left as it was.
uint8_t AnalyseAuthInfoIdentity(PacketAnalyser& analyser) {
    if (!AnalyseNumberField(analyser, "设备ID高位和低位", 2)) return CONNECT_RESULT_DEVICE_ID;
    if (!AnalyseStringField(analyser, "用户ID")) return CONNECT_RESULT_USER_ID;
    if (!AnalyseStringField(analyser, "Auth-info")) return CONNECT_RESULT_AUTH_INFO;
    return RESULT_SUCCESS;
}

}  // namespace

// Each step consumes its field from the shared analyser, so the calls must keep the packet's
// order; the first failure ends the analysis with that field's own code.
uint8_t AnalyseConnect(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    if (!AnalyseStringField(analyser, "协议描述", PROTOCOL_NAME)) return CONNECT_RESULT_PROTOCOL_NAME;

    uint32_t version = 0;
    const auto versionText = [](uint32_t value) -> std::optional<std::string> {
        if (value != PROTOCOL_VERSION) return std::nullopt;
        return std::to_string(value);
    };
    if (!AnalyseWordedField(analyser, "协议版本", 1, version, versionText)) return CONNECT_RESULT_VERSION;

    uint32_t flags = 0;
    // Only two flag values have a wording; no text means the value is refused.
    const auto flagsText = [](uint32_t value) -> std::optional<std::string> {
        if (value == CONNECT_FLAGS_API_KEY) return std::string(CONNECT_FLAGS_API_KEY_TEXT);
        if (value == CONNECT_FLAGS_AUTH_INFO) return std::string(CONNECT_FLAGS_AUTH_INFO_TEXT);
        return std::nullopt;
    };
    if (!AnalyseWordedField(analyser, "连接标志", 1, flags, flagsText)) return CONNECT_RESULT_FLAGS;
    if (!AnalyseNumberField(analyser, "保持连接时间", 2)) return CONNECT_RESULT_KEEP_ALIVE;

    // Any other flags value has already returned above, so the else branch can only be the
    // Auth-info form.
    const uint8_t result =
        flags == CONNECT_FLAGS_API_KEY ? AnalyseApiKeyIdentity(analyser) : AnalyseAuthInfoIdentity(analyser);
    if (result != RESULT_SUCCESS) return result;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

// Unlike the request, every field fault after the length gives the same code.
uint8_t AnalyseConnectResponse(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;

    // Turns a text table into a lookup by index: with two texts, 0 and 1 are worded and 2 gives
    // none. The table is held by reference, so it must outlive the lookup.
    const auto tableText = [](const auto& texts) {
        return [&texts](uint32_t value) -> std::optional<std::string> {
            if (value >= texts.size()) return std::nullopt;
            return std::string(texts[value]);
        };
    };
    uint32_t flags = 0, returnCode = 0;
    if (!AnalyseWordedField(analyser, "标志位", 1, flags, tableText(CONNRESP_FLAG_TEXTS)))
        return RESULT_CLOUD_MESSAGE_FAULT;
    if (!AnalyseWordedField(analyser, "返回码", 1, returnCode, tableText(CONNECT_RETURN_TEXTS)))
        return RESULT_CLOUD_MESSAGE_FAULT;
    // The code string is read only under this flag; with another flag value, bytes after the
    // return code count as leftover.
    if (flags == CONNRESP_FLAG_AUTH_CODE && !AnalyseStringField(analyser, "授权码")) return RESULT_CLOUD_MESSAGE_FAULT;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

}  // namespace jrv
