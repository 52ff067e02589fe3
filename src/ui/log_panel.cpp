// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/log_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analyser/key_field.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "server/shown_text.h"
#include "ui/dialogs.h"
#include "ui/entry_listing.h"
#include "ui/find_bar.h"
#include "ui/flow_layout.h"
#include "ui/log_json.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

// These limit what the bound box accepts. SetBound, called from code, only insists on 1 or more.
constexpr int MIN_BOUND = 100;
constexpr int MAX_BOUND = 100000000;
// A JSON Lines save gathers its lines up to this size before each write, so a large log is neither
// held whole in memory nor written line by line.
constexpr size_t SAVE_CHUNK = size_t{1} << 20;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "[time] <first line> · <type> <key>=<value>": the one line of a log of
// summaries, without the device's address (the details and the device table
// show it), with the packet's key field as the dissector's Info column names it.
// The summaries are made as the entries come, in the encoding of that moment.
std::string SummaryLine(const LogEntry& entry, WireEncoding encoding) {
    const std::string_view text = entry.text;
    std::string line(text.substr(0, text.find_first_of("\r\n")));
    // The source is preferred; an entry without one is taken to show its destination instead.
    const std::string& address = entry.source.empty() ? entry.destination : entry.source;
    if (!address.empty()) {
        const std::string shown = " [" + address + "]";
        // The last match is the one removed, so the same text earlier in the line stays.
        if (const size_t at = line.rfind(shown); at != std::string::npos) line.erase(at, shown.size());
    }
    // The test comes before the cast: NO_MESSAGE_TYPE is -1 and would turn into 255, a possible
    // type byte.
    if (entry.messageType != NO_MESSAGE_TYPE) {
        if (const MessageTypeInfo* type = FindMessageType(static_cast<uint8_t>(entry.messageType)))
            line.append(" · ").append(type->label);
    }
    // A device's text never breaks the line; a key the line names already (a connect's device) is not said twice.
    std::string label;
    std::string value;
    if (ReadKeyField(entry.packet, encoding, label, value)) {
        if (std::string shown = ShownText(value); shown != entry.deviceId) line += " " + label + "=" + shown;
    }
    return line + "\r\n";
}

// The entry whole without its blank lines and, where it shows its packet as hex
// text, the packet's listing after it.
std::string DetailsText(const LogEntry& entry, WireEncoding encoding) {
    // Each pass of the loop takes off one line end while two stand at the back, so "a\r\n\r\n\r\n"
    // ends as "a\r\n".
    std::string text = entry.text;
    while (text.ends_with("\r\n\r\n")) text.resize(text.size() - 2);
    // A " // " in the text is taken as the sign that it already holds a listing, and a second one
    // is not added.
    if (!entry.packet.empty() && text.find(" // ") == std::string::npos)
        text += PacketListing(entry.packet, entry.direction == CaptureDirection::FROM_DEVICE, encoding);
    return text;
}

}  // namespace

// Gathers the bytes written as "0X" and two hex digits, joined by single spaces: "[0X10 0X02]"
// gives "0X10 0X02". The result is empty when there are none; a lower-case "0x" does not count.
QString PacketHexOf(std::string_view entry) {
    QString hex;
    for (size_t at = entry.find("0X"); at != std::string_view::npos; at = entry.find("0X", at + 2)) {
        // The start of the text is tested first, because the other tests read the character before
        // it.
        const bool wordStart = at == 0 || entry[at - 1] == ' ' || entry[at - 1] == '\n' || entry[at - 1] == '[';
        if (!wordStart || at + 4 > entry.size() || !IsHexDigit(entry[at + 2]) || !IsHexDigit(entry[at + 3])) continue;
        if (at + 4 < entry.size() && IsHexDigit(entry[at + 4])) continue;  // a number, not a byte
        if (!hex.isEmpty()) hex += QLatin1Char(' ');
        hex += FromUtf8(entry.substr(at, 4));
    }
    return hex;
}

// The rows hold no text of their own here: they ask for entry k through this function, which picks
// the summary or the text by `summaries_` at the moment of the call. Its index is a place in
// `kept_`, so `allRows_` and `kept_` must grow and shrink together.
CLogPanel::CLogPanel(CDialogs& dialogs, const QString& viewName, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), allRows_([this](size_t k) { return std::string_view(summaries_ ? kept_[k].summary : kept_[k].text); }),
      shown_(allRows_) {
    view_ = new CTextRowsView(this);
    view_->setObjectName(viewName);
    view_->SetSource(&shown_);
    connect(view_, &CTextRowsView::DoubleClicked, this, &CLogPanel::OnDoubleClicked);

    deviceFilter_ = new QLineEdit(this);
    deviceFilter_->setObjectName(viewName + QStringLiteral("DeviceFilter"));
    deviceFilter_->setPlaceholderText(QStringLiteral("设备ID"));
    deviceFilter_->setToolTip(QStringLiteral("只显示设备ID中含有此文字的记录"));
    deviceFilter_->setClearButtonEnabled(true);
    // Typing calls the same setter that code may call. The setter writes the box only when its
    // text differs, which ends the loop between the two.
    connect(deviceFilter_, &QLineEdit::textChanged, this, &CLogPanel::SetDeviceFilter);
    typeFilter_ = new QComboBox(this);
    typeFilter_->setObjectName(viewName + QStringLiteral("TypeFilter"));
    typeFilter_->setToolTip(QStringLiteral("只显示此消息类型的数据包"));
    // The entry for all types must stay first: SetTypeFilter falls back to index 0 for a type it
    // does not find.
    typeFilter_->addItem(QStringLiteral("全部消息类型"), NO_MESSAGE_TYPE);
    for (const MessageTypeInfo& type : MESSAGE_TYPES) typeFilter_->addItem(FromUtf8(type.label), int{type.type});
    connect(typeFilter_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetTypeFilter(typeFilter_->itemData(index).toInt()); });
    filter_ = new QLineEdit(this);
    filter_->setObjectName(viewName + QStringLiteral("Filter"));
    filter_->setPlaceholderText(QStringLiteral("筛选文字（每个词都须出现）"));
    filter_->setToolTip(QStringLiteral("筛选文字（每个词都须出现在记录或其数据包的解析中）"));
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, this, &CLogPanel::SetFilter);
    pause_ = new QCheckBox(QStringLiteral("暂停"), this);
    pause_->setObjectName(viewName + QStringLiteral("Pause"));
    connect(pause_, &QCheckBox::toggled, this, &CLogPanel::SetPaused);
    autoScroll_ = new QCheckBox(QStringLiteral("自动滚动"), this);
    autoScroll_->setObjectName(viewName + QStringLiteral("AutoScroll"));
    autoScroll_->setChecked(true);
    boundBox_ = new QSpinBox(this);
    boundBox_->setObjectName(viewName + QStringLiteral("Bound"));
    boundBox_->setRange(MIN_BOUND, MAX_BOUND);
    boundBox_->setGroupSeparatorShown(true);
    boundBox_->setValue(static_cast<int>(DEFAULT_LOG_BOUND));
    boundBox_->setToolTip(QStringLiteral("窗口中最多保留的记录条数"));
    // The bound is set when the editing ends, not at each digit: typing 5000 passes through 500,
    // which would drop entries for good.
    connect(boundBox_, &QSpinBox::editingFinished, this, [this] { SetBound(static_cast<size_t>(boundBox_->value())); });
    auto* save = new QPushButton(QStringLiteral("保存日志…"), this);
    save->setObjectName(viewName + QStringLiteral("Save"));
    // Without this, Enter in a text box could press the button if the panel stands in a dialog.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &CLogPanel::OnSave);
    recordButton_ = new QPushButton(QStringLiteral("记录到文件…"), this);
    recordButton_->setObjectName(viewName + QStringLiteral("Record"));
    recordButton_->setAutoDefault(false);
    connect(recordButton_, &QPushButton::clicked, this, &CLogPanel::OnRecord);
    droppedLine_ = new QLabel(this);
    droppedLine_->setObjectName(viewName + QStringLiteral("Dropped"));
    droppedLine_->hide();
    unrecordedLine_ = new QLabel(this);
    unrecordedLine_->setObjectName(viewName + QStringLiteral("Unrecorded"));
    unrecordedLine_->hide();
    findBar_ = new CFindBar(*view_, *this, this);

    // The toolbar wraps in a narrow log: each group stays whole on its row, a
    // text box keeps room for a few characters (its tooltip tells the rest).
    const int character = fontMetrics().horizontalAdvance(QStringLiteral("中"));
    deviceFilter_->setMinimumWidth(character * 5);
    filter_->setMinimumWidth(character * 7);
    auto* tools = new CFlowLayout;
    auto* filterLabel = new QHBoxLayout;
    filterLabel->setSpacing(2);
    filterLabel->addWidget(new QLabel(QStringLiteral("筛选："), this));
    filterLabel->addWidget(deviceFilter_);
    tools->AddLayout(filterLabel, 2);
    tools->AddWidget(typeFilter_);
    tools->AddWidget(filter_, 3);
    tools->AddWidget(findBar_, 4);
    tools->AddWidget(pause_);
    tools->AddWidget(autoScroll_);
    auto* bound = new QHBoxLayout;
    bound->setSpacing(2);
    bound->addWidget(new QLabel(QStringLiteral("保留："), this));
    bound->addWidget(boundBox_);
    tools->AddLayout(bound);
    tools->AddWidget(save);
    tools->AddWidget(recordButton_);
    // The fold button stores pointers to the two switches and the two file buttons, so all four
    // must exist by now.
    tools->AddWidget(MakeFoldButton(viewName, save));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(tools);
    column->addWidget(view_, 1);
    column->addWidget(droppedLine_);
    column->addWidget(unrecordedLine_);
}

CLogPanel::~CLogPanel() {
    // The focused bound box ends its editing as the children go: it must not set a bound on this half-gone panel.
    boundBox_->disconnect(this);
}

// To be called once and before the first entry: summaries are made only as entries are taken, so
// those kept earlier would show empty lines.
void CLogPanel::ShowSummaries() {
    summaries_ = true;
    detailsText_ = std::make_unique<CWrappedText>(false);
    details_ = new CTextRowsView(this);
    details_->setObjectName(view_->objectName() + QStringLiteral("Details"));
    details_->SetSource(detailsText_.get());
    details_->setMinimumHeight(details_->fontMetrics().lineSpacing() * 4);
    details_->hide();  // until the caret is on an entry
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    // The splitter takes the view's place in the column before the view is added to it. The other
    // way round, the view would already have left this layout and there would be no place to take
    // over.
    delete layout()->replaceWidget(view_, split);  // the view's old item, which the caller owns
    split->addWidget(view_);
    split->addWidget(details_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    connect(view_, &CTextRowsView::CaretMoved, this, &CLogPanel::ShowDetails);
}

// The offset leads to a shown entry, that to its sequence number, and that to the kept entry. An
// offset past the last entry leaves the details as they were.
void CLogPanel::ShowDetails(int64_t offset) {
    const size_t shown = shown_.EntryAtOffset(offset);
    if (shown >= shown_.EntryCount()) return;
    const LogEntry& entry = KeptEntry(shown_.Seqs()[shown]);
    // Made afresh at each caret move in the current encoding, whereas the summary keeps the
    // encoding it was made in.
    detailsText_->SetText(DetailsText(entry, encoding_));
    details_->SourceReset();
    details_->show();
}

QToolButton* CLogPanel::MakeFoldButton(const QString& viewName, QPushButton* save) {
    // In a narrow log the switches and the file buttons fold into this button's menu, which
    // works them as a click would.
    folded_ = {pause_, autoScroll_, save, recordButton_};
    foldButton_ = new QToolButton(this);
    foldButton_->setObjectName(viewName + QStringLiteral("More"));
    foldButton_->setText(QStringLiteral("更多"));
    foldButton_->setToolTip(QStringLiteral("暂停、自动滚动、保存日志、记录到文件"));
    foldButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(foldButton_);
    // The menu is filled anew at each opening, so it shows the record button's current text and
    // the switches' current state.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (QAbstractButton* button : folded_) {
            // The action is tied to its trigger, not to its check mark, so setting the mark below
            // does not click the button.
            QAction* action = menu->addAction(button->text(), button, &QAbstractButton::click);
            action->setCheckable(button->isCheckable());
            action->setChecked(button->isChecked());
        }
    });
    foldButton_->setMenu(menu);
    foldButton_->hide();
    return foldButton_;
}

void CLogPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    int wanted = 0;
    for (QAbstractButton* button : folded_) wanted += button->sizeHint().width() + 4;
    // The size hints count here, not the present widths, so hiding the buttons does not change the
    // answer and the panel does not flip back and forth.
    const bool fold = width() < wanted + boundBox_->sizeHint().width();
    if (fold == foldButton_->isVisible()) return;
    foldButton_->setVisible(fold);
    for (QAbstractButton* button : folded_) button->setVisible(!fold);
}

void CLogPanel::AddEntry(LogEntry entry) {
    std::vector<LogEntry> one;
    one.push_back(std::move(entry));
    AddEntries(std::move(one));
}

void CLogPanel::AddEntry(std::string text) { AddEntry(LogEntry{.text = std::move(text)}); }

void CLogPanel::AddEntries(std::vector<std::string>&& texts) {
    std::vector<LogEntry> entries;
    entries.reserve(texts.size());
    for (std::string& text : texts) entries.push_back(LogEntry{.text = std::move(text)});
    AddEntries(std::move(entries));
}

void CLogPanel::AddEntries(std::vector<LogEntry>&& entries) {
    if (entries.empty()) return;
    // One moment serves the whole batch; an entry that brings its own keeps it.
    const auto now = std::chrono::system_clock::now();
    for (LogEntry& entry : entries)
        if (entry.when == std::chrono::system_clock::time_point{}) entry.when = now;
    // Recording comes before the pause is looked at, so the file gets each entry's full text on
    // arrival, paused or not and whatever the filter.
    if (record_.isOpen()) {
        bool wrote = true;
        for (const LogEntry& entry : entries) {
            const auto size = static_cast<qint64>(entry.text.size());
            // The write stands before `wrote` in the condition, so later entries are still tried
            // after one has failed.
            wrote = record_.write(entry.text.data(), size) == size && wrote;
        }
        // Lost to the record: said, and still said once the recording stops.
        if (!record_.flush() || !wrote) {
            // A failure counts the whole batch, as it is not known how much of it reached the
            // file.
            unrecorded_ += entries.size();
            unrecordedLine_->setText(
                QStringLiteral("（%1 条记录未能写入记录文件 %2）").arg(unrecorded_).arg(record_.fileName()));
            unrecordedLine_->show();
        }
    }
    if (paused_) {
        for (LogEntry& entry : entries) held_.push_back(std::move(entry));
        if (held_.size() > bound_) {  // what the bound would drop anyway
            // With a bound of 100 and 105 held, the five oldest go. They were never given sequence
            // numbers, so only the count of dropped entries changes.
            const size_t over = held_.size() - bound_;
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(over));
            dropped_ += over;
            ShowDropped();
        }
        return;
    }
    TakeEntries(std::move(entries));
}

void CLogPanel::TakeEntries(std::vector<LogEntry>&& entries) {
    // Both values are read before anything is added: the scroll position as the user left it, and
    // the number the first new entry will get.
    const int scrolled = view_->FirstVisibleRow();
    const uint64_t firstNew = keys_.EndSeq();
    for (LogEntry& entry : entries) {
        // The summary must be in place before the entry is kept, because the rows read it from
        // there.
        if (summaries_) entry.summary = SummaryLine(entry, encoding_);
        kept_.push_back(std::move(entry));
        // The keys are given the kept entry, not the moved-from one: for a long text they hold a
        // view into it. `kept_` must therefore leave its entries where they are while it grows or
        // loses its oldest.
        keys_.Append(kept_.back());
    }
    allRows_.TakeNewEntries(kept_.size());
    // Only the new entries are matched: the shown ones stay as they are.
    int rowsAdded = 0;
    int64_t bytesAdded = 0;
    for (const uint64_t seq : MatchEntriesFrom(keys_, wanted_, firstNew)) {
        const CEntryRows::Added added = shown_.Append(seq);
        rowsAdded += added.rows;
        bytesAdded += added.bytes;
    }
    if (rowsAdded > 0) {
        // New rows go in at the top. If 3 are added while the view stood at row 0 without
        // auto-scroll, the bar moves to 3 and the same row stays in sight.
        view_->SourcePrepended(rowsAdded, bytesAdded);
        // Auto-scroll keeps the newest entry in sight; without it the rows looked at stay.
        if (autoScroll_->isChecked())
            view_->ScrollToTop();
        else if (scrolled == 0)
            view_->verticalScrollBar()->setValue(rowsAdded);
    }
    // Trimming comes last, so a batch larger than the bound passes through whole and its own
    // oldest entries then go.
    Trim();
}

void CLogPanel::Trim() {
    if (kept_.size() <= bound_) return;
    const size_t over = kept_.size() - bound_;
    // The keys may point into the entries, so they let go first. Keys, rows and entries drop the
    // same count, which keeps their places in step while the remaining sequence numbers stay as
    // they are.
    keys_.DropOldest(over);
    allRows_.DropOldest(over);
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(over));
    dropped_ += over;
    // The keys' first number is by now that of the oldest entry left. The view is told only when
    // an entry it showed has gone.
    if (shown_.DropBefore(keys_.FirstSeq()) > 0) view_->SourceTrimmed();
    ShowDropped();
}

void CLogPanel::ShowDropped() {
    droppedLine_->setVisible(dropped_ > 0);
    if (dropped_ > 0)
        droppedLine_->setText(QStringLiteral("（已丢弃较早的 %1 条记录，窗口只保留最新的 %2 条）")
                                  .arg(dropped_)
                                  .arg(bound_));
}

void CLogPanel::Clear() {
    kept_.clear();
    held_.clear();
    // The keys go on counting after this, so FirstSeq is then the number of the next entry, and
    // `shown_` must be cleared after them to start from it. The filter, the pause and a recording
    // stay as they are.
    keys_.Clear();
    allRows_.Clear();
    shown_.Clear(keys_.FirstSeq());
    dropped_ = 0;
    ShowDropped();
    view_->SourceReset();
}

std::string CLogPanel::Text() const {
    std::string text;
    // Newest first, as in the view, but with the full texts of all kept entries, whatever the
    // filter. Entries held by a pause are not included.
    for (auto entry = kept_.rbegin(); entry != kept_.rend(); ++entry) text += entry->text;
    return text;
}

void CLogPanel::SetBound(size_t entries) {
    // A lower bound trims the kept entries at once; those held by a pause are cut when more arrive
    // or the pause ends.
    bound_ = std::max<size_t>(entries, 1);
    if (boundBox_->value() != static_cast<int>(std::min<size_t>(bound_, MAX_BOUND))) boundBox_->setValue(static_cast<int>(bound_));
    Trim();
    // Called even when nothing was trimmed, because the line also names the bound.
    ShowDropped();
}

void CLogPanel::SetDeviceFilter(const QString& deviceId) {
    LogFilter wanted = wanted_;
    wanted.deviceId = ToUtf8(deviceId.trimmed());
    // Writing the box comes back here through its signal and refilters; the outer call then finds
    // the filter already equal and stops.
    if (deviceFilter_->text() != deviceId) deviceFilter_->setText(deviceId);
    Refilter(std::move(wanted));
}

void CLogPanel::SetTypeFilter(int messageType) {
    const int index = std::max(typeFilter_->findData(messageType), 0);
    if (typeFilter_->currentIndex() != index) typeFilter_->setCurrentIndex(index);  // comes back here
    // The copy is taken after the box has changed, since the nested call has by then updated
    // `wanted_`.
    LogFilter wanted = wanted_;
    wanted.messageType = typeFilter_->itemData(index).toInt();
    Refilter(std::move(wanted));
}

void CLogPanel::SetFilter(const QString& filter) {
    LogFilter wanted = wanted_;
    wanted.words.clear();
    for (const QString& word : filter.split(QLatin1Char(' '), Qt::SkipEmptyParts)) wanted.words.push_back(ToUtf8(word));
    // The words are compared, not the typed text, so another space starts no new scan.
    if (wanted.words == wanted_.words) return;
    if (filter_->text() != filter) filter_->setText(filter);
    Refilter(std::move(wanted));
}

void CLogPanel::Refilter(LogFilter wanted) {
    if (wanted == wanted_) return;
    // Compared before the old filter is replaced. Going from "con" to "conn" narrows, so only the
    // entries shown are matched again; going back widens, and all kept entries are scanned.
    const bool narrower = NarrowsFilter(wanted, wanted_);
    wanted_ = std::move(wanted);
    std::vector<uint64_t> shown = narrower ? MatchEntries(keys_, wanted_, shown_.Seqs())
                                           : MatchEntriesFrom(keys_, wanted_, keys_.FirstSeq());
    shown_.Show(std::move(shown), keys_.FirstSeq());
    view_->SourceReset();
    view_->ScrollToTop();
}

void CLogPanel::SetPaused(bool paused) {
    // The box's signal calls this again and that inner call does the work; the test below then
    // ends the outer one.
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_) {
        std::vector<LogEntry> held;
        held.swap(held_);
        // Handed straight to TakeEntries: AddEntries recorded them on arrival and would write them
        // to the file a second time.
        TakeEntries(std::move(held));
    }
}

bool CLogPanel::SaveTo(const QString& path) {
    // The data goes to a temporary file that replaces the target only on commit, so a failed save
    // leaves an existing file whole. Commit also reports an earlier write error, so the single
    // writes need no check.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (path.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive)) {
        std::string lines;
        // JSON lines go out oldest first, the plain texts below newest first; both save only what
        // the filter shows.
        for (const uint64_t seq : shown_.Seqs()) {
            lines += JsonLineOf(KeptEntry(seq), encoding_);
            if (lines.size() >= SAVE_CHUNK) {
                file.write(lines.data(), static_cast<qint64>(lines.size()));
                lines.clear();
            }
        }
        file.write(lines.data(), static_cast<qint64>(lines.size()));
    } else {
        // The shown entries' texts, newest first as the view has them (a log of summaries too).
        const std::span<const uint64_t> seqs = shown_.Seqs();
        for (auto seq = seqs.rbegin(); seq != seqs.rend(); ++seq) {
            const std::string& text = KeptEntry(*seq).text;
            file.write(text.data(), static_cast<qint64>(text.size()));
        }
    }
    return file.commit();
}

bool CLogPanel::RecordTo(const QString& path) {
    // The running recording is closed before the name changes, so when the new file cannot be
    // opened, nothing is being recorded.
    StopRecording();
    record_.setFileName(path);
    // Appending keeps what an existing file already holds.
    if (!record_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    unrecorded_ = 0;
    unrecordedLine_->hide();
    recordButton_->setText(QStringLiteral("停止记录"));
    recordButton_->setToolTip(path);
    return true;
}

// Can be called with no recording open. The count of unrecorded entries stays on show until the
// next recording starts.
void CLogPanel::StopRecording() {
    if (record_.isOpen()) record_.close();
    recordButton_->setText(QStringLiteral("记录到文件…"));
    recordButton_->setToolTip(QString());
}

void CLogPanel::OnSave() {
    const QString path = dialogs_.ChooseSaveFile(this);
    if (path.isEmpty()) return;
    if (!SaveTo(path)) dialogs_.ShowMessage(this, QStringLiteral("提示"), QStringLiteral("无法写入文件：") + path);
}

void CLogPanel::OnRecord() {
    if (record_.isOpen()) {
        StopRecording();
        return;
    }
    const QString path = dialogs_.ChooseSaveFile(this);
    if (path.isEmpty()) return;
    if (!RecordTo(path)) dialogs_.ShowMessage(this, QStringLiteral("提示"), QStringLiteral("无法写入文件：") + path);
}

void CLogPanel::OnDoubleClicked(int64_t offset) {
    const size_t shown = shown_.EntryAtOffset(offset);
    if (shown >= shown_.EntryCount()) return;
    const LogEntry& entry = KeptEntry(shown_.Seqs()[shown]);
    // The packet's own bytes are preferred; without them the hex is read from the text, and an
    // entry with neither opens nothing.
    const QString hex =
        entry.packet.empty() ? PacketHexOf(entry.text) : FromUtf8(BytesToHexText(entry.packet)).trimmed();
    if (!hex.isEmpty()) emit PacketOpened(hex);
}

}  // namespace jrv
