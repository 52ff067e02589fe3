// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/simulator_server_page.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <future>
#include <thread>

#include "payload/leading_integer.h"
#include "server/server_texts.h"
#include "server/shown_text.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "server/usable_cpus.h"
#include "ui/device_list_model.h"
#include "ui/dialogs.h"
#include "ui/integer_box.h"
#include "ui/local_addresses.h"
#include "ui/log_panel.h"
#include "ui/qt_text.h"
#include "ui/record_button.h"
#include "ui/scenario_panel.h"
#include "ui/server_log_entry.h"

namespace jrv {
namespace {

const QString HINT_TEXT = QStringLiteral(
    "提示：\r\n\r\n模拟服务器只是简单模拟设备云的本地服务器，主要用于调试设备能否与设备云正常通信，"
    "数据未保存到设备云，并不能保证与设备云完全一致。");

constexpr int MAX_TCP_PORT = 65535;

}  // namespace

CSimulatorServerPage::CSimulatorServerPage(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), socket_(std::make_unique<CTCPSocket>()), inbox_(std::make_shared<Inbox>()) {
    setObjectName(QStringLiteral("CSimulatorServerPage"));
    // Like `serve`: a fleet connects in bursts, and every core serves devices.
    socket_->SetListenBacklog(FLEET_LISTEN_BACKLOG);
    socket_->SetThreadCount(UsableCpuCount());
    server_ = std::make_unique<CSimulatedServer>(*socket_, DEFAULT_WIRE_ENCODING);
    // The page keeps the entries it shows (bounded); the server hands each
    // turn's entries over and its answers go out at once.
    server_->Log().SetKeepEntries(false);
    server_->Log().SetFactsListener([inbox = inbox_](std::vector<std::string>&& texts,
                                                     std::vector<ServerLogFacts>&& facts, TurnRelease written) {
        // Made into entries here, on the network thread, so the page's thread only shows them.
        std::vector<LogEntry> entries;
        entries.reserve(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            entries.push_back(ServerLogEntryOf(std::move(texts[i]), std::move(facts[i])));
        }
        {
            std::lock_guard guard(inbox->lock);
            if (inbox->entries.empty()) {
                inbox->entries = std::move(entries);
            } else {
                for (LogEntry& entry : entries) inbox->entries.push_back(std::move(entry));
            }
        }
        if (written) written();
    });

    auto* left = new QVBoxLayout;
    left->addWidget(MakeServerGroup());
    left->addWidget(MakeDeviceGroup(), 1);
    left->addWidget(scenarioPanel_ = new CScenarioPanel(dialogs_, this));
    auto* right = new QVBoxLayout;
    right->addWidget(MakeCommandGroup());
    right->addWidget(MakeLogGroup(), 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addSpacing(8);
    columns->addLayout(right, 3);
    // The hint is the page's status line, across its width, so the device list keeps the column.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(columns, 1);
    page->addWidget(MakeHint());

    FillLocalAddresses();
    port_ = JRV_DEFAULT_PORT;
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(IDLE_CHECK_PERIOD_MS);
    connect(idleTimer_, &QTimer::timeout, this, &CSimulatorServerPage::OnIdleTick);
    idleTimer_->start();
    batchTimer_ = new QTimer(this);
    batchTimer_->setInterval(VIEW_BATCH_PERIOD_MS);
    connect(batchTimer_, &QTimer::timeout, this, &CSimulatorServerPage::TakeServerBatches);
    batchTimer_->start();
    figuresTimer_ = new QTimer(this);
    figuresTimer_->setInterval(DEVICE_FIGURES_PERIOD_MS);
    connect(figuresTimer_, &QTimer::timeout, this, &CSimulatorServerPage::OnFiguresTick);
    figuresTimer_->start();
    WriteValues();
}

// Members are destroyed in reverse order of declaration, so server_ goes before socket_. The
// network threads use the server, which is why they are stopped here and not left to the socket's
// own destructor.
CSimulatorServerPage::~CSimulatorServerPage() {
    socket_->Stop();  // no network thread runs after this, so the server may go
    recordButton_->StopRecording();  // after the closes went into it
}

bool CSimulatorServerPage::IsRecording() const { return recordButton_->IsRecording(); }

// The server, the scenario panel and the log panel each hold an encoding of their own; all three
// have to change together.
void CSimulatorServerPage::SetWireEncoding(WireEncoding encoding) {
    server_->SetEncoding(encoding);
    scenarioPanel_->SetWireEncoding(encoding);
    logPanel_->SetWireEncoding(encoding);
}

// Asks the socket rather than port_, which stays 0 when the system was left to choose the port.
int CSimulatorServerPage::ListeningPort() const { return listening_ ? socket_->LocalPort() : -1; }

QWidget* CSimulatorServerPage::MakeServerGroup() {
    auto* group = new QGroupBox(QStringLiteral("模拟本地服务器"), this);
    addressList_ = new QComboBox(group);
    addressList_->setObjectName(QStringLiteral("addressList"));
    portField_ = new QLineEdit(group);
    portField_->setObjectName(QStringLiteral("portField"));
    listenLine_ = new QLabel(group);
    listenLine_->setObjectName(QStringLiteral("listenLine"));
    listenLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    startButton_ = new QPushButton(TEXT_START_LISTENING, group);
    startButton_->setObjectName(QStringLiteral("startButton"));
    connect(startButton_, &QPushButton::clicked, this, &CSimulatorServerPage::OnStartStop);
    // The button gets a callback instead of the socket, so installing a recording's observer goes
    // through the page.
    recordButton_ = new CRecordButton(
        dialogs_, [this](std::shared_ptr<CTrafficObserver> observer) { socket_->SetTrafficObserver(std::move(observer)); },
        group);

    auto* column = new QVBoxLayout(group);
    column->addWidget(new QLabel(QStringLiteral("本地服务器地址："), group));
    column->addWidget(addressList_);
    column->addWidget(new QLabel(QStringLiteral("本地端口号："), group));
    column->addWidget(portField_);
    column->addWidget(listenLine_);
    column->addSpacing(4);
    column->addWidget(startButton_);
    column->addWidget(recordButton_);
    return group;
}

QWidget* CSimulatorServerPage::MakeDeviceGroup() {
    auto* group = new QGroupBox(QStringLiteral("连接设备地址"), this);
    deviceModel_ = new CDeviceListModel(this);
    deviceFilter_ = new QSortFilterProxyModel(this);
    deviceFilter_->setSourceModel(deviceModel_);
    deviceFilter_->setSortRole(SORT_ROLE);
    deviceFilter_->setFilterKeyColumn(-1);
    deviceFilter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto* filter = new QLineEdit(group);
    filter->setObjectName(QStringLiteral("deviceFilter"));
    filter->setPlaceholderText(QStringLiteral("筛选设备ID或地址"));
    filter->setClearButtonEnabled(true);
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A filter that hides the picked row does not move the pick.
        showing_ = true;
        deviceFilter_->setFilterFixedString(text);
        showing_ = false;
        ShowSelection();
    });

    deviceList_ = new QTreeView(group);
    deviceList_->setObjectName(QStringLiteral("deviceList"));
    deviceList_->setModel(deviceFilter_);
    deviceList_->setRootIsDecorated(false);
    deviceList_->setUniformRowHeights(true);
    deviceList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QHeaderView* header = deviceList_->header();
    header->setSortIndicator(-1, Qt::AscendingOrder);  // the server's order until the user sorts
    deviceList_->setSortingEnabled(true);
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    const QFontMetrics metrics = deviceList_->fontMetrics();
    deviceList_->setColumnWidth(COLUMN_ID, metrics.horizontalAdvance(QStringLiteral("device-00000000")) + 16);
    deviceList_->setColumnWidth(COLUMN_ADDRESS, metrics.horizontalAdvance(QStringLiteral("255.255.255.255:65535")) + 16);
    // Each column as wide as its header or its widest value, whichever is wider.
    const QString samples[COLUMN_COUNT] = {{}, {}, QStringLiteral("00:00:00"), QStringLiteral("0000000"),
                                           QStringLiteral("00:00:00"), QStringLiteral("00000")};
    for (int column = COLUMN_SINCE; column < COLUMN_COUNT; ++column) {
        deviceList_->resizeColumnToContents(column);
        const int sample = metrics.horizontalAdvance(samples[column]) + 16;
        if (deviceList_->columnWidth(column) < sample) deviceList_->setColumnWidth(column, sample);
    }
    deviceList_->setMinimumWidth(190);
    // The current row (keyboard or mouse, the last one clicked) is the pick.
    connect(deviceList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CSimulatorServerPage::OnListCurrentChanged);
    auto* column = new QVBoxLayout(group);
    column->addWidget(filter);
    column->addWidget(deviceList_);
    return group;
}

QWidget* CSimulatorServerPage::MakeHint() {
    // QLabel's line breaks are plain \n, so the text's \r\n pairs are turned into them.
    auto* hint = new QLabel(QString(HINT_TEXT).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    hint->setPalette(palette);
    return hint;
}

QWidget* CSimulatorServerPage::MakeCommandGroup() {
    auto* group = new QGroupBox(QStringLiteral("下发请求命令"), this);
    deviceChoice_ = new QComboBox(group);
    deviceChoice_->setObjectName(QStringLiteral("deviceChoice"));
    deviceChoice_->setMinimumContentsLength(16);
    deviceChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pushButton_ = new QPushButton(QStringLiteral("下发命令"), group);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    clearButton_ = new QPushButton(QStringLiteral("清空接收数据"), group);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    dataPath_ = new QLineEdit(group);
    dataPath_->setObjectName(QStringLiteral("dataPath"));
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setToolTip(QStringLiteral("选择文件"));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 12);
    connect(deviceChoice_, &QComboBox::activated, this, &CSimulatorServerPage::OnDeviceChosen);
    connect(pushButton_, &QPushButton::clicked, this, &CSimulatorServerPage::OnPushCommand);
    connect(clearButton_, &QPushButton::clicked, this, &CSimulatorServerPage::OnClearLog);
    connect(browse, &QPushButton::clicked, this, &CSimulatorServerPage::OnBrowse);

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("设备ID:"), group), 0, 0, Qt::AlignRight);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(deviceChoice_);
    choiceRow->addSpacing(16);
    choiceRow->addWidget(pushButton_);
    choiceRow->addStretch(1);
    choiceRow->addWidget(clearButton_);
    grid->addLayout(choiceRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据/路径："), group), 1, 0, Qt::AlignRight);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(4);
    pathRow->addWidget(dataPath_, 1);
    pathRow->addWidget(browse);
    grid->addLayout(pathRow, 1, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* CSimulatorServerPage::MakeLogGroup() {
    auto* group = new QGroupBox(QStringLiteral("接收数据解析"), this);
    logPanel_ = new CLogPanel(dialogs_, QStringLiteral("logBox"), group);
    logPanel_->ShowSummaries();
    connect(logPanel_, &CLogPanel::PacketOpened, this, &CSimulatorServerPage::PacketOpened);
    auto* column = new QVBoxLayout(group);
    column->addWidget(logPanel_);
    return group;
}

void CSimulatorServerPage::FillLocalAddresses() {
    const std::optional<std::string> name = LocalHostName();
    hostName_ = name ? FromUtf8(*name) : TEXT_NO_HOST_NAME;
    QStringList addresses;
    for (const std::string& address : InterfaceIPv4Addresses()) addresses << FromUtf8(address);
    if (addresses.isEmpty() && name) {
        for (const std::string& address : ResolveIPv4Addresses(*name)) addresses << FromUtf8(address);
    }
    addresses.removeDuplicates();
    addresses.sort();  // the host's entries are kept sorted as text
    // First, and chosen, what the server has always done: listen on every address.
    addressList_->addItem(TEXT_ALL_ADDRESSES, QString());
    for (const QString& address : addresses) addressList_->addItem(address, address);
    addressList_->setCurrentIndex(0);
}

void CSimulatorServerPage::WriteValues() { portField_->setText(QString::number(port_)); }

// The button's caption serves as the state here; a caption that is neither of the two texts does
// nothing.
void CSimulatorServerPage::OnStartStop() {
    // The text read at the press decides, so one press never starts and stops.
    if (startButton_->text() == TEXT_START_LISTENING)
        Start();
    else if (startButton_->text() == TEXT_STOP_LISTENING)
        Stop();
}

void CSimulatorServerPage::Start() {
    const int64_t port = ParseLeadingInteger(ToUtf8(portField_->text()));
    port_ = static_cast<int>(std::clamp<int64_t>(port, INT32_MIN, INT32_MAX));
    const QString caption = QString::fromUtf16(APP_NAME);
    if (port < 0 || port > MAX_TCP_PORT) {
        dialogs_.ShowMessage(this, caption, TEXT_BAD_PORT);
        return;
    }
    if (listening_) return;
    // The address chosen is the one listened on; the first entry's empty one is every address.
    if (socket_->Listen(port_, ToUtf8(addressList_->currentData().toString())) == 0) {
        dialogs_.ShowMessage(this, caption, TEXT_LISTEN_FAILED);
        return;
    }
    scenarioPanel_->Attach(*server_, *socket_);
    if (socket_->StartThread(*server_) == 0) {
        dialogs_.ShowMessage(this, caption, TEXT_THREAD_FAILED);
        socket_->Stop();
        socket_->ClearListening();
        return;
    }
    listening_ = true;
    WriteValues();  // the field shows the port as taken: 0 for an empty field
    listenLine_->setText(QStringLiteral("正在监听端口 %1").arg(socket_->LocalPort()));
    startButton_->setText(TEXT_STOP_LISTENING);
    addressList_->setEnabled(false);
    portField_->setEnabled(false);
}

// The network threads end first, so nothing serves a device while the table is cleared. The batch
// is taken last, to show the closing log entries and the changed table now instead of at the next
// tick.
void CSimulatorServerPage::Stop() {
    socket_->Stop();
    socket_->ClearListening();
    recordButton_->StopRecording();  // the listening it recorded is over
    listening_ = false;
    startButton_->setText(TEXT_START_LISTENING);
    listenLine_->clear();
    server_->ClearDevices();
    TakeServerBatches();
    addressList_->setEnabled(true);
    portField_->setEnabled(true);
}

void CSimulatorServerPage::OnIdleTick() {
    if (!listening_) return;
    CSimulatedServer* server = server_.get();
    // Runs on the network threads, not here. The raw pointer holds because server_ is set once, in
    // the constructor, and the destructor stops those threads before the server goes.
    socket_->PostAll([server] { server->CheckIdleDevices(); });
}

void CSimulatorServerPage::OnFiguresTick() {
    if (!listening_ || rows_.empty()) return;
    // Each network thread reports its own devices; a stop may drop the tasks.
    CSimulatedServer* server = server_.get();
    socket_->PostAll([server, inbox = inbox_] {
        // Gathered before the lock is taken, so the inbox is held just for the moves.
        std::vector<DeviceStats> figures = server->DeviceStatsHere();
        std::lock_guard guard(inbox->lock);
        for (DeviceStats& one : figures) inbox->figures.push_back(std::move(one));
        // Marks that a report came even if it held no figures. Threads report separately, so one
        // batch may carry some threads' figures and the next batch the others'.
        inbox->figuresCame = true;
    });
}

// Swaps the inbox's contents out under the lock and does the widget work after releasing it, so
// network threads wait for a few swaps at most and not for painting.
void CSimulatorServerPage::TakeServerBatches() {
    std::vector<LogEntry> entries;
    std::vector<DeviceStats> figures;
    bool figuresCame = false;
    {
        std::lock_guard guard(inbox_->lock);
        entries.swap(inbox_->entries);
        figures.swap(inbox_->figures);
        std::swap(figuresCame, inbox_->figuresCame);
    }
    if (!entries.empty()) logPanel_->AddEntries(std::move(entries));
    // Comes before SetStats, so that the figures meet the rows of the newest table.
    ShowDevices();
    if (figuresCame)
        deviceModel_->SetStats(std::move(figures), QDateTime::currentSecsSinceEpoch(), server_->IdleLimit());
}

// Copies the table when its revision has moved and brings the model, the choice and the pick in
// line with it. Inside WithTable just the rows are copied; widgets are touched after it returns.
// tableRevision_ starts at UINT64_MAX, so a table at revision 0 counts as changed on the first
// call.
void CSimulatorServerPage::ShowDevices() {
    const bool changed = server_->WithTable([this](const CDeviceTable& table) {
        if (table.Revision() == tableRevision_) return false;
        tableRevision_ = table.Revision();
        rows_.clear();
        rows_.reserve(table.RowCount());
        for (size_t i = 0; i < table.RowCount(); ++i) rows_.push_back(table.Row(i));
        return true;
    });
    if (!changed) return;

    // Changing the rows can move the list's current index; the flag keeps that from replacing the
    // pick.
    showing_ = true;
    const int added = deviceModel_->SetRows(rows_);
    // The choice lists the rows in their order, each ID at its row's place.
    const int rows = deviceModel_->Count();
    while (deviceChoice_->count() > rows) deviceChoice_->removeItem(deviceChoice_->count() - 1);
    // Texts are rewritten in place and just where they differ, so an unchanged table order leaves
    // the box alone.
    for (int row = 0; row < rows; ++row) {
        const QString id = deviceModel_->data(deviceModel_->index(row, COLUMN_ID), Qt::DisplayRole).toString();
        if (row >= deviceChoice_->count())
            deviceChoice_->addItem(id);
        else if (deviceChoice_->itemText(row) != id)
            deviceChoice_->setItemText(row, id);
    }
    // A new ID wider than its column widens it, so every ID shows whole.
    int widest = deviceList_->columnWidth(COLUMN_ID);
    // New rows stand at the end: with 10 rows of which 2 are new, rows 8 and 9 are measured.
    for (int row = rows - added; row < rows; ++row) {
        const QString id = deviceModel_->data(deviceModel_->index(row, COLUMN_ID), Qt::DisplayRole).toString();
        widest = std::max(widest, deviceList_->fontMetrics().horizontalAdvance(id) + 16);
    }
    if (widest > deviceList_->columnWidth(COLUMN_ID)) deviceList_->setColumnWidth(COLUMN_ID, widest);
    // The pick stays on its device until that device goes; a new device is
    // taken only when nothing is picked.
    if (!selectedAddress_.empty() && deviceModel_->RowOf(selectedAddress_) < 0) selectedAddress_.clear();
    // Of several new devices the first is taken: with 10 rows and 2 new ones, row 8.
    if (selectedAddress_.empty() && added > 0) selectedAddress_ = deviceModel_->Row(rows - added).addressText;
    showing_ = false;
    ShowSelection();
}

void CSimulatorServerPage::ShowSelection() {
    showing_ = true;
    // A row of the source model, which is also the index in the choice; -1 stands for no pick.
    const int row = selectedAddress_.empty() ? -1 : deviceModel_->RowOf(selectedAddress_);
    if (deviceChoice_->currentIndex() != row) deviceChoice_->setCurrentIndex(row);
    const QModelIndex shown = row < 0 ? QModelIndex() : deviceFilter_->mapFromSource(deviceModel_->index(row, 0));
    QItemSelectionModel* selection = deviceList_->selectionModel();
    // No pick, or the filter hides it. The list loses its current row, while selectedAddress_ and
    // the choice keep a hidden device.
    if (!shown.isValid()) {
        if (selection->currentIndex().isValid()) {
            selection->clearSelection();
            // clearSelection leaves the current index in place, so it is reset separately.
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    } else if (selection->currentIndex().row() != shown.row()) {
        // Reached just when the current row differs, since ClearAndSelect would otherwise collapse
        // a selection of several rows to one.
        selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    showing_ = false;
}

void CSimulatorServerPage::OnListCurrentChanged() {
    if (showing_) return;
    const QModelIndex current = deviceFilter_->mapToSource(deviceList_->selectionModel()->currentIndex());
    // The pick is kept as an address because row numbers shift when devices come and go.
    selectedAddress_ = current.isValid() ? deviceModel_->Row(current.row()).addressText : std::string();
    ShowSelection();
}

void CSimulatorServerPage::OnDeviceChosen(int index) {
    // ShowDevices keeps the choice's entries at their model rows, so the index serves as a row;
    // one out of range clears the pick.
    selectedAddress_ = index >= 0 && index < deviceModel_->Count() ? deviceModel_->Row(index).addressText : std::string();
    ShowSelection();
}

// refusal starts as the no-selection text and keeps it when nothing listens, no device is picked
// or the task cannot be posted. Otherwise the server's answer replaces it, and an empty answer
// means there is nothing to report.
void CSimulatorServerPage::OnPushCommand() {
    // The device shown in the list and the choice, found by its address on its own network thread.
    std::string refusal(PUSH_NO_SELECTION_TEXT);
    const int row = selectedAddress_.empty() ? -1 : deviceModel_->RowOf(selectedAddress_);
    if (listening_ && row >= 0) {
        // A packaged_task can be moved but not copied; held by shared_ptr, it fits in a lambda
        // that can be copied. Address and data are captured by value, so the network thread reads
        // no widget.
        auto task = std::make_shared<std::packaged_task<std::string()>>(
            [server = server_.get(), address = selectedAddress_, data = ToUtf8(dataPath_->text())] {
                return server->PushCommandTo(address, data);
            });
        std::future<std::string> result = task->get_future();
        // get() blocks the page's thread until the device's network thread has run the task.
        if (socket_->PostTo(deviceModel_->Row(row).loop, [task] { (*task)(); })) refusal = result.get();
    }
    // Taken before the message box, so entries that came in during the push are already in the log
    // when it opens.
    TakeServerBatches();
    if (!refusal.empty()) dialogs_.ShowMessage(this, QStringLiteral("提示"), FromUtf8(refusal));
}

void CSimulatorServerPage::OnClearLog() {
    TakeServerBatches();  // what came before the press goes with the rest
    logPanel_->Clear();
    // Puts port_ back into the field, dropping port text that was typed but not taken.
    WriteValues();
}

void CSimulatorServerPage::OnBrowse() {
    ReadIntegerBox(*portField_, 1, MAX_TCP_PORT, port_, dialogs_, this);  // reported, and the browse goes on
    const QString path = dialogs_.ChooseOpenFile(this);
    // A cancelled dialog gives an empty path, and the field keeps its text.
    if (!path.isEmpty()) dataPath_->setText(QDir::toNativeSeparators(path));
    WriteValues();
}

}  // namespace jrv
