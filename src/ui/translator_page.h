// The translator page ("翻译器"): the hexadecimal text of any packet on the
// left, its annotated listing on the right, analysed again at every change.
// 打开抓包文件… lists the JRV packets of a capture above them; choosing one
// shows it there. The capture is read on a worker thread, the list filling
// as it goes, so a large file never holds up the window.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "codec/wire_text.h"
#include "ui/text_rows.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace jrv {

class CCapturePacketModel;
class CDialogs;
class CLongTextEdit;
class CTextRowsView;

class CTranslatorPage : public QWidget {
    Q_OBJECT

public:
    explicit CTranslatorPage(CDialogs& dialogs, QWidget* parent = nullptr);
    // Stops a capture still being read.
    ~CTranslatorPage() override;

    // Strings in packets are read in this encoding; the listing follows at once.
    void SetWireEncoding(WireEncoding encoding);

    const std::string& AnalysisText() const { return analysis_.Text(); }

    // Lists the capture's packets (what 打开抓包文件… does with the chosen file).
    void OpenCapture(const QString& path);
    bool IsReadingCapture() const { return reading_; }
    const CCapturePacketModel& CapturePackets() const { return *captureModel_; }

private:
    QWidget* MakeCaptureBar();
    void OnHexTextChanged();
    void OnOpenCapture();
    void OnCaptureRowChosen();
    void StopReading();
    void ShowCaptureSummary(const QString& ending);

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    std::vector<uint8_t> packetBytes_;
    CWrappedText analysis_{false};
    CLongTextEdit* hexBox_;
    CTextRowsView* analysisView_;
    bool analysed_ = false;  // the listing stays empty until the first change

    CCapturePacketModel* captureModel_;
    QTableView* captureList_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QSpinBox* portBox_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    bool reading_ = false;
    uint64_t readingNumber_ = 0;  // tells the batches of an older reading apart
};

}  // namespace jrv
