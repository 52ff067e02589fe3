// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The descriptors' field lists as types, for the reader and the writers that
// are made from them when compiling.
#pragma once

#include <cstddef>
#include <span>

#include "codec/message_descriptors.h"

namespace jrv {

// The fields of MESSAGE_DESCRIPTORS[M].
template <size_t M>
struct MessageList {
    static constexpr std::span<const MessageField> FIELDS = MESSAGE_DESCRIPTORS[M].fields;
};

// The fields of SAVE_FORMS[F].
template <size_t F>
struct FormList {
    static constexpr std::span<const MessageField> FIELDS = SAVE_FORMS[F].fields;
};

}  // namespace jrv
