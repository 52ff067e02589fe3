// The translator page ("翻译器"): the hexadecimal text of any packet on the
// left, its annotated listing on the right, analysed again at every change.
// The listing is a view of its structured lines: a line selected marks its
// bytes in the hex text, the caret on a byte selects its line, the first fault
// line and its bytes are marked, and a text that cannot be read marks its
// first character at fault.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "analyser/listing_line.h"
#include "codec/wire_text.h"
#include "ui/hex_positions.h"
#include "ui/text_rows.h"

class QLabel;

namespace jrv {

class CDialogs;
class CFindBar;
class CLongTextEdit;
class CTextRowsView;

inline constexpr char TEXT_BAD_HEX[] = "十六进制字符串不符合规则!";

class CTranslatorPage : public QWidget {
    Q_OBJECT

public:
    explicit CTranslatorPage(QWidget* parent = nullptr);
    explicit CTranslatorPage(CDialogs& dialogs, QWidget* parent = nullptr);

    // Strings in packets are read in this encoding; the listing follows at once.
    void SetWireEncoding(WireEncoding encoding);

    const std::string& AnalysisText() const { return analysis_.Text(); }
    // The listing line selected (by the user in the listing, or by the caret in the hex text); -1 for none.
    int SelectedLine() const { return selectedLine_; }
    // The first line that reports a fault; -1 for none.
    int FaultLine() const { return faultLine_; }
    size_t LineCount() const { return lines_.size(); }
    // The listing text of line `index` starts at this offset.
    int64_t LineStart(int index) const { return lineStarts_[static_cast<size_t>(index)]; }
    // Puts a packet's hex text in as if the user had pasted it over everything.
    void OpenPacket(const QString& hexText);
    bool SaveAnalysis(const QString& path) const;

private:
    void OnHexTextChanged();
    void OnListingCaret(int64_t offset);
    void OnHexCaret(int64_t offset);
    void SelectLine(int index, bool scrollListing, bool scrollHex);
    const HexPositions& Positions();
    void ShowMarks();
    void OnSave();

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    std::vector<uint8_t> packetBytes_;
    std::vector<ListingLine> lines_;
    std::vector<int64_t> lineStarts_;  // and the listing's size at the end
    std::optional<HexPositions> positions_;  // read when first needed for the current text
    CWrappedText analysis_{false};
    int selectedLine_ = -1;
    int faultLine_ = -1;
    int64_t hexFault_ = -1;  // the first character at fault of a text that cannot be read
    CLongTextEdit* hexBox_;
    CTextRowsView* analysisView_;
    QLabel* faultNote_ = nullptr;
    CFindBar* findBar_ = nullptr;
    bool analysed_ = false;  // the listing stays empty until the first change
};

}  // namespace jrv
