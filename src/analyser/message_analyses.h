// The analysis of each message type after its type line. Each gives
// RESULT_SUCCESS or the result code of the step that failed, whose error line
// is then the last line of the listing.
#pragma once

#include <cstdint>

#include "analyser/field_procedures.h"

namespace jrv {

uint8_t AnalyseHeaderOnly(PacketAnalyser& analyser);  // ping and ping response
uint8_t AnalyseConnect(PacketAnalyser& analyser);
uint8_t AnalyseConnectResponse(PacketAnalyser& analyser);
uint8_t AnalysePushData(PacketAnalyser& analyser);
uint8_t AnalyseClose(PacketAnalyser& analyser);
uint8_t AnalyseCommandRequest(PacketAnalyser& analyser);
uint8_t AnalyseCommandResponse(PacketAnalyser& analyser);
uint8_t AnalyseSaveData(PacketAnalyser& analyser);
uint8_t AnalyseSaveDataResponse(PacketAnalyser& analyser);

}  // namespace jrv
