#include "ui/simulator_server_page.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/record_button.h"
#include <algorithm>

#include "payload/leading_integer.h"
#include "server/server_texts.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "ui/dialogs.h"
#include "ui/integer_box.h"
#include "ui/local_addresses.h"
#include "ui/panel_layout.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

const QString HINT_TEXT = QStringLiteral(
    "提示：\r\n\r\n模拟服务器只是简单模拟设备云的本地服务器，主要用于调试设备能否与设备云正常通信，"
    "数据未保存到设备云，并不能保证与设备云完全一致。");

constexpr int MAX_TCP_PORT = 65535;

// Runs a function whenever the watched widget gets a mouse click.
class CClickFilter final : public QObject {
public:
    CClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) onClick_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

CSimulatorServerPage::CSimulatorServerPage(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      socket_(std::make_unique<CTCPSocket>()),
      logRows_([this](size_t k) -> std::string_view {
          const CServerLog& log = server_->Log();
          return log.Entry(log.EntryCount() - 1 - k);
      }) {
    setObjectName(QStringLiteral("CSimulatorServerPage"));
    MakeServer();
    // The socket's notifications run here, on the page's thread, while the
    // network thread waits; a stop breaks that wait.
    socket_->SetOwnerThread([this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    });

    auto* left = new QVBoxLayout;
    left->addWidget(MakeServerGroup());
    left->addWidget(MakeDeviceGroup(), 1);
    left->addWidget(MakeHint());
    auto* right = new QVBoxLayout;
    right->addWidget(MakeCommandGroup());
    right->addWidget(MakeLogGroup(), 1);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(left);
    page->addSpacing(8);
    page->addLayout(right, 1);

    FillLocalAddresses();
    port_ = JRV_DEFAULT_PORT;
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(IDLE_CHECK_PERIOD_MS);
    connect(idleTimer_, &QTimer::timeout, this, &CSimulatorServerPage::OnIdleTick);
    idleTimer_->start();
    WriteValues();
    ShowServerState();
}

CSimulatorServerPage::~CSimulatorServerPage() {
    socket_->Stop();  // no handler runs after this, so the server may go
    recordButton_->StopRecording();  // after the closes went into it
}

bool CSimulatorServerPage::IsRecording() const { return recordButton_->IsRecording(); }

void CSimulatorServerPage::MakeServer() {
    auto server = std::make_unique<CSimulatedServer>(*socket_, encoding_);
    if (server_) server->Log() = std::move(server_->Log());  // the log outlives an encoding change
    server_ = std::move(server);
    serverEncoding_ = encoding_;
}

void CSimulatorServerPage::SetWireEncoding(WireEncoding encoding) {
    encoding_ = encoding;
    // The server keeps its encoding while it serves; a stopped one has no
    // devices, so a new one with the old log takes the change at once.
    if (!listening_ && serverEncoding_ != encoding_) MakeServer();
}

int CSimulatorServerPage::ListeningPort() const { return listening_ ? socket_->LocalPort() : -1; }

QWidget* CSimulatorServerPage::MakeServerGroup() {
    auto* group = new QGroupBox(QStringLiteral("模拟本地服务器"), this);
    addressList_ = new QComboBox(group);
    addressList_->setObjectName(QStringLiteral("addressList"));
    portField_ = new QLineEdit(group);
    portField_->setObjectName(QStringLiteral("portField"));
    startButton_ = new QPushButton(TEXT_START_LISTENING, group);
    startButton_->setObjectName(QStringLiteral("startButton"));
    connect(startButton_, &QPushButton::clicked, this, &CSimulatorServerPage::OnStartStop);
    recordButton_ = new CRecordButton(
        dialogs_, [this](std::shared_ptr<CTrafficObserver> observer) { socket_->SetTrafficObserver(std::move(observer)); },
        group);

    auto* column = new QVBoxLayout(group);
    column->addWidget(new QLabel(QStringLiteral("本地服务器地址："), group));
    column->addWidget(addressList_);
    column->addWidget(new QLabel(QStringLiteral("本地端口号："), group));
    column->addWidget(portField_);
    column->addSpacing(8);
    column->addWidget(startButton_);
    column->addWidget(recordButton_);
    return group;
}

QWidget* CSimulatorServerPage::MakeDeviceGroup() {
    auto* group = new QGroupBox(QStringLiteral("连接设备地址"), this);
    deviceList_ = new QTreeWidget(group);
    deviceList_->setObjectName(QStringLiteral("deviceList"));
    deviceList_->setColumnCount(2);
    deviceList_->setHeaderLabels({QStringLiteral("设备ID"), QStringLiteral("设备IP地址")});
    deviceList_->setRootIsDecorated(false);
    deviceList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    deviceList_->header()->setStretchLastSection(false);
    deviceList_->setColumnWidth(0, 65);
    deviceList_->setColumnWidth(1, 200);
    deviceList_->setMinimumWidth(190);
    deviceList_->viewport()->installEventFilter(new CClickFilter(this, [this] { OnDeviceListClicked(); }));
    auto* column = new QVBoxLayout(group);
    column->addWidget(deviceList_);
    return group;
}

QWidget* CSimulatorServerPage::MakeHint() {
    auto* hint = new QLabel(QString(HINT_TEXT).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    hint->setPalette(palette);
    hint->setMaximumWidth(220);
    return hint;
}

QWidget* CSimulatorServerPage::MakeCommandGroup() {
    auto* group = new QGroupBox(QStringLiteral("下发请求命令"), this);
    deviceChoice_ = new QComboBox(group);
    deviceChoice_->setObjectName(QStringLiteral("deviceChoice"));
    deviceChoice_->setMinimumContentsLength(10);
    pushButton_ = new QPushButton(QStringLiteral("下发命令"), group);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    clearButton_ = new QPushButton(QStringLiteral("清空接收数据"), group);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    dataPath_ = new QLineEdit(group);
    dataPath_->setObjectName(QStringLiteral("dataPath"));
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    browse->setObjectName(QStringLiteral("browse"));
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
    logView_ = new CTextRowsView(group);
    logView_->setObjectName(QStringLiteral("logBox"));
    logView_->SetSource(&logRows_);
    auto* column = new QVBoxLayout(group);
    column->addWidget(logView_);
    return group;
}

void CSimulatorServerPage::FillLocalAddresses() {
    const std::optional<std::string> name = LocalHostName();
    hostName_ = name ? FromUtf8(*name) : TEXT_NO_HOST_NAME;
    if (!name) return;
    QStringList addresses;
    for (const std::string& address : ResolveIPv4Addresses(*name)) addresses << FromUtf8(address);
    addresses.sort();  // the list keeps its entries sorted as text
    addressList_->addItems(addresses);
    if (!addresses.isEmpty()) addressList_->setCurrentIndex(0);
}

void CSimulatorServerPage::WriteValues() { portField_->setText(QString::number(port_)); }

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
    if (serverEncoding_ != encoding_) MakeServer();
    if (socket_->Listen(port_) == 0) {
        dialogs_.ShowMessage(this, caption, TEXT_LISTEN_FAILED);
        return;
    }
    if (socket_->StartThread(*this) == 0) {
        dialogs_.ShowMessage(this, caption, TEXT_THREAD_FAILED);
        socket_->Stop();
        socket_->ClearListening();
        return;
    }
    listening_ = true;
    WriteValues();  // the field shows the port as taken: 0 for an empty field
    startButton_->setText(TEXT_STOP_LISTENING);
    addressList_->setEnabled(false);
    portField_->setEnabled(false);
}

void CSimulatorServerPage::Stop() {
    socket_->Stop();
    socket_->ClearListening();
    recordButton_->StopRecording();  // the listening it recorded is over
    listening_ = false;
    startButton_->setText(TEXT_START_LISTENING);
    server_->ClearDevices();
    ShowServerState();
    addressList_->setEnabled(true);
    portField_->setEnabled(true);
    if (encoding_ != serverEncoding_) MakeServer();
}

void CSimulatorServerPage::OnClientEvent(const ClientEvent& event) {
    server_->OnClientEvent(event);
    ShowServerState();
}

void CSimulatorServerPage::OnClientData(const ClientEvent& event, int count) {
    server_->OnClientData(event, count);
    ShowServerState();
}

void CSimulatorServerPage::OnIdleTick() {
    server_->CheckIdleDevices();
    ShowServerState();
}

void CSimulatorServerPage::OnDeviceListClicked() {
    // The row last clicked counts, whatever else is highlighted.
    const QModelIndex mark = deviceList_->currentIndex();
    server_->Table().SelectRow(mark.isValid() ? mark.row() : NO_ROW);
    ShowServerState();
}

void CSimulatorServerPage::OnDeviceChosen(int index) {
    server_->Table().SelectRow(index);
    ShowServerState();
}

void CSimulatorServerPage::OnPushCommand() {
    const std::string refusal = server_->PushCommand(server_->Table().SelectedRow(), ToUtf8(dataPath_->text()));
    ShowServerState();
    if (!refusal.empty()) dialogs_.ShowMessage(this, QStringLiteral("提示"), FromUtf8(refusal));
}

void CSimulatorServerPage::OnClearLog() {
    server_->Log().ClearLog();
    ShowServerState();
    WriteValues();
}

void CSimulatorServerPage::OnBrowse() {
    ReadIntegerBox(*portField_, 1, MAX_TCP_PORT, port_, dialogs_, this);  // reported, and the browse goes on
    const QString path = dialogs_.ChooseOpenFile(this);
    if (!path.isEmpty()) dataPath_->setText(QDir::toNativeSeparators(path));
    WriteValues();
}

void CSimulatorServerPage::ShowServerState() {
    ShowLog();
    ShowDevices();
}

void CSimulatorServerPage::ShowLog() {
    const CServerLog& log = server_->Log();
    const uint64_t changes = log.Revision() - logRevision_;
    logRevision_ = log.Revision();
    if (changes == 0) return;
    // Each entry and each clearing counts one change: when all the changes
    // were entries, they are the newest ones and only they need indexing.
    if (log.EntryCount() == logRows_.EntryCount() + changes) {
        const CEntryRows::Added added = logRows_.TakeNewEntries(log.EntryCount());
        logView_->SourcePrepended(added.rows, added.bytes);
        return;
    }
    logRows_.Clear();
    logRows_.TakeNewEntries(log.EntryCount());
    logView_->SourceReset();
}

void CSimulatorServerPage::ShowDevices() {
    const CDeviceTable& table = server_->Table();
    if (table.Revision() == tableRevision_) return;
    tableRevision_ = table.Revision();

    const int rows = static_cast<int>(table.RowCount());
    while (deviceList_->topLevelItemCount() > rows) delete deviceList_->takeTopLevelItem(rows);
    while (deviceChoice_->count() > rows) deviceChoice_->removeItem(rows);
    for (int row = 0; row < rows; ++row) {
        const DeviceRow& device = table.Row(static_cast<size_t>(row));
        const QString id = FromUtf8(device.deviceId);
        const QString address = FromUtf8(device.addressText);
        QTreeWidgetItem* item = deviceList_->topLevelItem(row);
        if (!item) item = new QTreeWidgetItem(deviceList_);
        if (item->text(0) != id) item->setText(0, id);
        if (item->text(1) != address) item->setText(1, address);
        if (row >= deviceChoice_->count())
            deviceChoice_->addItem(id);
        else if (deviceChoice_->itemText(row) != id)
            deviceChoice_->setItemText(row, id);
    }
    deviceChoice_->setCurrentIndex(table.CurrentChoice());
    if (table.SelectedRow() == NO_ROW) {
        deviceList_->selectionModel()->clearCurrentIndex();
    } else {
        QTreeWidgetItem* selected = deviceList_->topLevelItem(table.SelectedRow());
        if (deviceList_->currentItem() != selected) deviceList_->setCurrentItem(selected);
    }
}

}  // namespace jrv
