// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The connection as the runners use it: send one packet, and whether it is open.
#pragma once

#include <string>

#include "codec/shared_bytes.h"

namespace jrv {

class CCloudClient;

class IMessageLink {
public:
    virtual ~IMessageLink() = default;
    // Connects when needed, then sends, waiting for the end (the bytes are
    // shared, never copied); true when every byte went out.
    virtual bool SendPacket(const SharedBytes& bytes, const std::string& hexText) = 0;
    virtual bool IsConnected() const = 0;
    // Closes the open connection (its close is told to the watch before this
    // returns), so that the next send connects afresh.
    virtual void Disconnect() = 0;
};

// Over the client, whose events feed the runners' watch (WatchClientEvents).
// Each send is told its own outcome, whoever else sends meanwhile.
class CClientLink final : public IMessageLink {
public:
    explicit CClientLink(CCloudClient& client) : client_(client) {}

    bool SendPacket(const SharedBytes& bytes, const std::string& hexText) override;
    bool IsConnected() const override;
    void Disconnect() override;

private:
    CCloudClient& client_;
};

}  // namespace jrv
