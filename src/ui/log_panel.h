// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A log as the pages show it, newest entry first: a filter by device ID,
// message type and text (all three must match), a pause, an auto-scroll
// switch, a bound on the entries kept (with a line for the ones dropped),
// saving, recording every entry to a file as it comes, find, and a double
// click that opens the entry's packet.
#pragma once

#include <QFile>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/wire_text.h"
#include "ui/log_entry.h"
#include "ui/log_filter.h"
#include "ui/shown_rows.h"
#include "ui/text_rows.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace jrv {

class CDialogs;
class CFindBar;
class CTextRowsView;

constexpr size_t DEFAULT_LOG_BOUND = 200000;

class CLogPanel : public QWidget {
    Q_OBJECT

public:
    // The view takes `viewName` as its object name; the other controls are named after it.
    CLogPanel(CDialogs& dialogs, const QString& viewName, QWidget* parent = nullptr);
    ~CLogPanel() override;

    // Entries oldest first, each text in its final form ("[time]" text and line ends).
    void AddEntries(std::vector<LogEntry>&& entries);
    void AddEntry(LogEntry entry);
    // Entries that name no device and hold no packet, only their text.
    void AddEntries(std::vector<std::string>&& texts);
    void AddEntry(std::string text);
    void Clear();

    // The entries kept, 0 the newest; the text is every kept entry, newest first.
    size_t EntryCount() const { return kept_.size(); }
    const LogEntry& EntryAt(size_t newestFirst) const { return kept_[kept_.size() - 1 - newestFirst]; }
    const std::string& Entry(size_t newestFirst) const { return EntryAt(newestFirst).text; }
    std::string Text() const;
    uint64_t DroppedCount() const { return dropped_; }
    // Entries the record file did not take (a full disk), since it was chosen.
    uint64_t UnrecordedCount() const { return unrecorded_; }

    void SetBound(size_t entries);
    size_t Bound() const { return bound_; }
    // Shown are the entries that pass all three filters: their device ID holds
    // the device filter's text, their packet is of the message type chosen
    // (NO_MESSAGE_TYPE: any), and they hold every blank-separated word of the
    // text filter, in their text or in their packet's listing.
    void SetDeviceFilter(const QString& deviceId);
    void SetTypeFilter(int messageType);
    void SetFilter(const QString& filter);
    // Strings in saved packets, and in the listings the text filter reads, are read in this encoding.
    void SetWireEncoding(WireEncoding encoding) {
        encoding_ = encoding;
        keys_.SetWireEncoding(encoding);
    }
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }
    bool IsRecording() const { return record_.isOpen(); }

    // The shown text (.txt) or JSON Lines (.jsonl: the shown entries oldest first, see log_json.h).
    bool SaveTo(const QString& path);
    // Every entry from now on is appended to the file as it comes, whatever the bound, filter or pause.
    bool RecordTo(const QString& path);
    void StopRecording();

    // Shows each entry as one line (its first line less the address, its packet's type)
    // and the entry whole, with its packet's listing, in a pane below for the
    // entry the caret is on. What is saved, recorded and filtered stays the text.
    // Set before the first entry comes.
    void ShowSummaries();
    CTextRowsView* View() const { return view_; }
    CTextRowsView* DetailsView() const { return details_; }
    CFindBar* FindBar() const { return findBar_; }

signals:
    // A double click on an entry that holds a packet's hex text.
    void PacketOpened(const QString& hexText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* MakeFoldButton(const QString& viewName, QPushButton* save);
    void TakeEntries(std::vector<LogEntry>&& entries);
    void Trim();
    // Shows what `wanted` lets through, looking only at the entries shown when it is narrower than the last.
    void Refilter(LogFilter wanted);
    const LogEntry& KeptEntry(uint64_t seq) const { return kept_[static_cast<size_t>(seq - keys_.FirstSeq())]; }
    void ShowDropped();
    void OnSave();
    void OnRecord();
    void OnDoubleClicked(int64_t offset);
    void ShowDetails(int64_t offset);

    CDialogs& dialogs_;
    std::deque<LogEntry> kept_;   // oldest first; an entry stays where it was put until dropped
    std::vector<LogEntry> held_;  // come while paused
    CLogFilterKeys keys_;         // the kept entries' keys for the filters
    CEntryRows allRows_;          // every kept entry's rows, so a change of filter wraps nothing again
    CShownRows shown_;            // the kept entries that pass the filters, oldest first, and their rows
    size_t bound_ = DEFAULT_LOG_BOUND;
    uint64_t dropped_ = 0;
    uint64_t unrecorded_ = 0;
    LogFilter wanted_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    bool paused_ = false;
    QFile record_;

    CTextRowsView* view_ = nullptr;
    CFindBar* findBar_ = nullptr;
    QLineEdit* deviceFilter_ = nullptr;
    QComboBox* typeFilter_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
    QSpinBox* boundBox_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QLabel* droppedLine_ = nullptr;
    QLabel* unrecordedLine_ = nullptr;
    QToolButton* foldButton_ = nullptr;      // shown instead of folded_ in a narrow log
    bool summaries_ = false;
    CTextRowsView* details_ = nullptr;       // with summaries: the entry at the caret, whole
    std::unique_ptr<CWrappedText> detailsText_;
    std::vector<QAbstractButton*> folded_;
};

// The hex text of the packet in a log entry: its "0X.." words in order.
QString PacketHexOf(std::string_view entry);

}  // namespace jrv
