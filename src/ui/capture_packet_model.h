// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The packet list of an opened capture on the translator page: rows arrive in
// batches while the capture is read, and each row gives back its packet.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/capture_listing.h"

namespace jrv {

class CCapturePacketModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TIME, STREAM, DIRECTION, MESSAGE_TYPE, LENGTH, FIRST_FAULT, COLUMN_COUNT };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(CaptureRows batch);

    const CaptureRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    std::span<const uint8_t> PacketOf(int row) const;
    uint64_t PacketCount() const { return packets_; }
    uint64_t FaultCount() const { return faults_; }
    uint64_t NoteCount() const { return rows_.size() - packets_; }

private:
    std::vector<CaptureRow> rows_;
    std::vector<uint8_t> bytes_;  // every packet's bytes, one after the other
    uint64_t packets_ = 0;
    uint64_t faults_ = 0;
};

}  // namespace jrv
