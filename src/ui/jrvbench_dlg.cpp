// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/jrvbench_dlg.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "client/traffic_log.h"
#include "codec/hex_text.h"
#include "codec/wire_text.h"
#include "msgset/message_link.h"
#include "msgset/traffic_watch.h"
#include "payload/encode_message.h"
#include "payload/text_payloads.h"
#include "ui/connect_req_api_view.h"
#include "ui/connect_req_auth_info_view.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/encode_choices.h"
#include "ui/fit_splitter.h"
#include "ui/fold_toggle.h"
#include "ui/integer_box.h"
#include "ui/log_panel.h"
#include "ui/long_text_edit.h"
#include "ui/pin_view.h"
#include "ui/push_data_view.h"
#include "ui/qt_text.h"
#include "ui/record_button.h"
#include "ui/text_rows_view.h"
#include "ui/trans_bin_data_view.h"
#include "ui/trans_json_data_view.h"
#include "ui/traffic_log_entry.h"

namespace jrv {
namespace {

const QString USAGE_TEXT = QStringLiteral(
    "使用说明：\r\n1. 在<消息信息>中填写各种JRV消息\r\n2. 按<生成编码>按钮 会根据<消息信息>生成JRV协议包, "
    "并显示在<十六进制编码>中\r\n3. 按<发送到设备云>按钮 会将<十六进制编码>中的数据发送到设备云\r\n4. "
    "<发送消息>显示发送到设备云的消息\r\n5.<接收消息>显示从设备云接收到的消息");

// What the logs and a data text box get of the room beyond what every pane asks for.
constexpr int LOG_SHARE = 2;
constexpr int DATA_TEXT_SHARE = 1;

QLabel* MakeLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Replaces the whole list. The page's slots hang on QComboBox::activated, which Qt emits for a
// user's choice and not for changes made by code, so refilling a list runs none of them.
template <typename Labels>
void FillList(QComboBox& list, const Labels& labels) {
    list.clear();
    for (const std::string_view label : labels) list.addItem(FromUtf8(label));
}

}  // namespace

CJrvBenchDlg::CJrvBenchDlg(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("CJrvBenchDlg"));
    auto* left = new QVBoxLayout;
    left->addWidget(MakeServerGroup());
    // The message panel and the hex box take their own room, the logs the rest;
    // the user may drag the handles to give a long data text or hex text more.
    split_ = new CFitSplitter(this);
    split_->setObjectName(QStringLiteral("pageSplit"));
    messageGroup_ = MakeMessageGroup();
    split_->AddPane(messageGroup_);
    split_->AddPane(MakeHexPane());
    split_->AddPane(MakeLogPane(), LOG_SHARE);
    left->addWidget(split_, 1);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(left, 1);
    page->addWidget(MakeButtonColumn());

    // Start-up: Connect by the first method, nothing to send yet.
    FillList(*typeList_, MESSAGE_TYPE_LABELS);
    typeList_->setCurrentIndex(MESSAGE_INDEX_CONNECT);
    FillSubtypes(MESSAGE_INDEX_CONNECT);
    ShowPanel(connectApiView_);
    FitMessageGroup();
    statusLine_->setText(FromUtf8(STATUS_NOT_CONNECTED));
    sendButton_->setEnabled(false);
    disconnectButton_->setEnabled(false);
    MakeClient();
    setPanel_ = new CMessageSetPanel(*this, dialogs_, *link_, *watch_, this);
    page->addWidget(setPanel_);
    ShowFields();

    // Return presses the focused button; Ctrl+Enter sends from anywhere on the page.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* send = new QShortcut(keys, this);
        send->setContext(Qt::WidgetWithChildrenShortcut);
        connect(send, &QShortcut::activated, this, [this] {
            if (sendButton_->isEnabled()) OnSend();
        });
    }
}

CJrvBenchDlg::~CJrvBenchDlg() {
    setPanel_->StopAll();
    client_.reset();  // no notification comes after this; a queued call to this page goes with it
    recordButton_->StopRecording();  // after the client's close went into it
}

bool CJrvBenchDlg::IsRecording() const { return recordButton_->IsRecording(); }

QWidget* CJrvBenchDlg::MakeServerGroup() {
    auto* group = new QGroupBox(QStringLiteral("服务器"), this);
    hostBox_ = new QLineEdit(group);
    hostBox_->setObjectName(QStringLiteral("hostBox"));
    portBox_ = new QLineEdit(group);
    portBox_->setObjectName(QStringLiteral("portBox"));
    portBox_->setAlignment(Qt::AlignRight);
    portBox_->setFixedWidth(portBox_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    connect(portBox_, &QLineEdit::textChanged, this, [this] { portReported_ = false; });
    statusLine_ = new QLabel(group);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setWordWrap(true);  // a long failure text wraps in a narrow window
    auto* row = new QHBoxLayout(group);
    row->addWidget(MakeLabel(QStringLiteral("服务器地址："), group));
    row->addWidget(hostBox_, 3);
    row->addSpacing(12);
    row->addWidget(MakeLabel(QStringLiteral("端口："), group));
    row->addWidget(portBox_);
    row->addSpacing(12);
    row->addWidget(statusLine_, 2);
    return group;
}

QWidget* CJrvBenchDlg::MakeMessageGroup() {
    auto* group = new QGroupBox(QStringLiteral("消息信息"), this);
    typeList_ = new QComboBox(group);
    typeList_->setObjectName(QStringLiteral("typeList"));
    typeList_->setMinimumContentsLength(14);
    subtypeLabel_ = MakeLabel(QStringLiteral("消息子类型："), group);
    subtypeLabel_->setObjectName(QStringLiteral("subtypeLabel"));
    subtypeList_ = new QComboBox(group);
    subtypeList_->setObjectName(QStringLiteral("subtypeList"));
    // Wide enough for most subtypes, wider where the row has room; the whole text is in the tooltip.
    subtypeList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    subtypeList_->setMinimumContentsLength(16);
    subtypeList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(subtypeList_, &QComboBox::currentTextChanged, subtypeList_, &QComboBox::setToolTip);
    connect(typeList_, &QComboBox::activated, this, &CJrvBenchDlg::OnTypeChosen);
    connect(subtypeList_, &QComboBox::activated, this, &CJrvBenchDlg::OnSubtypeChosen);

    // The two choices wrap onto two rows in a narrow window.
    auto* type = new QHBoxLayout;
    type->addWidget(MakeLabel(QStringLiteral("消息类型："), group));
    type->addWidget(typeList_);
    type->addSpacing(12);
    auto* subtype = new QHBoxLayout;
    subtype->addWidget(subtypeLabel_);
    subtype->addWidget(subtypeList_);
    auto* choices = new CFlowLayout;
    choices->AddLayout(type);
    choices->AddLayout(subtype, 1);

    auto* frame = new QFrame(group);
    frame->setObjectName(QStringLiteral("panelFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    panels_ = new QStackedWidget(frame);
    pinView_ = new CPinView(panels_);
    connectApiView_ = new CConnectReqApiView(panels_);
    connectAuthView_ = new CConnectReqAuthInfoView(panels_);
    pushDataView_ = new CPushDataView(dialogs_, panels_);
    binDataView_ = new CTransBinDataView(dialogs_, panels_);
    jsonDataView_ = new CTransJsonDataView(panels_);
    for (QWidget* panel : {static_cast<QWidget*>(pinView_), static_cast<QWidget*>(connectApiView_),
                           static_cast<QWidget*>(connectAuthView_), static_cast<QWidget*>(pushDataView_),
                           static_cast<QWidget*>(binDataView_), static_cast<QWidget*>(jsonDataView_)})
        panels_->addWidget(panel);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(panels_);

    auto* column = new QVBoxLayout(group);
    column->addLayout(choices);
    column->addWidget(frame, 1);
    return group;
}

QWidget* CJrvBenchDlg::MakeHexPane() {
    auto* pane = new QWidget(this);
    hexBox_ = new CLongTextEdit(pane);
    hexBox_->setObjectName(QStringLiteral("hexBox"));
    hexBox_->setMinimumHeight(hexBox_->fontMetrics().lineSpacing() * 4);
    connect(hexBox_, &CLongTextEdit::TextEdited, this, &CJrvBenchDlg::OnHexChanged);
    // Four lines until the user drags for more: the box's own hint would take the logs' room.
    hexBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The label beside the box, not above it: a line more for the logs.
    auto* label = MakeLabel(QStringLiteral("十六进制编码"), pane);
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(6, 0, 6, 0);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(hexBox_, 1);
    return pane;
}

QWidget* CJrvBenchDlg::MakeLogPane() {
    auto* pane = new QWidget(this);
    sentPanel_ = new CLogPanel(dialogs_, QStringLiteral("sentLog"), pane);
    receivedPanel_ = new CLogPanel(dialogs_, QStringLiteral("receivedLog"), pane);
    connect(sentPanel_, &CLogPanel::PacketOpened, this, &CJrvBenchDlg::PacketOpened);
    connect(receivedPanel_, &CLogPanel::PacketOpened, this, &CJrvBenchDlg::PacketOpened);

    auto* sent = new QVBoxLayout;
    sent->addWidget(MakeLabel(QStringLiteral("发送消息"), pane));
    sent->addWidget(sentPanel_, 1);
    auto* received = new QVBoxLayout;
    received->addWidget(MakeLabel(QStringLiteral("接收消息"), pane));
    received->addWidget(receivedPanel_, 1);
    auto* logs = new QHBoxLayout(pane);
    logs->setContentsMargins(6, 0, 6, 0);
    logs->addLayout(sent);
    logs->addLayout(received);
    return pane;
}

QWidget* CJrvBenchDlg::MakeButtonColumn() {
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("buttonColumn"));
    disconnectButton_ = new QPushButton(QStringLiteral("断开连接"), group);
    disconnectButton_->setObjectName(QStringLiteral("disconnectButton"));
    auto* usage = MakeLabel(QString(USAGE_TEXT).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), group);
    usage->setObjectName(QStringLiteral("usageText"));
    // The help folds away, and the column narrows to its buttons.
    QToolButton* usageToggle = MakeFoldToggle(*group, *usage, QStringLiteral("使用说明"), QStringLiteral("显示或收起使用说明"));
    usageToggle->setObjectName(QStringLiteral("usageToggle"));
    usage->setTextFormat(Qt::PlainText);  // "<消息信息>" is text, not markup
    usage->setWordWrap(true);
    usage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    encodeButton_ = new QPushButton(QStringLiteral("生成编码"), group);
    encodeButton_->setObjectName(QStringLiteral("encodeButton"));
    sendButton_ = new QPushButton(QStringLiteral("发送到设备云"), group);
    sendButton_->setObjectName(QStringLiteral("sendButton"));
    clearButton_ = new QPushButton(QStringLiteral("清空数据"), group);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    recordButton_ = new CRecordButton(
        dialogs_,
        [this](std::shared_ptr<CTrafficObserver> observer) {
            if (client_) client_->SetTrafficObserver(std::move(observer));
        },
        group);
    connect(disconnectButton_, &QPushButton::clicked, this, &CJrvBenchDlg::OnDisconnect);
    connect(encodeButton_, &QPushButton::clicked, this, &CJrvBenchDlg::OnEncode);
    connect(sendButton_, &QPushButton::clicked, this, &CJrvBenchDlg::OnSend);
    connect(clearButton_, &QPushButton::clicked, this, &CJrvBenchDlg::OnClear);

    group->setFixedWidth(usage->fontMetrics().horizontalAdvance(QStringLiteral("中")) * 11 + 28);
    auto* column = new QVBoxLayout(group);
    column->addWidget(disconnectButton_);
    column->addSpacing(8);
    column->addWidget(usageToggle);
    column->addWidget(usage);
    column->addSpacing(8);
    column->addWidget(encodeButton_);
    column->addSpacing(24);
    column->addWidget(sendButton_);
    column->addSpacing(24);
    column->addWidget(clearButton_);
    column->addSpacing(24);
    column->addWidget(recordButton_);
    column->addStretch(1);
    return group;
}

void CJrvBenchDlg::MakeClient() {
    // The client speaks from its own thread: every notification is queued over
    // to this page's thread before a control or a log is touched.
    CloudClientEvents events;
    events.statusChanged = [this](std::string_view status) {
        // Stamped here, where it happened, so it stands in order with the packets' times.
        QMetaObject::invokeMethod(
            this, [this, text = FromUtf8(status), time = LocalLogTime(std::chrono::system_clock::now())] {
                OnStatus(text, time);
            },
            Qt::QueuedConnection);
    };
    events.disconnectAllowed = [this](bool allowed) {
        QMetaObject::invokeMethod(
            this,
            [this, allowed] {
                disconnectButton_->setEnabled(allowed || connecting_);
                if (!allowed) recordButton_->StopRecording();  // the recorded connection ended
            },
            Qt::QueuedConnection);
    };
    // The packet comes back as it went, shared, with the client's reading of it.
    events.packetSent = [this](const SentPacket& sent) {
        QMetaObject::invokeMethod(
            this, [this, sent, time = LocalLogTime(sent.sentAt)] { OnPacketSent(sent, time); }, Qt::QueuedConnection);
    };
    // One queued call per receive, carrying the bytes of all its packets; their
    // texts are rendered here, in one pass, while the client's thread goes on
    // receiving.
    events.packetsReceived = [this](const ReceivedPackets& packets) {
        QMetaObject::invokeMethod(
            this,
            [this, copy = ReceivedCopy(packets)] {
                const LogTime time = LocalLogTime(copy.takenAt);
                copy.ForEachText(receivedTexts_, [&](std::string_view text, std::span<const uint8_t> bytes) {
                    AddTrafficEntry(*receivedPanel_, time, text, SharedBytes::CopyOf(bytes), CaptureDirection::FROM_CLOUD);
                });
            },
            Qt::QueuedConnection);
    };
    watch_ = std::make_unique<CTrafficWatch>();
    client_ = std::make_unique<CCloudClient>(WatchClientEvents(std::move(events), *watch_));
    link_ = std::make_unique<CClientLink>(*client_);
}

void CJrvBenchDlg::AddTrafficEntry(CLogPanel& log, const LogTime& time, std::string_view text, SharedBytes packet,
                                   CaptureDirection direction) {
    if (text.empty()) return;
    const std::string server = host_ + ':' + std::to_string(port_);
    log.AddEntry(TrafficEntryOf(time, text, std::move(packet), direction, server, deviceId_));
}

void CJrvBenchDlg::OnPacketSent(const SentPacket& sent, const LogTime& time) {
    // A connect request names the device of every entry from then on; one naming none leaves it.
    const std::span<const uint8_t> id = sent.facts.connectDeviceId;
    if (std::string shown = FromWireText({reinterpret_cast<const char*>(id.data()), id.size()}, encoding_);
        !shown.empty())
        deviceId_ = std::move(shown);
    AddTrafficEntry(*sentPanel_, time, sent.hexText, sent.bytes, CaptureDirection::FROM_DEVICE);
}

// Runs on the page's thread. A status ends the connecting state, so a later click on the
// disconnect button closes the connection instead of cancelling an attempt.
void CJrvBenchDlg::OnStatus(const QString& status, const LogTime& time) {
    // Connects, closes and failures are told in the received log too, in order with the packets.
    connecting_ = false;
    statusLine_->setText(status);
    AddTrafficEntry(*receivedPanel_, time, ToUtf8(status));
}

// One button serves two cases: during a connect attempt there is no connection to close yet, so
// the attempt is cancelled; otherwise the open connection is closed.
void CJrvBenchDlg::OnDisconnect() {
    if (connecting_)
        client_->CancelConnect();
    else
        client_->Disconnect();
}

// Starts the type at its first subtype. A type without subtypes has an empty list, on which
// setCurrentIndex(0) does nothing; the label and the list are then hidden and subtypeIndex_ is 0
// all the same.
void CJrvBenchDlg::FillSubtypes(int typeIndex) {
    FillList(*subtypeList_, SubtypeLabels(typeIndex));
    subtypeList_->setCurrentIndex(0);
    subtypeIndex_ = 0;
    const bool hasSubtypes = subtypeList_->count() > 0;
    subtypeLabel_->setVisible(hasSubtypes);
    subtypeList_->setVisible(hasSubtypes);
}

void CJrvBenchDlg::ShowPanel(QWidget* panel) {
    // Only the shown panel asks for room: the others would keep the frame as tall as the tallest.
    for (int i = 0; i < panels_->count(); ++i) {
        QWidget* each = panels_->widget(i);
        const auto policy = each == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        each->setSizePolicy(policy, policy);
    }
    panels_->setCurrentWidget(panel);
    // The JSON data box grows with the window too, beside the logs.
    split_->SetShare(messageGroup_, panel == jsonDataView_ ? DATA_TEXT_SHARE : 0);
}

void CJrvBenchDlg::FitMessageGroup() {
    // A hidden panel's new policy reaches no layout by itself, nor do the sizes
    // the groups around it keep before the events that would tell them: each is told.
    for (QWidget* each = panels_; each != split_; each = each->parentWidget()) each->updateGeometry();
    split_->FitPane(messageGroup_);
}

// OnHexChanged reads the hex text back from the box, so the box must be emptied before the call.
// It then clears packetBytes_ and disables the send button, and no packet of the former message
// can be sent.
void CJrvBenchDlg::EmptyHexText() {
    hexText_.clear();
    hexBox_->SetText({});
    OnHexChanged();
}

void CJrvBenchDlg::OnTypeChosen(int index) {
    if (index == typeIndex_) return;
    typeIndex_ = index;
    EmptyHexText();
    switch (index) {
        case MESSAGE_INDEX_CONNECT:
            FillSubtypes(index);
            ShowPanel(connectApiView_);
            break;
        case MESSAGE_INDEX_PUSH_DATA:
            FillSubtypes(index);
            ShowPanel(pushDataView_);
            break;
        case MESSAGE_INDEX_SAVE_DATA:
            FillSubtypes(index);
            ShowPanel(jsonDataView_);
            jsonDataView_->ShowDefaultTime(false);
            break;
        case MESSAGE_INDEX_PING:
            FillSubtypes(index);
            ShowPanel(pinView_);
            break;
        default:
            dialogs_.ShowMessage(this, FromUtf8(PROMPT_CAPTION), FromUtf8(TEXT_BAD_MESSAGE_TYPE));
            break;
    }
    FitMessageGroup();
}

void CJrvBenchDlg::OnSubtypeChosen(int index) {
    if (index == subtypeIndex_) return;
    subtypeIndex_ = index;
    EmptyHexText();
    if (typeIndex_ == MESSAGE_INDEX_CONNECT) {
        if (index == CONNECT_INDEX_API_KEY) ShowPanel(connectApiView_);
        if (index == CONNECT_INDEX_AUTH_INFO) ShowPanel(connectAuthView_);
    } else if (typeIndex_ == MESSAGE_INDEX_SAVE_DATA) {
        ShowPanel(EditorPanelFor(typeIndex_, index) == EditorPanel::TRANS_BIN_DATA ? static_cast<QWidget*>(binDataView_)
                                                                                     : jsonDataView_);
        const bool withTime = UsesDefaultTime(typeIndex_, index);
        jsonDataView_->ShowDefaultTime(withTime);
        if (SaveDataTypeOfSubtype(index) == SAVE_FLOAT_TIME && jsonDataView_->DataText().isEmpty())
            jsonDataView_->SetDataText(FromUtf8(FLOAT_TEXT_EXAMPLE));
    }
    FitMessageGroup();
}

// The connect fields are read whatever the type, the rest from one panel, because several panels
// share field names: targetDeviceId, for one, exists in three of them. File data goes into
// dataOrPath and JSON text into dataText, and fields the panel does not have stay empty.
EncodeFields CJrvBenchDlg::ReadPanelFields() const {
    EncodeFields fields;
    fields.deviceId = ToUtf8(connectApiView_->DeviceId());
    fields.apiKey = ToUtf8(connectApiView_->ApiKey());
    fields.projectId = ToUtf8(connectAuthView_->ProjectId());
    fields.authInfo = ToUtf8(connectAuthView_->AuthInfo());
    if (typeIndex_ == MESSAGE_INDEX_PUSH_DATA) {
        fields.targetDeviceId = ToUtf8(pushDataView_->TargetDeviceId());
        fields.dataOrPath = ToUtf8(pushDataView_->DataOrPath());
    } else if (EditorPanelFor(typeIndex_, subtypeIndex_) == EditorPanel::TRANS_BIN_DATA) {
        fields.targetDeviceId = ToUtf8(binDataView_->TargetDeviceId());
        fields.description = ToUtf8(binDataView_->Description());
        fields.messageNumber = ToUtf8(binDataView_->MessageNumber());
        fields.dataOrPath = ToUtf8(binDataView_->DataOrPath());
    } else {
        fields.targetDeviceId = ToUtf8(jsonDataView_->TargetDeviceId());
        fields.messageNumber = ToUtf8(jsonDataView_->MessageNumber());
        fields.dataText = ToUtf8(jsonDataView_->DataText());
        fields.defaultTime = ToUtf8(jsonDataView_->DefaultTime());
    }
    return fields;
}

// With a bad port, the first edit of the hex box shows the problem and sets portReported_; further
// edits stay silent until the port text changes, while a send reports it each time because forSend
// skips that test.
bool CJrvBenchDlg::ReadFields(bool forSend) {
    const QString problem = CheckIntegerText(portBox_->text(), 0, MAX_PAGE_PORT, port_);
    portGood_ = problem.isEmpty();
    if (!portGood_ && (forSend || !portReported_)) {
        // Raised before the message is shown, so an ordinary read that happens while the message
        // is open does not report the same text again.
        portReported_ = true;
        dialogs_.ShowMessage(this, QString::fromUtf16(APP_NAME), problem);
    }
    // Host and hex text are read whatever the port box holds: a stale hex text
    // would leave the send button and the packet out of step with the box.
    host_ = ToUtf8(hostBox_->text());
    hexText_ = hexBox_->Text();
    return portGood_;
}

// Writing a box moves its cursor to the end and drops the selection, so equal text is not written
// again; this matters because OnHexChanged comes here after each edit.
void CJrvBenchDlg::ShowFields() {
    const QString host = FromUtf8(host_);
    if (hostBox_->text() != host) hostBox_->setText(host);
    // A port box that failed its check keeps what the user typed, to be corrected there.
    const QString port = QString::number(port_);
    if (portGood_ && portBox_->text() != port) portBox_->setText(port);
    if (hexBox_->Text() != hexText_) hexBox_->SetText(hexText_);
}

void CJrvBenchDlg::OnHexChanged() {
    ReadFields();
    std::vector<uint8_t> bytes;
    if (hexText_.empty()) {
        sendAllowed_ = false;
    } else if (HexTextToBytes(hexText_, bytes)) {
        sendAllowed_ = true;
    }
    packetBytes_ = std::move(bytes);  // empty after a conversion that failed
    sendButton_->setEnabled(sendAllowed_ && !sending_ && !setRunning_);
    ShowFields();
}

// The result replaces the hex text even when it comes with a message; if its text is empty,
// OnHexChanged empties packetBytes_ and disables sending.
void CJrvBenchDlg::OnEncode() {
    const EncodeResult result = EncodeMessage(MessageTypeOfIndex(typeIndex_), EncodeSubtypeOf(typeIndex_, subtypeIndex_),
                                              ReadPanelFields(), encoding_);
    hexText_ = result.hexText;
    if (!result.message.empty()) dialogs_.ShowMessage(this, FromUtf8(result.caption), FromUtf8(result.message));
    hexBox_->SetText(hexText_);
    OnHexChanged();
}

// A run of the set overrides a request to enable. The send button is set without regard to
// sendAllowed_, so a caller that enables the controls has to set that button again afterwards.
void CJrvBenchDlg::SetSendControlsEnabled(bool enabled) {
    enabled = enabled && !setRunning_;
    encodeButton_->setEnabled(enabled);
    hexBox_->setEnabled(enabled);
    sendButton_->setEnabled(enabled);
}

void CJrvBenchDlg::OnSend() {
    // A port that failed its check is not used for a send: the user was just told to correct it.
    if (!ReadFields(true) || sending_) return;
    SetSendControlsEnabled(false);
    sending_ = true;
    client_->SetServer(host_, port_);
    client_->ClearCancel();
    if (!client_->IsConnected()) {
        // The attempt may take the whole time-out: say so, and let 断开连接 give it up.
        connecting_ = true;
        statusLine_->setText(QStringLiteral("连接状态：连接中…"));
        disconnectButton_->setEnabled(true);
    }
    // The connect and the send run on the client's thread; their end comes as a
    // queued call, after the notifications they gave.
    client_->StartSend(packetBytes_, hexText_, [this](SendOutcome) {
        QMetaObject::invokeMethod(this, &CJrvBenchDlg::OnSendFinished, Qt::QueuedConnection);
    });
}

void CJrvBenchDlg::OnSendFinished() {
    sending_ = false;
    connecting_ = false;
    disconnectButton_->setEnabled(client_->IsConnected());
    ShowFields();
    encodeButton_->setEnabled(!setRunning_);
    hexBox_->setEnabled(!setRunning_);
    // The hex box decides, as it does outside a send: a change of message type meanwhile emptied it.
    sendButton_->setEnabled(sendAllowed_ && !setRunning_);
}

// Empties the two logs; the hex text, the editor panels and the connection stay as they are.
void CJrvBenchDlg::OnClear() {
    sentPanel_->Clear();
    receivedPanel_->Clear();
    ShowFields();
}

}  // namespace jrv
