// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger page ("调试器"): the user plays a device, composes a message in
// one of six editor panels, encodes it into hexadecimal text and sends it to a
// cloud server; two logs show what went out and what came back.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "client/log_time.h"
#include "codec/message_catalogue.h"
#include "codec/shared_bytes.h"
#include "codec/wire_text.h"
#include "ui/log_entry.h"
#include "ui/message_set_panel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace jrv {

class CClientLink;
class CCloudClient;
class CConnectReqApiView;
class CConnectReqAuthInfoView;
class CDialogs;
class CFitSplitter;
class CLogPanel;
class CLongTextEdit;
class CPinView;
class CPushDataView;
class CRecordButton;
class CTrafficWatch;
class CTransBinDataView;
class CTransJsonDataView;
struct EncodeFields;
struct SentPacket;

inline constexpr char DEFAULT_PAGE_HOST[] = "localhost";
inline constexpr int MAX_PAGE_PORT = 999999;

class CJrvBenchDlg : public QWidget, public IMessageSetPage {
    Q_OBJECT

public:
    explicit CJrvBenchDlg(CDialogs& dialogs, QWidget* parent = nullptr);
    // Closes the connection, giving up a send still under way.
    ~CJrvBenchDlg() override;

    void SetWireEncoding(WireEncoding encoding) { encoding_ = encoding; }

    const CLogPanel& SentLog() const { return *sentPanel_; }
    const CLogPanel& ReceivedLog() const { return *receivedPanel_; }
    bool IsRecording() const;

    // The message set's side of the page (jrvbench_dlg_msgset.cpp).
    bool ReadCurrentMessage(StoredMessage& message) override;
    void ShowStoredMessage(const StoredMessage& message) override;
    void ReadServer(MessageSet& set) override;
    void ShowServer(const MessageSet& set) override;
    bool PrepareServer() override;
    WireEncoding CurrentEncoding() const override { return encoding_; }
    void RunChanged(bool running) override;

signals:
    // An opened message set asks for its wire encoding, which the window chooses for every page.
    void WireEncodingRequested(WireEncoding encoding);
    // A packet of a log, double-clicked, to be opened in the translator.
    void PacketOpened(const QString& hexText);

private:
    QWidget* MakeServerGroup();
    QWidget* MakeMessageGroup();
    QWidget* MakeHexPane();
    QWidget* MakeLogPane();
    QWidget* MakeButtonColumn();
    void MakeClient();

    void OnTypeChosen(int index);
    void OnSubtypeChosen(int index);
    void OnHexChanged();
    void OnEncode();
    void OnSend();
    void OnPacketSent(const SentPacket& sent, const LogTime& time);
    void OnSendFinished();
    void OnClear();
    void OnDisconnect();
    void OnStatus(const QString& status, const LogTime& time);

    void FillSubtypes(int typeIndex);
    void ShowPanel(QWidget* panel);
    // The message group asks for the height of its choices and panel as they are now.
    void FitMessageGroup();
    void EmptyHexText();
    EncodeFields ReadPanelFields() const;
    // Port, host and hex text from their boxes; false when the port box failed
    // its check. A failed check is reported once per change of the port box,
    // and always for a send; it never moves the focus or changes a box.
    bool ReadFields(bool forSend = false);
    // Every box from its field; a box holding the same text already is left alone.
    void ShowFields();
    void SetSendControlsEnabled(bool enabled);
    // A packet's entry (or, without bytes, a status line), for the device the page connected as.
    void AddTrafficEntry(CLogPanel& log, const LogTime& time, std::string_view text, SharedBytes packet = {},
                         CaptureDirection direction = CaptureDirection::FROM_DEVICE);

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;

    // Page fields.
    std::string host_ = DEFAULT_PAGE_HOST;
    int port_ = JRV_DEFAULT_PORT;
    std::string hexText_;
    SharedBytes packetBytes_;  // converted from hexText_ at its change, handed to the client as they are
    int typeIndex_ = 0;
    int subtypeIndex_ = 0;

    std::string receivedTexts_;  // the texts of one receive, reused
    std::string deviceId_;       // of the last connect request sent, as shown
    bool portGood_ = true;       // the port box passed its last check
    bool portReported_ = false;  // its failure was told since the box last changed
    bool sendAllowed_ = false;   // the send button's state by the hex box, a send aside
    bool connecting_ = false;    // a send's connect attempt is under way

    QLineEdit* hostBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QComboBox* typeList_ = nullptr;
    QLabel* subtypeLabel_ = nullptr;
    QComboBox* subtypeList_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    CFitSplitter* split_ = nullptr;   // the message group, the hex box and the logs
    QWidget* messageGroup_ = nullptr;
    CPinView* pinView_ = nullptr;
    CConnectReqApiView* connectApiView_ = nullptr;
    CConnectReqAuthInfoView* connectAuthView_ = nullptr;
    CPushDataView* pushDataView_ = nullptr;
    CTransBinDataView* binDataView_ = nullptr;
    CTransJsonDataView* jsonDataView_ = nullptr;
    CLongTextEdit* hexBox_ = nullptr;
    CLogPanel* sentPanel_ = nullptr;
    CLogPanel* receivedPanel_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QPushButton* encodeButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    CRecordButton* recordButton_ = nullptr;

    // The watch outlives the client that feeds it.
    std::unique_ptr<CTrafficWatch> watch_;
    std::unique_ptr<CCloudClient> client_;
    std::unique_ptr<CClientLink> link_;
    CMessageSetPanel* setPanel_ = nullptr;
    bool setRunning_ = false;
    bool sending_ = false;  // the page's send is under way on the client's thread
};

}  // namespace jrv
