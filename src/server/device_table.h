// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CDeviceTable: the devices whose connect request was accepted, as rows of
// device ID and address text ("%s:%d"), in order of acceptance, with the
// selected row and the current entry of the device-ID choice list (whose
// entries are the rows' device IDs, in the same order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace jrv {

constexpr int NO_ROW = -1;

struct DeviceRow {
    std::string deviceId;
    std::string addressText;
    size_t loop = 0;  // the network thread that serves the device
};

class CDeviceTable {
public:
    // Appends a row with an empty device ID and gives its index; no row is
    // selected afterwards.
    int AddRow(std::string_view addressText, size_t loop = 0);
    void SetDeviceId(int row, std::string_view deviceId);
    // Removes the first row with that address text, if any; in every case the
    // choice list's first entry becomes current and no row is selected.
    void RemoveRow(std::string_view addressText);
    void ClearRows();

    // The row becomes selected and the choice list's current entry (NO_ROW for none).
    void SelectRow(int row);
    int SelectedRow() const { return selected_; }
    int CurrentChoice() const { return choice_; }

    size_t RowCount() const { return rows_.size(); }
    const DeviceRow& Row(size_t index) const { return rows_[index]; }
    // The first row with that device ID, or NO_ROW.
    int FindDeviceId(std::string_view deviceId) const;
    // Grows with every change, so a page can tell the rows changed.
    uint64_t Revision() const { return revision_; }

private:
    // In blocks, not one array: at thousands of devices a growing array holds
    // up to twice the rows it has, and leaves its old copies behind.
    std::deque<DeviceRow> rows_;
    int selected_ = NO_ROW;
    int choice_ = NO_ROW;
    uint64_t revision_ = 0;
};

}  // namespace jrv
