// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The translator page ("翻译器"): the hexadecimal text of any packet on the
// left, its annotated listing on the right, analysed again at every change.
// 打开抓包文件… lists the JRV packets of a capture above them; choosing one
// shows it there. The capture is read on a worker thread, the list filling
// as it goes, so a large file never holds up the window.
// The listing is a view of its structured lines: a line selected marks its
// bytes in the hex text, the caret on a byte selects its line, the first fault
// line and its bytes are marked, and a text that cannot be read marks its
// first character at fault.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "analyser/listing_line.h"
#include "codec/wire_text.h"
#include "ui/hex_positions.h"
#include "ui/listing_rows.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace jrv {

class CCapturePacketModel;
class CDialogs;
class CFindBar;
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

    // The whole listing text, built for the asking (the page itself never holds it whole).
    std::string AnalysisText() const { return listing_.TextBetween(0, listing_.TextSize()); }
    // The listing line selected (by the user in the listing, or by the caret in the hex text); -1 for none.
    int SelectedLine() const { return selectedLine_; }
    // The first line that reports a fault; -1 for none.
    int FaultLine() const { return faultLine_; }
    size_t LineCount() const { return lines_.size(); }
    // The listing text of line `index` starts at this offset.
    int64_t LineStart(int index) const { return listing_.LineStart(static_cast<size_t>(index)); }
    // Puts a packet's hex text in as if the user had pasted it over everything.
    void OpenPacket(const QString& hexText);
    bool SaveAnalysis(const QString& path) const;

    // Lists the capture's packets (what 打开抓包文件… does with the chosen file).
    void OpenCapture(const QString& path);
    bool IsReadingCapture() const { return reading_; }
    const CCapturePacketModel& CapturePackets() const { return *captureModel_; }

private:
    QWidget* MakeCaptureBar();
    void OnHexTextChanged();
    void OnListingCaret(int64_t offset);
    void OnHexCaret(int64_t offset);
    void SelectLine(int index, bool scrollListing, bool scrollHex);
    const HexPositions& Positions();
    void ShowMarks();
    void OnSave();
    void OnOpenCapture();
    void OnCaptureRowChosen();
    void StopReading();
    void ShowCaptureSummary(const QString& ending);

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    std::vector<uint8_t> packetBytes_;
    std::vector<ListingLine> lines_;
    std::optional<HexPositions> positions_;  // read when first needed for the current text
    CListingRows listing_;
    int selectedLine_ = -1;
    int faultLine_ = -1;
    int64_t hexFault_ = -1;  // the first character at fault of a text that cannot be read
    CLongTextEdit* hexBox_;
    CTextRowsView* analysisView_;
    QLabel* faultNote_ = nullptr;
    QLabel* faultIcon_ = nullptr;
    CFindBar* findBar_ = nullptr;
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
