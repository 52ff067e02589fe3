// What a received packet says as an answer to a device's message.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

constexpr int NO_RETURN_CODE = -1;

// A command request is the cloud's own initiative; every other packet answers.
bool IsAnswer(std::span<const uint8_t> packet);

// The connect response's return code, the save-data acknowledgement's result,
// 0 for a ping response; NO_RETURN_CODE for any other packet or one cut short.
int AnswerReturnCode(std::span<const uint8_t> packet);

// The keep-alive seconds of a connect request; false for any other packet.
bool ConnectKeepAlive(std::span<const uint8_t> packet, uint16_t& keepAlive);

}  // namespace jrv
