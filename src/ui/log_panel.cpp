#include "ui/log_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/log_json.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

constexpr int MIN_BOUND = 100;
constexpr int MAX_BOUND = 100000000;
constexpr size_t SAVE_CHUNK = size_t{1} << 20;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

QString PacketHexOf(std::string_view entry) {
    QString hex;
    for (size_t at = entry.find("0X"); at != std::string_view::npos; at = entry.find("0X", at + 2)) {
        const bool wordStart = at == 0 || entry[at - 1] == ' ' || entry[at - 1] == '\n' || entry[at - 1] == '[';
        if (!wordStart || at + 4 > entry.size() || !IsHexDigit(entry[at + 2]) || !IsHexDigit(entry[at + 3])) continue;
        if (at + 4 < entry.size() && IsHexDigit(entry[at + 4])) continue;  // a number, not a byte
        if (!hex.isEmpty()) hex += QLatin1Char(' ');
        hex += FromUtf8(entry.substr(at, 4));
    }
    return hex;
}

CLogPanel::CLogPanel(CDialogs& dialogs, const QString& viewName, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), allRows_([this](size_t k) { return std::string_view(kept_[k].text); }),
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
    connect(deviceFilter_, &QLineEdit::textChanged, this, &CLogPanel::SetDeviceFilter);
    typeFilter_ = new QComboBox(this);
    typeFilter_->setObjectName(viewName + QStringLiteral("TypeFilter"));
    typeFilter_->setToolTip(QStringLiteral("只显示此消息类型的数据包"));
    typeFilter_->addItem(QStringLiteral("全部消息类型"), NO_MESSAGE_TYPE);
    for (const MessageTypeInfo& type : MESSAGE_TYPES) typeFilter_->addItem(FromUtf8(type.label), int{type.type});
    connect(typeFilter_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetTypeFilter(typeFilter_->itemData(index).toInt()); });
    filter_ = new QLineEdit(this);
    filter_->setObjectName(viewName + QStringLiteral("Filter"));
    filter_->setPlaceholderText(QStringLiteral("筛选文字（每个词都须出现）"));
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
    connect(boundBox_, &QSpinBox::editingFinished, this, [this] { SetBound(static_cast<size_t>(boundBox_->value())); });
    auto* save = new QPushButton(QStringLiteral("保存日志…"), this);
    save->setObjectName(viewName + QStringLiteral("Save"));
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

    auto* tools = new QGridLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("筛选："), this));
    filters->addWidget(deviceFilter_, 2);
    filters->addWidget(typeFilter_, 2);
    filters->addWidget(filter_, 3);
    tools->addLayout(filters, 0, 0, 1, 6);
    tools->addWidget(findBar_, 1, 0, 1, 6);
    tools->addWidget(pause_, 2, 0);
    tools->addWidget(autoScroll_, 2, 1);
    tools->addWidget(new QLabel(QStringLiteral("保留："), this), 2, 2, Qt::AlignRight);
    tools->addWidget(boundBox_, 2, 3);
    tools->addWidget(save, 2, 4);
    tools->addWidget(recordButton_, 2, 5);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(tools);
    column->addWidget(view_, 1);
    column->addWidget(droppedLine_);
    column->addWidget(unrecordedLine_);
}

CLogPanel::~CLogPanel() = default;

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
    if (record_.isOpen()) {
        bool wrote = true;
        for (const LogEntry& entry : entries) {
            const auto size = static_cast<qint64>(entry.text.size());
            wrote = record_.write(entry.text.data(), size) == size && wrote;
        }
        // Lost to the record: said, and still said once the recording stops.
        if (!record_.flush() || !wrote) {
            unrecorded_ += entries.size();
            unrecordedLine_->setText(
                QStringLiteral("（%1 条记录未能写入记录文件 %2）").arg(unrecorded_).arg(record_.fileName()));
            unrecordedLine_->show();
        }
    }
    if (paused_) {
        for (LogEntry& entry : entries) held_.push_back(std::move(entry));
        if (held_.size() > bound_) {  // what the bound would drop anyway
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
    const int scrolled = view_->FirstVisibleRow();
    const uint64_t firstNew = keys_.EndSeq();
    for (LogEntry& entry : entries) {
        kept_.push_back(std::move(entry));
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
        view_->SourcePrepended(rowsAdded, bytesAdded);
        // Auto-scroll keeps the newest entry in sight; without it the rows looked at stay.
        if (autoScroll_->isChecked())
            view_->ScrollToTop();
        else if (scrolled == 0)
            view_->verticalScrollBar()->setValue(rowsAdded);
    }
    Trim();
}

void CLogPanel::Trim() {
    if (kept_.size() <= bound_) return;
    const size_t over = kept_.size() - bound_;
    keys_.DropOldest(over);
    allRows_.DropOldest(over);
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(over));
    dropped_ += over;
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
    keys_.Clear();
    allRows_.Clear();
    shown_.Clear(keys_.FirstSeq());
    dropped_ = 0;
    ShowDropped();
    view_->SourceReset();
}

std::string CLogPanel::Text() const {
    std::string text;
    for (auto entry = kept_.rbegin(); entry != kept_.rend(); ++entry) text += entry->text;
    return text;
}

void CLogPanel::SetBound(size_t entries) {
    bound_ = std::max<size_t>(entries, 1);
    if (boundBox_->value() != static_cast<int>(std::min<size_t>(bound_, MAX_BOUND))) boundBox_->setValue(static_cast<int>(bound_));
    Trim();
    ShowDropped();
}

void CLogPanel::SetDeviceFilter(const QString& deviceId) {
    LogFilter wanted = wanted_;
    wanted.deviceId = ToUtf8(deviceId.trimmed());
    if (deviceFilter_->text() != deviceId) deviceFilter_->setText(deviceId);
    Refilter(std::move(wanted));
}

void CLogPanel::SetTypeFilter(int messageType) {
    const int index = std::max(typeFilter_->findData(messageType), 0);
    if (typeFilter_->currentIndex() != index) typeFilter_->setCurrentIndex(index);  // comes back here
    LogFilter wanted = wanted_;
    wanted.messageType = typeFilter_->itemData(index).toInt();
    Refilter(std::move(wanted));
}

void CLogPanel::SetFilter(const QString& filter) {
    LogFilter wanted = wanted_;
    wanted.words.clear();
    for (const QString& word : filter.split(QLatin1Char(' '), Qt::SkipEmptyParts)) wanted.words.push_back(ToUtf8(word));
    if (wanted.words == wanted_.words) return;
    if (filter_->text() != filter) filter_->setText(filter);
    Refilter(std::move(wanted));
}

void CLogPanel::Refilter(LogFilter wanted) {
    if (wanted == wanted_) return;
    const bool narrower = NarrowsFilter(wanted, wanted_);
    wanted_ = std::move(wanted);
    std::vector<uint64_t> shown = narrower ? MatchEntries(keys_, wanted_, shown_.Seqs())
                                           : MatchEntriesFrom(keys_, wanted_, keys_.FirstSeq());
    shown_.Show(std::move(shown), keys_.FirstSeq());
    view_->SourceReset();
    view_->ScrollToTop();
}

void CLogPanel::SetPaused(bool paused) {
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_) {
        std::vector<LogEntry> held;
        held.swap(held_);
        TakeEntries(std::move(held));
    }
}

bool CLogPanel::SaveTo(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (path.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive)) {
        std::string lines;
        for (const uint64_t seq : shown_.Seqs()) {
            lines += JsonLineOf(KeptEntry(seq), encoding_);
            if (lines.size() >= SAVE_CHUNK) {
                file.write(lines.data(), static_cast<qint64>(lines.size()));
                lines.clear();
            }
        }
        file.write(lines.data(), static_cast<qint64>(lines.size()));
    } else {
        const std::string text = view_->AllText();
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    return file.commit();
}

bool CLogPanel::RecordTo(const QString& path) {
    StopRecording();
    record_.setFileName(path);
    if (!record_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    unrecorded_ = 0;
    unrecordedLine_->hide();
    recordButton_->setText(QStringLiteral("停止记录"));
    recordButton_->setToolTip(path);
    return true;
}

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
    const QString hex =
        entry.packet.empty() ? PacketHexOf(entry.text) : FromUtf8(BytesToHexText(entry.packet)).trimmed();
    if (!hex.isEmpty()) emit PacketOpened(hex);
}

}  // namespace jrv
