// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/message_link.h"

#include "client/cloud_client.h"

namespace jrv {

bool CClientLink::SendPacket(const SharedBytes& bytes, const std::string& hexText) {
    return client_.SendPacket(bytes, hexText) == SendOutcome::SENT;
}

bool CClientLink::IsConnected() const { return client_.IsConnected(); }

void CClientLink::Disconnect() { client_.Disconnect(); }

}  // namespace jrv
