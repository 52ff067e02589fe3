// The translator page ("翻译器"): the hexadecimal text of any packet on the
// left, its annotated listing on the right, analysed again at every change.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "codec/wire_text.h"
#include "ui/text_rows.h"

namespace jrv {

class CLongTextEdit;
class CTextRowsView;

class CTranslatorPage : public QWidget {
    Q_OBJECT

public:
    explicit CTranslatorPage(QWidget* parent = nullptr);

    // Strings in packets are read in this encoding; the listing follows at once.
    void SetWireEncoding(WireEncoding encoding);

    const std::string& AnalysisText() const { return analysis_.Text(); }

private:
    void OnHexTextChanged();

    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    std::vector<uint8_t> packetBytes_;
    CWrappedText analysis_{false};
    CLongTextEdit* hexBox_;
    CTextRowsView* analysisView_;
    bool analysed_ = false;  // the listing stays empty until the first change
};

}  // namespace jrv
