// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server page's device table as a model: one row per accepted device, in
// the order of the server's table, with its figures. Sorting and filtering
// are a proxy's; rows are keyed by their address text, so a view's selection
// follows its device whatever comes and goes around it.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/device_stats.h"
#include "server/device_table.h"

namespace jrv {

enum DeviceColumn { COLUMN_ID, COLUMN_ADDRESS, COLUMN_SINCE, COLUMN_PACKETS, COLUMN_LAST, COLUMN_IDLE, COLUMN_COUNT };

class CDeviceListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // The server's rows as they are now: gone rows are removed, new ones
    // appended, so views keep their current row. Gives the rows appended.
    int SetRows(const std::vector<DeviceRow>& rows);
    // Figures of some devices (by address text), and the time and idle limit the idle column counts from.
    void SetStats(std::vector<DeviceStats>&& stats, int64_t now, int64_t idleLimit);

    const DeviceRow& Row(int row) const { return rows_[static_cast<size_t>(row)].row; }
    int RowOf(const std::string& addressText) const;
    int Count() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Entry {
        DeviceRow row;
        DeviceStats stats;
        bool hasStats = false;
    };
    void Reindex();

    std::vector<Entry> rows_;
    std::unordered_map<std::string, int> byAddress_;
    int64_t now_ = 0;
    int64_t idleLimit_ = 0;
};

// Sorting uses this role: numbers for the figures, the text elsewhere.
constexpr int SORT_ROLE = Qt::UserRole;

}  // namespace jrv
