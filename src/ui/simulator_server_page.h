// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server page ("模拟服务器"): the simulated device cloud, its start and
// stop, the connected devices, the command push and the server log.
//
// The server runs on its network threads, as `jrvbench serve` does; the page
// never makes a device wait. It takes finished log entries and the device
// table's changes in batches on a short timer, and posts the idle check and
// the command push to the network threads.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "server/device_stats.h"
#include "server/device_table.h"
#include "ui/log_entry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTimer;
class QTreeView;

namespace jrv {

class CDeviceListModel;
class CDialogs;
class CLogPanel;
class CRecordButton;
class CScenarioPanel;
class CSimulatedServer;
class CTCPSocket;

inline const QString TEXT_START_LISTENING = QStringLiteral("开始监听");
inline const QString TEXT_STOP_LISTENING = QStringLiteral("停止监听");
inline const QString TEXT_BAD_PORT = QStringLiteral("端口号错误，请重新输入");
inline const QString TEXT_LISTEN_FAILED = QStringLiteral("创建服务器失败");
inline const QString TEXT_THREAD_FAILED = QStringLiteral("启动服务器失败");
inline const QString TEXT_NO_HOST_NAME = QStringLiteral("无法获取本地名称");
// The address list's first entry: listening on every local address.
inline const QString TEXT_ALL_ADDRESSES = QStringLiteral("所有地址 (0.0.0.0)");

// How often the views take what the server did meanwhile.
constexpr int VIEW_BATCH_PERIOD_MS = 100;
// How often the device figures (packets, last packet, idle) are gathered.
constexpr int DEVICE_FIGURES_PERIOD_MS = 1000;

class CSimulatorServerPage : public QWidget {
    Q_OBJECT

public:
    explicit CSimulatorServerPage(CDialogs& dialogs, QWidget* parent = nullptr);
    // Ends the network threads and every connection without a stop.
    ~CSimulatorServerPage() override;

    // Strings in packets are read and written in this encoding from now on,
    // listening or not; devices keep the IDs they were accepted with.
    void SetWireEncoding(WireEncoding encoding);

    bool IsListening() const { return listening_; }
    // The port the listening socket is bound to (the system's choice for 0); -1 when none.
    int ListeningPort() const;
    const QString& HostName() const { return hostName_; }
    bool IsRecording() const;
    CLogPanel& LogPanel() const { return *logPanel_; }
    // The device that the list and the choice show as picked: its address text, empty for none.
    const std::string& SelectedAddress() const { return selectedAddress_; }

    // Takes at once what the timer would take at its next tick.
    void TakeServerBatches();

signals:
    void PacketOpened(const QString& hexText);

private:
    QWidget* MakeServerGroup();
    QWidget* MakeDeviceGroup();
    QWidget* MakeHint();
    QWidget* MakeCommandGroup();
    QWidget* MakeLogGroup();
    void FillLocalAddresses();

    void OnStartStop();
    void Start();
    void Stop();
    void OnListCurrentChanged();
    void OnDeviceChosen(int index);
    void OnPushCommand();
    void OnClearLog();
    void OnBrowse();
    void OnIdleTick();
    void OnFiguresTick();

    void ShowDevices();
    void ShowSelection();
    void WriteValues();

    CDialogs& dialogs_;
    std::unique_ptr<CTCPSocket> socket_;
    std::unique_ptr<CSimulatedServer> server_;
    bool listening_ = false;
    int port_ = JRV_DEFAULT_PORT;
    QString hostName_;

    // Filled on the network threads, taken on the page's.
    struct Inbox {
        std::mutex lock;
        std::vector<LogEntry> entries;
        std::vector<DeviceStats> figures;
        bool figuresCame = false;
    };
    std::shared_ptr<Inbox> inbox_;
    uint64_t tableRevision_ = UINT64_MAX;
    std::vector<DeviceRow> rows_;   // the server's table as last taken
    std::string selectedAddress_;   // the user's pick (or the first device while nothing was picked)
    bool showing_ = false;          // the page itself moves the list and the choice

    QComboBox* addressList_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QLabel* listenLine_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QTreeView* deviceList_ = nullptr;
    CDeviceListModel* deviceModel_ = nullptr;
    QSortFilterProxyModel* deviceFilter_ = nullptr;
    QComboBox* deviceChoice_ = nullptr;
    QPushButton* pushButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLineEdit* dataPath_ = nullptr;
    CLogPanel* logPanel_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QTimer* batchTimer_ = nullptr;
    QTimer* figuresTimer_ = nullptr;
    CScenarioPanel* scenarioPanel_ = nullptr;
    CRecordButton* recordButton_ = nullptr;
};

}  // namespace jrv
