// Push data, connection close, command request and command response: bodies of
// a few plain fields.
#include <cstdint>

#include "analyser/message_analyses.h"

namespace jrv {
namespace {

uint8_t AnalyseCommand(PacketAnalyser& analyser, bool isResponse) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    if (!AnalyseStringField(analyser, "命令ID")) return COMMAND_RESULT_ID;
    // A response may carry its command ID alone.
    if (isResponse && AtEnd(analyser)) return RESULT_SUCCESS;
    uint32_t bodyLength = 0;
    if (!AnalyseNumberField(analyser, "消息命令体长度", 4, bodyLength)) return COMMAND_RESULT_BODY;
    if (!AnalyseBlockField(analyser, "消息命令体内容", bodyLength)) return COMMAND_RESULT_BODY;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

}  // namespace

uint8_t AnalysePushData(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    if (!AnalyseStringField(analyser, "设备ID")) return PUSH_RESULT_DEVICE_ID;
    // The one field sized by the remaining length: what follows the device ID field.
    // A remaining length too small for the device ID field gives no data at all,
    // reported as missing.
    const int64_t dataLength = int64_t{length} - (int64_t{2} + static_cast<int64_t>(analyser.scratch.size()));
    if (dataLength < 0) {
        AddLine(analyser, LineKind::MISSING, "数据");
        return PUSH_RESULT_DATA;
    }
    if (!AnalyseBlockField(analyser, "数据", static_cast<uint32_t>(dataLength))) return PUSH_RESULT_DATA;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

uint8_t AnalyseClose(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    if (!AnalyseNumberField(analyser, "连接关闭错误码", 1)) return RESULT_CLOUD_MESSAGE_FAULT;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

uint8_t AnalyseCommandRequest(PacketAnalyser& analyser) { return AnalyseCommand(analyser, false); }

uint8_t AnalyseCommandResponse(PacketAnalyser& analyser) { return AnalyseCommand(analyser, true); }

uint8_t AnalyseHeaderOnly(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

}  // namespace jrv
