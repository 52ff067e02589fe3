// A log as the pages show it, newest entry first: a filter, a pause, an
// auto-scroll switch, a bound on the entries kept (with a line for the ones
// dropped), saving, recording every entry to a file as it comes, find, and a
// double click that opens the entry's packet.
#pragma once

#include <QFile>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text_rows.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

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

    // Entries oldest first, each in its final form ("[time]" text and line ends).
    void AddEntries(std::vector<std::string>&& entries);
    void AddEntry(std::string entry);
    void Clear();

    // The entries kept, 0 the newest; the text is every kept entry, newest first.
    size_t EntryCount() const { return kept_.size(); }
    const std::string& Entry(size_t newestFirst) const { return kept_[kept_.size() - 1 - newestFirst]; }
    std::string Text() const;
    uint64_t DroppedCount() const { return dropped_; }

    void SetBound(size_t entries);
    size_t Bound() const { return bound_; }
    // Only entries holding every blank-separated word of the filter are shown.
    void SetFilter(const QString& filter);
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }
    bool IsRecording() const { return record_.isOpen(); }

    // The shown text (.txt) or JSON Lines (.jsonl: time, text and the packet's hex of each entry, oldest first).
    bool SaveTo(const QString& path);
    // Every entry from now on is appended to the file as it comes, whatever the bound, filter or pause.
    bool RecordTo(const QString& path);
    void StopRecording();

    CTextRowsView* View() const { return view_; }
    CFindBar* FindBar() const { return findBar_; }

signals:
    // A double click on an entry that holds a packet's hex text.
    void PacketOpened(const QString& hexText);

private:
    void TakeEntries(std::vector<std::string>&& entries);
    bool Passes(std::string_view entry) const;
    void Trim();
    void Reshow();
    void ShowDropped();
    void OnSave();
    void OnRecord();
    void OnDoubleClicked(int64_t offset);

    CDialogs& dialogs_;
    std::deque<std::string> kept_;         // oldest first
    std::deque<std::string_view> shown_;   // the kept entries that pass the filter, oldest first
    std::vector<std::string> held_;        // come while paused
    CEntryRows rows_;
    size_t bound_ = DEFAULT_LOG_BOUND;
    uint64_t dropped_ = 0;
    std::vector<std::string> words_;
    bool paused_ = false;
    QFile record_;

    CTextRowsView* view_ = nullptr;
    CFindBar* findBar_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
    QSpinBox* boundBox_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QLabel* droppedLine_ = nullptr;
};

// The hex text of the packet in a log entry: its "0X.." words in order.
QString PacketHexOf(std::string_view entry);

}  // namespace jrv
