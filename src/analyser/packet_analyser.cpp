// The analysis entries: the type line, then the analysis of the type.
#include "analyser/packet_analyser.h"

#include "analyser/device_analysis.h"
#include "analyser/message_analyses.h"
#include "codec/field_readers.h"
#include "codec/message_catalogue.h"

namespace jrv {
namespace {

using MessageAnalysis = uint8_t (*)(PacketAnalyser&);

struct MessageAnalysisEntry {
    uint8_t type;
    MessageAnalysis analyse;
};

constexpr MessageAnalysisEntry MESSAGE_ANALYSES[] = {
    {MSG_CONNECT, AnalyseConnect},
    {MSG_CONNECT_RESP, AnalyseConnectResponse},
    {MSG_PUSH_DATA, AnalysePushData},
    {MSG_CLOSE, AnalyseClose},
    {MSG_SAVE_DATA, AnalyseSaveData},
    {MSG_SAVE_DATA_RESP, AnalyseSaveDataResponse},
    {MSG_CMD_REQ, AnalyseCommandRequest},
    {MSG_CMD_RESP, AnalyseCommandResponse},
    {MSG_PING, AnalyseHeaderOnly},
    {MSG_PING_RESP, AnalyseHeaderOnly},
};

MessageAnalysis FindAnalysis(uint8_t type) {
    for (const auto& entry : MESSAGE_ANALYSES)
        if (entry.type == type) return entry.analyse;
    return nullptr;
}

// The device side knows only the five types a device sends.
uint8_t RunAnalysis(PacketAnalyser& analyser, bool deviceSide) {
    analyser.lines.clear();
    uint8_t type = 0;
    if (ReadByte(analyser.view, type) != 0) {
        AddLine(analyser, LineKind::MISSING, "消息类型");
        return RESULT_TYPE_MISSING;
    }
    analyser.fields.messageType = type;
    const MessageTypeInfo* info = FindMessageType(type);
    if (info == nullptr || (deviceSide && !info->sentByDevice)) {
        AddLine(analyser, LineKind::WRONG, "消息类型");
        return RESULT_TYPE_WRONG;
    }
    AddLine(analyser, LineKind::VALUE, "消息类型", std::string(info->label));
    return FindAnalysis(type)(analyser);
}

}  // namespace

int AnalysePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines, WireEncoding encoding) {
    PacketAnalyser analyser(lines, packet, encoding);
    return RunAnalysis(analyser, false) == RESULT_SUCCESS ? 0 : -1;
}

void AnalysePacket(std::span<const uint8_t> packet, std::string& listing, WireEncoding encoding) {
    std::vector<ListingLine> lines;
    AnalysePacketLines(packet, lines, encoding);
    RenderListing(packet, lines, listing);
}

uint8_t AnalyseDevicePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines,
                                 DeviceFields& fields, WireEncoding encoding) {
    PacketAnalyser analyser(lines, packet, encoding);
    const uint8_t result = RunAnalysis(analyser, true);
    fields = std::move(analyser.fields);
    return result;
}

uint8_t AnalyseDevicePacket(std::span<const uint8_t> packet, std::string& listing, DeviceFields& fields,
                            WireEncoding encoding) {
    std::vector<ListingLine> lines;
    const uint8_t result = AnalyseDevicePacketLines(packet, lines, fields, encoding);
    RenderListing(packet, lines, listing);
    return result;
}

}  // namespace jrv
