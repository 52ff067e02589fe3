// The server page ("模拟服务器"): the simulated device cloud, its start and
// stop, the connected devices, the command push and the server log.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "server/socket_types.h"
#include "ui/text_rows.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace jrv {

class CDialogs;
class CRecordButton;
class CSimulatedServer;
class CTCPSocket;
class CTextRowsView;

inline const QString TEXT_START_LISTENING = QStringLiteral("开始监听");
inline const QString TEXT_STOP_LISTENING = QStringLiteral("停止监听");
inline const QString TEXT_BAD_PORT = QStringLiteral("端口号错误，请重新输入");
inline const QString TEXT_LISTEN_FAILED = QStringLiteral("创建服务器失败");
inline const QString TEXT_THREAD_FAILED = QStringLiteral("启动服务器失败");
inline const QString TEXT_NO_HOST_NAME = QStringLiteral("无法获取本地名称");

class CSimulatorServerPage : public QWidget, private CClientEventHandler {
    Q_OBJECT

public:
    explicit CSimulatorServerPage(CDialogs& dialogs, QWidget* parent = nullptr);
    // Ends the network thread and every connection without a stop.
    ~CSimulatorServerPage() override;

    // Strings in packets are read and written in this encoding; a change made
    // while listening takes effect at the next start.
    void SetWireEncoding(WireEncoding encoding);

    bool IsListening() const { return listening_; }
    // The port the listening socket is bound to (the system's choice for 0); -1 when none.
    int ListeningPort() const;
    const CSimulatedServer& Server() const { return *server_; }
    const QString& HostName() const { return hostName_; }
    bool IsRecording() const;

private:
    // The socket's notifications, run on this page's thread while the network thread waits.
    void OnClientEvent(const ClientEvent& event) override;
    void OnClientData(const ClientEvent& event, int count) override;

    QWidget* MakeServerGroup();
    QWidget* MakeDeviceGroup();
    QWidget* MakeHint();
    QWidget* MakeCommandGroup();
    QWidget* MakeLogGroup();
    void FillLocalAddresses();

    void OnStartStop();
    void Start();
    void Stop();
    void OnDeviceListClicked();
    void OnDeviceChosen(int index);
    void OnPushCommand();
    void OnClearLog();
    void OnBrowse();
    void OnIdleTick();

    // The server may have logged, added or removed devices: the views follow.
    void ShowServerState();
    void ShowLog();
    void ShowDevices();
    void WriteValues();
    void MakeServer();

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    WireEncoding serverEncoding_ = DEFAULT_WIRE_ENCODING;
    std::unique_ptr<CTCPSocket> socket_;
    std::unique_ptr<CSimulatedServer> server_;
    bool listening_ = false;
    int port_ = JRV_DEFAULT_PORT;
    QString hostName_;

    CEntryRows logRows_;
    uint64_t logRevision_ = 0;
    uint64_t tableRevision_ = UINT64_MAX;

    QComboBox* addressList_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QTreeWidget* deviceList_ = nullptr;
    QComboBox* deviceChoice_ = nullptr;
    QPushButton* pushButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLineEdit* dataPath_ = nullptr;
    CTextRowsView* logView_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    CRecordButton* recordButton_ = nullptr;
};

}  // namespace jrv
