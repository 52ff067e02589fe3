// The connection as the runners use it: send one packet, and whether it is open.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace jrv {

class CCloudClient;
class CTrafficWatch;

class IMessageLink {
public:
    virtual ~IMessageLink() = default;
    // Connects when needed, then sends; true when every byte went out.
    virtual bool SendPacket(std::span<const uint8_t> bytes, const std::string& hexText) = 0;
    virtual bool IsConnected() const = 0;
};

// Over the client whose events feed watch (WatchClientEvents).
class CClientLink final : public IMessageLink {
public:
    CClientLink(CCloudClient& client, CTrafficWatch& watch) : client_(client), watch_(watch) {}

    bool SendPacket(std::span<const uint8_t> bytes, const std::string& hexText) override;
    bool IsConnected() const override;

private:
    CCloudClient& client_;
    CTrafficWatch& watch_;
    std::mutex sending_;  // the runners' sends one at a time, so each sees its own count
};

}  // namespace jrv
