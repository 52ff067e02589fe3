// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/device_list_model.h"

#include <QDateTime>
#include <algorithm>
#include <unordered_set>

#include "server/shown_text.h"
#include "ui/qt_text.h"

namespace jrv {
namespace {

// Indexed by column number in headerData, so the order must match DeviceColumn.
const char* const HEADERS[COLUMN_COUNT] = {"设备ID", "设备IP地址", "连接时间", "收包数", "最后收包", "空闲断开(秒)"};

// Local time of day without the date; sorting therefore uses the raw seconds, not this text.
QString TimeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

int CDeviceListModel::SetRows(const std::vector<DeviceRow>& rows) {
    std::unordered_set<std::string> present;
    present.reserve(rows.size());
    for (const DeviceRow& row : rows) present.insert(row.addressText);
    // Gone rows, in runs from the end so indexes stay right.
    for (int at = Count() - 1; at >= 0;) {
        // Looks in rows_ directly, since byAddress_ is out of date once a run has been erased.
        if (present.count(rows_[static_cast<size_t>(at)].row.addressText) != 0) {
            --at;
            continue;
        }
        // With rows A, B, C, D and B and C gone, at stops at 2, first walks back to 1, rows 1 to 2
        // go in one step, and the scan resumes at 0.
        int first = at;
        while (first > 0 && present.count(rows_[static_cast<size_t>(first - 1)].row.addressText) == 0) --first;
        beginRemoveRows({}, first, at);
        rows_.erase(rows_.begin() + first, rows_.begin() + at + 1);
        endRemoveRows();
        at = first - 1;
    }
    // Removal shifted the later rows, and the RowOf calls below need their new places.
    Reindex();
    // Rows keep their order: what is left is a prefix of the new order plus changed IDs.
    std::vector<DeviceRow> added;
    for (const DeviceRow& row : rows) {
        const int at = RowOf(row.addressText);
        if (at < 0) {
            added.push_back(row);
            continue;
        }
        Entry& entry = rows_[static_cast<size_t>(at)];
        // The same address may return with another device ID; the row and its figures stay, and
        // only the ID cell is announced.
        if (entry.row.deviceId != row.deviceId) {
            entry.row.deviceId = row.deviceId;
            emit dataChanged(index(at, COLUMN_ID), index(at, COLUMN_ID));
        }
    }
    if (!added.empty()) {
        // The last row is inclusive: 2 rows added to 3 are announced as 3 to 4.
        beginInsertRows({}, Count(), Count() + static_cast<int>(added.size()) - 1);
        for (DeviceRow& row : added) rows_.push_back({std::move(row), {}, false});
        endInsertRows();
        Reindex();
    }
    return static_cast<int>(added.size());
}

void CDeviceListModel::Reindex() {
    byAddress_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) byAddress_[rows_[i].row.addressText] = static_cast<int>(i);
}

int CDeviceListModel::RowOf(const std::string& addressText) const {
    const auto found = byAddress_.find(addressText);
    return found == byAddress_.end() ? -1 : found->second;
}

void CDeviceListModel::SetStats(std::vector<DeviceStats>&& stats, int64_t now, int64_t idleLimit) {
    now_ = now;
    idleLimit_ = idleLimit;
    for (DeviceStats& figures : stats) {
        const int at = RowOf(figures.addressText);
        // Figures for an address without a row are dropped.
        if (at < 0) continue;
        rows_[static_cast<size_t>(at)].stats = std::move(figures);
        rows_[static_cast<size_t>(at)].hasStats = true;
    }
    // Announced for all rows, even those without new figures, because the idle column depends on
    // now_ and idleLimit_.
    if (!rows_.empty()) emit dataChanged(index(0, COLUMN_SINCE), index(Count() - 1, COLUMN_IDLE));
}

int CDeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int CDeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant CDeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    if (role != Qt::DisplayRole && role != SORT_ROLE && role != Qt::ToolTipRole) return {};
    const Entry& entry = rows_[static_cast<size_t>(index.row())];
    const bool display = role != SORT_ROLE;
    switch (index.column()) {
        // The ID and address are answered before the hasStats check, so a new row shows them at
        // once.
        case COLUMN_ID: {
            std::string shown;
            AppendShownText(shown, entry.row.deviceId);
            return FromUtf8(shown);
        }
        case COLUMN_ADDRESS:
            return FromUtf8(entry.row.addressText);
        default:
            break;
    }
    if (!entry.hasStats) return display ? QVariant(QString()) : QVariant(qint64{-1});
    switch (index.column()) {
        case COLUMN_SINCE:
            return display ? QVariant(TimeText(entry.stats.connectedAt)) : QVariant(qint64{entry.stats.connectedAt});
        case COLUMN_PACKETS:
            return QVariant(static_cast<qulonglong>(entry.stats.packets));
        case COLUMN_LAST:
            return display ? QVariant(TimeText(entry.stats.lastActivity)) : QVariant(qint64{entry.stats.lastActivity});
        case COLUMN_IDLE: {
            // Seconds left before the idle limit, never below 0: with a limit of 300 and last
            // activity at 1000, it gives 200 at time 1100 and 0 at 1400.
            const int64_t left = std::max<int64_t>(0, idleLimit_ - (now_ - entry.stats.lastActivity));
            return QVariant(qint64{left});
        }
        default:
            return {};
    }
}

QVariant CDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMN_COUNT) return {};
    return QString::fromUtf8(HEADERS[section]);
}

}  // namespace jrv
