// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/capture_packet_model.h"

#include <QBrush>
#include <QColor>

#include "ui/qt_text.h"

namespace jrv {

// Serves a growing list of capture rows to a Qt view. Append takes a batch, joins its bytes to one
// shared vector and shifts each row's offset to match, so that PacketOf can find a packet by
// offset and length. Notes are rows too, but carry no packet and are left out of the packet and
// fault counts.
int CCapturePacketModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CCapturePacketModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant CCapturePacketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
    const CaptureRow& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::ForegroundRole && (row.note || !row.firstFault.empty())) return QBrush(QColor(0xB0, 0x00, 0x00));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case TIME: return FromUtf8(row.time);
        case STREAM: return row.stream == NO_STREAM ? QString() : QString::number(row.stream);
        case DIRECTION: return row.stream == NO_STREAM ? QString() : FromUtf8(DirectionText(row.direction));
        case MESSAGE_TYPE: return row.note ? QStringLiteral("注意") : FromUtf8(row.messageType);
        case LENGTH: return row.note ? QString() : QString::number(row.length);
        case FIRST_FAULT: return FromUtf8(row.firstFault);
        default: return {};
    }
}

QVariant CCapturePacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char16_t* const HEADERS[COLUMN_COUNT] = {u"时间", u"流", u"方向", u"消息类型", u"长度", u"首个错误"};
    return section >= 0 && section < COLUMN_COUNT ? QString::fromUtf16(HEADERS[section]) : QVariant();
}

void CCapturePacketModel::Clear() {
    beginResetModel();
    rows_.clear();
    bytes_.clear();
    packets_ = 0;
    faults_ = 0;
    endResetModel();
}

void CCapturePacketModel::Append(CaptureRows batch) {
    // An empty batch would announce a last row that lies before the first.
    if (batch.rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // The last row is inclusive: with 10 rows held and 3 arriving, the range is 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(batch.rows.size()) - 1);
    const uint64_t base = bytes_.size();
    bytes_.insert(bytes_.end(), batch.bytes.begin(), batch.bytes.end());
    for (CaptureRow& row : batch.rows) {
        // Offsets arrive relative to the batch's own bytes: with 1000 bytes already held, 40
        // becomes 1040.
        row.bytesAt += base;
        if (!row.note) {
            ++packets_;
            if (!row.firstFault.empty()) ++faults_;
        }
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

// The span points into bytes_, which Append may reallocate and Clear empties, so use or copy it
// before either. The row must exist, as no range is checked here.
std::span<const uint8_t> CCapturePacketModel::PacketOf(int row) const {
    const CaptureRow& shown = Row(row);
    if (shown.note) return {};
    return {bytes_.data() + shown.bytesAt, shown.length};
}

}  // namespace jrv
