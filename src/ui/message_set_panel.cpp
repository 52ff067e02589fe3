// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/message_set_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "msgset/auto_ping.h"
#include "msgset/message_link.h"
#include "msgset/panel_choice.h"
#include "msgset/panel_fields.h"
#include "msgset/set_file.h"
#include "ui/dialogs.h"
#include "ui/fold_toggle.h"
#include "ui/qt_text.h"

namespace jrv {
namespace {

constexpr int NAME_COLUMN = 0;
constexpr int MARK_COLUMN = 1;

// The expectation list, in this order.
constexpr ExpectKind EXPECT_KINDS[] = {ExpectKind::NONE, ExpectKind::RETURN_CODE, ExpectKind::ANY_ANSWER};

// The object name is not shown; findChild and style sheets go by it.
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QSpinBox* MakeSpinBox(int low, int high, const char* name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    return box;
}

// A name for a new message from what it is: "connect", "saveData-3", ...
std::string BaseNameOf(const StoredMessage& message) {
    std::string name(MessageTypeName(message.type));
    if (message.type == MSG_SAVE_DATA) {
        name += '-';
        name += std::to_string(message.variant);
    }
    if (message.type == MSG_CONNECT && message.variant == CONNECT_FLAGS_AUTH_INFO) name += "-authInfo";
    return name;
}

// "已发送 5 / 已应答 0 / 连接关闭 5": what came of the sends, the parts beyond
// the answers only once there is one of them.
QString RepeatCountsText(const RepeatCounts& counts) {
    QString text = QStringLiteral("已发送 %1 / 已应答 %2").arg(counts.sent).arg(counts.answered);
    const std::pair<uint64_t, QString> others[] = {{counts.refused, QStringLiteral("被拒绝")},
                                                   {counts.closed, QStringLiteral("连接关闭")},
                                                   {counts.timedOut, QStringLiteral("超时")}};
    for (const auto& [count, name] : others)
        if (count > 0) text += QStringLiteral(" / %1 %2").arg(name).arg(count);
    return text;
}

}  // namespace

CMessageSetPanel::CMessageSetPanel(IMessageSetPage& page, CDialogs& dialogs, IMessageLink& link, CTrafficWatch& watch,
                                   QWidget* parent)
    : QGroupBox(parent),
      page_(page),
      dialogs_(dialogs),
      link_(link),
      watch_(watch),
      autoPing_(std::make_unique<CAutoPing>(link, watch)) {
    setObjectName(QStringLiteral("messageSetPanel"));
    // Everything but the fold button, which the column narrows to when folded.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("messageSetBody"));
    list_ = new QTreeWidget(body);
    list_->setObjectName(QStringLiteral("messageList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("消息"), QStringLiteral("状态")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(NAME_COLUMN, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(MARK_COLUMN, QHeaderView::ResizeToContents);
    connect(list_, &QTreeWidget::currentItemChanged, this, &CMessageSetPanel::OnSelectionChanged);
    connect(list_, &QTreeWidget::itemChanged, this, &CMessageSetPanel::OnItemRenamed);

    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(list_, 1);
    bodyColumn->addWidget(MakeListButtons(body));
    bodyColumn->addWidget(MakeMessageSettings(body));
    bodyColumn->addWidget(MakeRunControls(body));
    QToolButton* fold = MakeFoldToggle(*this, *body, QStringLiteral("消息集"), QStringLiteral("显示或收起消息集"));
    fold->setObjectName(QStringLiteral("messageSetToggle"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(fold);
    column->addWidget(body, 1);
    column->addStretch(0);  // folded, the button stays at the top
    ShowList(-1);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("中")) * 22);
}

// The worker uses members of this panel and posts calls to it, so it must have ended before they
// are destroyed.
CMessageSetPanel::~CMessageSetPanel() { StopAll(); }

QWidget* CMessageSetPanel::MakeListButtons(QWidget* parent) {
    auto* box = new QWidget(parent);
    addButton_ = MakeButton(QStringLiteral("添加当前消息"), "addButton", box);
    updateButton_ = MakeButton(QStringLiteral("更新"), "updateButton", box);
    deleteButton_ = MakeButton(QStringLiteral("删除"), "deleteButton", box);
    upButton_ = MakeButton(QStringLiteral("上移"), "upButton", box);
    downButton_ = MakeButton(QStringLiteral("下移"), "downButton", box);
    openButton_ = MakeButton(QStringLiteral("打开消息集…"), "openButton", box);
    auto* save = MakeButton(QStringLiteral("保存消息集…"), "saveButton", box);
    connect(addButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnAdd);
    connect(updateButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnUpdate);
    connect(deleteButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnDelete);
    connect(upButton_, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(downButton_, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(openButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnOpen);
    connect(save, &QPushButton::clicked, this, &CMessageSetPanel::OnSave);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(addButton_, 0, 0, 1, 2);
    grid->addWidget(updateButton_, 0, 2);
    grid->addWidget(deleteButton_, 1, 0);
    grid->addWidget(upButton_, 1, 1);
    grid->addWidget(downButton_, 1, 2);
    grid->addWidget(openButton_, 2, 0, 1, 2);
    grid->addWidget(save, 2, 2);
    return box;
}

QWidget* CMessageSetPanel::MakeMessageSettings(QWidget* parent) {
    auto* box = new QWidget(parent);
    delayBox_ = MakeSpinBox(0, 86400000, "delayBox", box);
    delayBox_->setSuffix(QStringLiteral(" ms"));
    expectList_ = new QComboBox(box);
    expectList_->setObjectName(QStringLiteral("expectList"));
    expectList_->addItems({QStringLiteral("无"), QStringLiteral("返回码"), QStringLiteral("任意应答")});
    returnCodeBox_ = MakeSpinBox(0, 255, "returnCodeBox", box);
    withinBox_ = MakeSpinBox(1, 86400000, "withinBox", box);
    withinBox_->setSuffix(QStringLiteral(" ms"));
    withinBox_->setValue(DEFAULT_ANSWER_WITHIN_MS);
    for (QSpinBox* spin : {delayBox_, returnCodeBox_, withinBox_})
        connect(spin, &QSpinBox::valueChanged, this, &CMessageSetPanel::OnSettingsEdited);
    connect(expectList_, &QComboBox::currentIndexChanged, this, &CMessageSetPanel::OnSettingsEdited);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("发送前延时："), box), 0, 0);
    grid->addWidget(delayBox_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("期望应答："), box), 1, 0);
    grid->addWidget(expectList_, 1, 1);
    grid->addWidget(returnCodeBox_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("应答时限："), box), 2, 0);
    grid->addWidget(withinBox_, 2, 1, 1, 2);
    return box;
}

QWidget* CMessageSetPanel::MakeRunControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    sequenceButton_ = MakeButton(QStringLiteral("发送序列"), "sequenceButton", box);
    goOnBox_ = new QCheckBox(QStringLiteral("应答不符时继续"), box);
    goOnBox_->setObjectName(QStringLiteral("goOnBox"));
    reconnectBox_ = new QCheckBox(QStringLiteral("先重新连接"), box);
    reconnectBox_->setObjectName(QStringLiteral("reconnectBox"));
    reconnectBox_->setToolTip(QStringLiteral("发送第一条消息前断开已有的连接，以新连接发送序列"));
    repeatTimesBox_ = MakeSpinBox(0, 1000000, "repeatTimesBox", box);
    repeatTimesBox_->setSpecialValueText(QStringLiteral("直到停止"));
    repeatTimesBox_->setSuffix(QStringLiteral(" 次"));
    repeatTimesBox_->setValue(1);
    repeatEveryBox_ = MakeSpinBox(0, 86400000, "repeatEveryBox", box);
    repeatEveryBox_->setPrefix(QStringLiteral("每 "));
    repeatEveryBox_->setSuffix(QStringLiteral(" ms"));
    repeatEveryBox_->setValue(1000);
    repeatButton_ = MakeButton(QStringLiteral("重复发送当前消息"), "repeatButton", box);
    repeatCounts_ = new QLabel(QStringLiteral("已发送 0 / 已应答 0"), box);
    repeatCounts_->setObjectName(QStringLiteral("repeatCounts"));
    stopButton_ = MakeButton(QStringLiteral("停止"), "stopButton", box);
    autoPingBox_ = new QCheckBox(QStringLiteral("自动Ping"), box);
    autoPingBox_->setObjectName(QStringLiteral("autoPingBox"));
    pingIntervalBox_ = MakeSpinBox(0, 65535, "pingIntervalBox", box);
    pingIntervalBox_->setSpecialValueText(QStringLiteral("保活时间的90%"));
    pingIntervalBox_->setPrefix(QStringLiteral("空闲 "));
    pingIntervalBox_->setSuffix(QStringLiteral(" 秒"));
    connect(sequenceButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnSequence);
    connect(repeatButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnRepeat);
    connect(stopButton_, &QPushButton::clicked, this, &CMessageSetPanel::OnStop);
    connect(autoPingBox_, &QCheckBox::toggled, this, &CMessageSetPanel::OnAutoPing);
    connect(pingIntervalBox_, &QSpinBox::valueChanged, this, &CMessageSetPanel::OnAutoPing);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(sequenceButton_, 0, 0);
    grid->addWidget(goOnBox_, 0, 1);
    grid->addWidget(reconnectBox_, 1, 1);
    grid->addWidget(repeatTimesBox_, 2, 0);
    grid->addWidget(repeatEveryBox_, 2, 1);
    grid->addWidget(repeatButton_, 3, 0);
    grid->addWidget(repeatCounts_, 3, 1);
    grid->addWidget(stopButton_, 4, 0, 1, 2);
    grid->addWidget(autoPingBox_, 5, 0);
    grid->addWidget(pingIntervalBox_, 5, 1);
    stopButton_->setEnabled(false);
    return box;
}

// -1 means no current row. The current row is the one being edited; a sequence goes by the
// selected rows, which can be several.
int CMessageSetPanel::CurrentIndex() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void CMessageSetPanel::ShowItem(int index) {
    QTreeWidgetItem* item = list_->topLevelItem(index);
    // An index without a row ends here, before messages or marks are accessed with it.
    if (!item) return;
    // setText fires itemChanged, which would otherwise pass for a renaming. The former value is
    // put back, not false, because ShowList calls this in the middle of its own filling.
    const bool wasFilling = filling_;
    filling_ = true;
    item->setText(NAME_COLUMN, FromUtf8(set_.messages[static_cast<size_t>(index)].name));
    item->setText(MARK_COLUMN, FromUtf8(StepMarkText(marks_[static_cast<size_t>(index)])));
    filling_ = wasFilling;
}

void CMessageSetPanel::ShowList(int current) {
    filling_ = true;
    marks_.resize(set_.messages.size(), StepMark::NONE);
    list_->clear();
    for (size_t i = 0; i < set_.messages.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        ShowItem(static_cast<int>(i));
    }
    // The program's own choice of the current item leaves the editor panel as it is.
    if (current >= 0 && current < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(current));
    filling_ = false;
    FollowFirstMessage();
    ShowSettings();
}

void CMessageSetPanel::FollowFirstMessage() {
    const bool startsWithConnect = !set_.messages.empty() && set_.messages.front().type == MSG_CONNECT;
    if (startsWithConnect == startsWithConnect_) return;  // the user's choice stays
    startsWithConnect_ = startsWithConnect;
    reconnectBox_->setChecked(startsWithConnect);
}

// Shows the current message's settings and decides what can be edited. Without a current row the
// boxes keep their values but are disabled. RETURN_CODE enables both the code and the time limit,
// ANY_ANSWER the time limit alone, NONE neither.
void CMessageSetPanel::ShowSettings() {
    const int index = CurrentIndex();
    const bool chosen = index >= 0;
    filling_ = true;
    if (chosen) {
        const StoredMessage& message = set_.messages[static_cast<size_t>(index)];
        delayBox_->setValue(message.delayMs);
        for (int k = 0; k < 3; ++k)
            if (EXPECT_KINDS[k] == message.expect.kind) expectList_->setCurrentIndex(k);
        returnCodeBox_->setValue(message.expect.returnCode);
        withinBox_->setValue(message.expect.withinMs);
    }
    const bool idle = !Running();
    // currentIndex is -1 when nothing is chosen in the box; max turns that into a valid array
    // index.
    const ExpectKind kind = EXPECT_KINDS[std::max(0, expectList_->currentIndex())];
    for (QWidget* control : {static_cast<QWidget*>(delayBox_), static_cast<QWidget*>(expectList_)})
        control->setEnabled(chosen && idle);
    returnCodeBox_->setEnabled(chosen && idle && kind == ExpectKind::RETURN_CODE);
    withinBox_->setEnabled(chosen && idle && kind != ExpectKind::NONE);
    for (QPushButton* button : {updateButton_, deleteButton_, upButton_, downButton_})
        button->setEnabled(chosen && idle);
    filling_ = false;
}

void CMessageSetPanel::OnSelectionChanged() {
    if (filling_) return;
    const int index = CurrentIndex();
    // During a run a click on another row changes only the settings shown here, not the page.
    if (index >= 0 && !Running()) page_.ShowStoredMessage(set_.messages[static_cast<size_t>(index)]);
    ShowSettings();
}

void CMessageSetPanel::OnAdd() {
    StoredMessage message;
    if (!page_.ReadCurrentMessage(message)) return;
    // Named only after reading, as the name is made from the type and variant that the page filled
    // in.
    message.name = UniqueMessageName(set_, BaseNameOf(message));
    set_.messages.push_back(std::move(message));
    marks_.push_back(StepMark::NONE);
    ShowList(static_cast<int>(set_.messages.size()) - 1);
}

void CMessageSetPanel::OnUpdate() {
    const int index = CurrentIndex();
    if (index < 0) return;
    StoredMessage& stored = set_.messages[static_cast<size_t>(index)];
    StoredMessage message = stored;  // name, delay and expectation stay
    if (!page_.ReadCurrentMessage(message)) return;
    stored = std::move(message);
    marks_[static_cast<size_t>(index)] = StepMark::NONE;
    ShowItem(index);
    FollowFirstMessage();
}

void CMessageSetPanel::OnDelete() {
    const int index = CurrentIndex();
    if (index < 0) return;
    set_.messages.erase(set_.messages.begin() + index);
    marks_.erase(marks_.begin() + index);
    // The message that followed becomes current, or else the new last one: of 3, deleting index 2
    // gives min(2, 1) = 1. Deleting the only message gives -1, no current row.
    ShowList(std::min(index, static_cast<int>(set_.messages.size()) - 1));
}

void CMessageSetPanel::OnMove(int step) {
    const int index = CurrentIndex();
    const int other = index + step;
    // The move buttons stay enabled at both ends of the list, so a step beyond is dropped here: up
    // from index 0 gives other = -1.
    if (index < 0 || other < 0 || other >= static_cast<int>(set_.messages.size())) return;
    std::swap(set_.messages[static_cast<size_t>(index)], set_.messages[static_cast<size_t>(other)]);
    std::swap(marks_[static_cast<size_t>(index)], marks_[static_cast<size_t>(other)]);
    ShowList(other);
}

void CMessageSetPanel::OnItemRenamed(QTreeWidgetItem* item) {
    if (filling_) return;
    const int index = list_->indexOfTopLevelItem(item);
    if (index < 0) return;
    const std::string name = ToUtf8(item->text(NAME_COLUMN));
    const int same = FindStoredMessage(set_, name);
    // An empty or taken name is not taken: the old one comes back.
    if (!name.empty() && (same < 0 || same == index)) set_.messages[static_cast<size_t>(index)].name = name;
    // Needed in every case: it also restores the status column, which can be typed into because
    // the editable flag covers the whole row.
    ShowItem(index);
}

void CMessageSetPanel::OnSettingsEdited() {
    if (filling_) return;
    const int index = CurrentIndex();
    if (index < 0) {
        ShowSettings();
        return;
    }
    StoredMessage& message = set_.messages[static_cast<size_t>(index)];
    // All four values are stored whichever box changed, so one handler serves every signal.
    message.delayMs = delayBox_->value();
    message.expect.kind = EXPECT_KINDS[std::max(0, expectList_->currentIndex())];
    message.expect.returnCode = returnCodeBox_->value();
    message.expect.withinMs = withinBox_->value();
    // A new kind of expectation may enable or disable the code and time limit boxes.
    ShowSettings();
}

void CMessageSetPanel::OnOpen() {
    const QString path = dialogs_.ChooseSetFile(this, false);
    if (path.isEmpty()) return;
    MessageSet opened;
    SetFileError error;
    if (!ReadMessageSetFile(ToUtf8(path), opened, error)) {
        // Nothing of the current set is lost.
        dialogs_.ShowMessage(this, QStringLiteral("提示"),
                             QStringLiteral("无法打开消息集 %1\n%2").arg(path, FromUtf8(DescribeSetFileError(error))));
        return;
    }
    set_ = std::move(opened);
    // assign, not resize: marks of the former set would otherwise appear on new messages in the
    // same places.
    marks_.assign(set_.messages.size(), StepMark::NONE);
    page_.ShowServer(set_);
    ShowList(-1);
}

void CMessageSetPanel::OnSave() {
    // The page's server settings are put into the set before it is written; OnOpen hands them back
    // through ShowServer.
    page_.ReadServer(set_);
    const QString path = dialogs_.ChooseSetFile(this, true);
    if (path.isEmpty()) return;
    std::string reason;
    if (!WriteMessageSetFile(ToUtf8(path), set_, reason))
        dialogs_.ShowMessage(this, QStringLiteral("提示"), FromUtf8(reason));
}

bool CMessageSetPanel::BuildSteps(std::vector<size_t>& indexes, std::vector<SequenceStep>& steps) {
    indexes.clear();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected()) indexes.push_back(static_cast<size_t>(i));
    if (indexes.empty())
        for (size_t i = 0; i < set_.messages.size(); ++i) indexes.push_back(i);
    std::vector<StoredMessage> messages;
    QStringList files;
    for (const size_t i : indexes) {
        messages.push_back(set_.messages[i]);
        if (const std::string file = FileNamedBy(set_.messages[i]); !file.empty())
            files << FromUtf8(set_.messages[i].name) + QStringLiteral("：") + FromUtf8(file);
    }
    // A set may come from elsewhere: local files are not sent unasked.
    if (!files.isEmpty() && !AskToSendLocalFiles(dialogs_, this, QStringLiteral("消息"), files)) return false;
    size_t refused = 0;
    std::string text;
    if (BuildSequence(messages, page_.CurrentEncoding(), steps, refused, text)) return !steps.empty();
    dialogs_.ShowMessage(this, QStringLiteral("提示"),
                         FromUtf8(messages[refused].name) + QStringLiteral("：") + FromUtf8(text));
    return false;
}

// Call only when no run is active. By then OnRunFinished has joined the last thread; assigning
// over a live jthread would block here until it ended.
template <typename Work>
void CMessageSetPanel::StartRunner(Work work) {
    SetRunning(true);
    runner_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        work(stop);
        // Queued because widgets belong to the panel's thread and a thread cannot join itself.
        // Marks and counts posted earlier by this worker are delivered first.
        QMetaObject::invokeMethod(this, &CMessageSetPanel::OnRunFinished, Qt::QueuedConnection);
    });
}

void CMessageSetPanel::OnSequence() {
    std::vector<size_t> indexes;
    std::vector<SequenceStep> steps;
    if (Running() || !BuildSteps(indexes, steps) || !page_.PrepareServer()) return;
    for (const size_t i : indexes) marks_[i] = StepMark::NONE;
    for (const size_t i : indexes) ShowItem(static_cast<int>(i));
    const bool goOn = goOnBox_->isChecked();
    const bool reconnect = reconnectBox_->isChecked();
    StartRunner([this, indexes, steps = std::move(steps), goOn, reconnect](std::stop_token stop) {
        // A second run's connect request would be refused on the connection the first one opened.
        if (reconnect && link_.IsConnected()) link_.Disconnect();
        RunSequence(steps, link_, watch_, goOn, stop, [this, &indexes](size_t step, StepMark mark, std::string_view) {
            QMetaObject::invokeMethod(
                this,
                [this, index = indexes[step], mark] {
                    marks_[index] = mark;
                    ShowItem(static_cast<int>(index));
                },
                Qt::QueuedConnection);
        });
    });
}

void CMessageSetPanel::OnRepeat() {
    if (Running()) return;
    StoredMessage message;
    if (!page_.ReadCurrentMessage(message)) return;
    std::vector<SequenceStep> steps;
    size_t refused = 0;
    std::string text;
    if (!BuildSequence(std::span(&message, 1), page_.CurrentEncoding(), steps, refused, text)) {
        dialogs_.ShowMessage(this, FromUtf8(PROMPT_CAPTION), FromUtf8(text));
        return;
    }
    const RepeatPlan plan{repeatTimesBox_->value(), repeatEveryBox_->value()};
    if (!RepeatPlanValid(plan)) {
        dialogs_.ShowMessage(this, QStringLiteral("提示"),
                             QStringLiteral("直到停止的重复发送至少间隔 %1 ms").arg(MIN_ENDLESS_REPEAT_MS));
        return;
    }
    if (!page_.PrepareServer()) return;
    repeatCounts_->setText(QStringLiteral("已发送 0 / 已应答 0"));
    StartRunner([this, step = std::move(steps.front()), plan](std::stop_token stop) {
        RunRepeat(step, plan, link_, watch_, stop, [this](const RepeatCounts& counts) {
            QMetaObject::invokeMethod(
                this,
                [this, counts] {
                    repeatCounts_->setText(RepeatCountsText(counts));
                },
                Qt::QueuedConnection);
        });
    });
}

// Only asks and returns at once; the buttons change when OnRunFinished arrives. Without a thread
// the request does nothing.
void CMessageSetPanel::OnStop() { runner_.request_stop(); }

void CMessageSetPanel::OnRunFinished() {
    // Posting this call was the worker's last act, so the join is short. After StopAll the thread
    // is already joined, and a second join would throw.
    if (runner_.joinable()) runner_.join();
    SetRunning(false);
}

void CMessageSetPanel::SetRunning(bool running) {
    running_ = running;
    sequenceButton_->setEnabled(!running);
    repeatButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    // The list stays as it is while a run refers to its messages by place.
    addButton_->setEnabled(!running);
    openButton_->setEnabled(!running);
    page_.RunChanged(running);
    // Switches the controls that need both a current row and no run.
    ShowSettings();
}

void CMessageSetPanel::OnAutoPing() {
    // Stopping first makes a new interval count at once, and a changed interval with the box
    // unchecked starts nothing.
    autoPing_->Stop();
    if (autoPingBox_->isChecked()) autoPing_->Start(std::chrono::seconds(pingIntervalBox_->value()));
}

// Blocks until the worker ends. The worker cannot be stuck waiting for this thread, because its
// reports are queued and need no reply. The stop request has to precede the join, or a repeat
// without end would never return.
void CMessageSetPanel::StopAll() {
    if (runner_.joinable()) {
        runner_.request_stop();
        runner_.join();
    }
    autoPing_->Stop();
}

}  // namespace jrv
