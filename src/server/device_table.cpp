// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/device_table.h"

#include <algorithm>

namespace jrv {

int CDeviceTable::AddRow(std::string_view addressText, size_t loop) {
    rows_.push_back({std::string(), std::string(addressText), loop});
    // Only the selection is dropped; the choice list's entry stays as it was.
    selected_ = NO_ROW;
    ++revision_;
    return static_cast<int>(rows_.size()) - 1;
}

void CDeviceTable::SetDeviceId(int row, std::string_view deviceId) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    rows_[row].deviceId = deviceId;
    ++revision_;
}

void CDeviceTable::RemoveRow(std::string_view addressText) {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const DeviceRow& row) { return row.addressText == addressText; });
    if (found != rows_.end()) rows_.erase(found);
    choice_ = rows_.empty() ? NO_ROW : 0;
    // Indices may have shifted: with row 2 of three selected, removing row 0 would leave 2 past
    // the end.
    selected_ = NO_ROW;
    ++revision_;
}

void CDeviceTable::ClearRows() {
    rows_.clear();
    selected_ = NO_ROW;
    choice_ = NO_ROW;
    ++revision_;
}

void CDeviceTable::SelectRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) row = NO_ROW;
    selected_ = row;
    choice_ = row;
    ++revision_;
}

int CDeviceTable::FindDeviceId(std::string_view deviceId) const {
    // An empty ID matches a row whose ID has not been set yet.
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const DeviceRow& row) { return row.deviceId == deviceId; });
    return found == rows_.end() ? NO_ROW : static_cast<int>(found - rows_.begin());
}

}  // namespace jrv
