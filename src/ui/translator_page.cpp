#include "ui/translator_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analyser/packet_analyser.h"
#include "codec/hex_text.h"
#include "ui/long_text_edit.h"
#include "ui/text_rows_view.h"

namespace jrv {

CTranslatorPage::CTranslatorPage(QWidget* parent)
    : QWidget(parent), hexBox_(new CLongTextEdit(this)), analysisView_(new CTextRowsView(this)) {
    setObjectName(QStringLiteral("CTranslatorPage"));
    hexBox_->setObjectName(QStringLiteral("hexBox"));
    analysisView_->setObjectName(QStringLiteral("analysisBox"));
    analysisView_->SetSource(&analysis_);
    connect(hexBox_, &CLongTextEdit::TextEdited, this, &CTranslatorPage::OnHexTextChanged);

    auto* hexColumn = new QVBoxLayout;
    hexColumn->addWidget(new QLabel(QStringLiteral("十六进制编码"), this));
    hexColumn->addWidget(hexBox_, 1);
    auto* analysisColumn = new QVBoxLayout;
    analysisColumn->addWidget(new QLabel(QStringLiteral("消息编码分析"), this));
    analysisColumn->addWidget(analysisView_, 1);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 8, 4, 4);
    page->addLayout(hexColumn, 1);
    page->addSpacing(12);
    page->addLayout(analysisColumn, 1);
}

void CTranslatorPage::SetWireEncoding(WireEncoding encoding) {
    if (encoding == encoding_) return;
    encoding_ = encoding;
    if (analysed_) OnHexTextChanged();
}

void CTranslatorPage::OnHexTextChanged() {
    analysed_ = true;
    std::string listing;
    if (HexTextToBytes(hexBox_->Text(), packetBytes_))
        AnalysePacket(packetBytes_, listing, encoding_);
    else
        listing = HEX_TEXT_REFUSAL;
    analysis_.SetText(std::move(listing));
    analysisView_->SourceReset();
}

}  // namespace jrv
