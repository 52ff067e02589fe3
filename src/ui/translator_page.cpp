#include "ui/translator_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "analyser/packet_analyser.h"
#include "codec/hex_text.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/long_text_edit.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

const QColor LINKED_COLOUR(255, 236, 140);  // a selected line and its bytes
const QColor FAULT_COLOUR(255, 196, 196);   // the first fault line and its bytes
const QColor BAD_CHARACTER_COLOUR(230, 60, 60);

// Line and column (both from 1, the column in characters) of a text offset.
QString PlaceOf(std::string_view text, int64_t offset) {
    const std::string_view before = text.substr(0, static_cast<size_t>(offset));
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const int line = static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1;
    const int column = static_cast<int>(FromUtf8(before.substr(lineStart)).size()) + 1;
    return QStringLiteral("第 %1 行第 %2 列").arg(line).arg(column);
}

}  // namespace

CTranslatorPage::CTranslatorPage(QWidget* parent) : CTranslatorPage(CDialogs::Standard(), parent) {}

CTranslatorPage::CTranslatorPage(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), hexBox_(new CLongTextEdit(this)), analysisView_(new CTextRowsView(this)) {
    setObjectName(QStringLiteral("CTranslatorPage"));
    hexBox_->setObjectName(QStringLiteral("hexBox"));
    analysisView_->setObjectName(QStringLiteral("analysisBox"));
    analysisView_->SetSource(&analysis_);
    connect(hexBox_, &CLongTextEdit::TextEdited, this, &CTranslatorPage::OnHexTextChanged);
    connect(hexBox_, &CTextRowsView::CaretMoved, this, &CTranslatorPage::OnHexCaret);
    connect(analysisView_, &CTextRowsView::CaretMoved, this, &CTranslatorPage::OnListingCaret);

    faultNote_ = new QLabel(this);
    faultNote_->setObjectName(QStringLiteral("faultNote"));
    faultNote_->setWordWrap(true);
    faultNote_->hide();
    auto* faultIcon = new QLabel(this);
    faultIcon->setObjectName(QStringLiteral("faultIcon"));
    faultIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    faultIcon->hide();
    auto* save = new QPushButton(QStringLiteral("保存分析…"), this);
    save->setObjectName(QStringLiteral("saveAnalysis"));
    save->setAutoDefault(true);
    connect(save, &QPushButton::clicked, this, &CTranslatorPage::OnSave);
    findBar_ = new CFindBar(*analysisView_, *this, this);

    auto* hexColumn = new QVBoxLayout;
    hexColumn->addWidget(new QLabel(QStringLiteral("十六进制编码"), this));
    hexColumn->addWidget(hexBox_, 1);
    auto* analysisHead = new QHBoxLayout;
    analysisHead->addWidget(new QLabel(QStringLiteral("消息编码分析"), this));
    analysisHead->addStretch(1);
    analysisHead->addWidget(findBar_, 2);
    analysisHead->addWidget(save);
    auto* faultRow = new QHBoxLayout;
    faultRow->addWidget(faultIcon);
    faultRow->addWidget(faultNote_, 1);
    auto* analysisColumn = new QVBoxLayout;
    analysisColumn->addLayout(analysisHead);
    analysisColumn->addLayout(faultRow);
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

void CTranslatorPage::OpenPacket(const QString& hexText) {
    hexBox_->SetText(ToUtf8(hexText));
    OnHexTextChanged();
}

void CTranslatorPage::OnHexTextChanged() {
    analysed_ = true;
    positions_.reset();
    selectedLine_ = -1;
    faultLine_ = -1;
    hexFault_ = -1;
    lines_.clear();
    lineStarts_.clear();
    std::string listing;
    if (HexTextToBytes(hexBox_->Text(), packetBytes_)) {
        AnalysePacketLines(packetBytes_, lines_, encoding_);
        // The same text as the listing renders whole, one line at a time, so each line's place is known.
        lineStarts_.reserve(lines_.size() + 1);
        for (const ListingLine& line : lines_) {
            lineStarts_.push_back(static_cast<int64_t>(listing.size()));
            AppendListingLine(packetBytes_, line, listing);
        }
        lineStarts_.push_back(static_cast<int64_t>(listing.size()));
        const auto fault = std::find_if(lines_.begin(), lines_.end(), [](const ListingLine& line) { return line.IsError(); });
        if (fault != lines_.end()) faultLine_ = static_cast<int>(fault - lines_.begin());
    } else {
        listing = TEXT_BAD_HEX;
        hexFault_ = FirstHexFault(hexBox_->Text());
    }
    analysis_.SetText(std::move(listing));
    analysisView_->SourceReset();

    QLabel* icon = findChild<QLabel*>(QStringLiteral("faultIcon"));
    if (faultLine_ >= 0) {
        faultNote_->setText(QStringLiteral("第 %1 行出错 - %2")
                                .arg(faultLine_ + 1)
                                .arg(FromUtf8(LineErrorText(packetBytes_, lines_[static_cast<size_t>(faultLine_)]))));
    } else if (hexFault_ >= 0) {
        const std::string& text = hexBox_->Text();
        const size_t at = static_cast<size_t>(hexFault_);
        const QString character = FromUtf8(std::string_view(text).substr(at, std::min<size_t>(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at)));
        const bool digit = character.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(character);
        faultNote_->setText(PlaceOf(text, hexFault_) + (digit ? QStringLiteral("：数字“%1”没有配对（十六进制数字个数为奇数）")
                                                             : QStringLiteral("：“%1”不是十六进制数字"))
                                                            .arg(character));
    }
    faultNote_->setVisible(faultLine_ >= 0 || hexFault_ >= 0);
    icon->setVisible(faultNote_->isVisibleTo(this));
    ShowMarks();
}

const HexPositions& CTranslatorPage::Positions() {
    if (!positions_) positions_ = ReadHexPositions(hexBox_->Text());
    return *positions_;
}

void CTranslatorPage::OnListingCaret(int64_t offset) {
    if (lines_.empty()) return;
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end() - 1, offset);
    SelectLine(static_cast<int>(after - lineStarts_.begin()) - 1, false, true);
}

void CTranslatorPage::OnHexCaret(int64_t offset) {
    if (lines_.empty()) return;
    const int64_t byte = ByteAtCharacter(Positions(), offset);
    if (byte < 0) return;
    // The first line whose bytes hold it; a line of no bytes at that place otherwise.
    int found = -1;
    for (size_t i = 0; i < lines_.size() && found < 0; ++i) {
        const ListingLine& line = lines_[i];
        if (line.kind != LineKind::LEFTOVER && line.first <= byte && byte < line.end) found = static_cast<int>(i);
    }
    for (size_t i = 0; i < lines_.size() && found < 0; ++i) {
        if (lines_[i].first <= byte && byte < std::max(lines_[i].end, lines_[i].first + 1)) found = static_cast<int>(i);
    }
    if (found >= 0) SelectLine(found, true, false);
}

void CTranslatorPage::SelectLine(int index, bool scrollListing, bool scrollHex) {
    selectedLine_ = index;
    ShowMarks();
    if (index < 0) return;
    if (scrollListing) analysisView_->ScrollToOffset(lineStarts_[static_cast<size_t>(index)]);
    const ListingLine& line = lines_[static_cast<size_t>(index)];
    const TextRange bytes = CharactersOfBytes(Positions(), line.first, line.end);
    if (scrollHex && bytes.from < bytes.to) {
        hexBox_->ScrollToOffset(bytes.to);
        hexBox_->ScrollToOffset(bytes.from);
    }
}

void CTranslatorPage::ShowMarks() {
    std::vector<TextMark> listing;
    std::vector<TextMark> hex;
    auto mark = [&](int index, const QColor& colour) {
        if (index < 0) return;
        const auto at = static_cast<size_t>(index);
        listing.push_back({lineStarts_[at], lineStarts_[at + 1], colour});
        const TextRange bytes = CharactersOfBytes(Positions(), lines_[at].first, lines_[at].end);
        if (bytes.from < bytes.to) hex.push_back({bytes.from, bytes.to, colour});
    };
    mark(faultLine_, FAULT_COLOUR);
    mark(selectedLine_, LINKED_COLOUR);
    if (hexFault_ >= 0) {
        const std::string& text = hexBox_->Text();
        const int length = SequenceLength(static_cast<unsigned char>(text[static_cast<size_t>(hexFault_)]));
        hex.push_back({hexFault_, hexFault_ + length, BAD_CHARACTER_COLOUR});
        hexBox_->ScrollToOffset(hexFault_);
    }
    analysisView_->SetMarks(std::move(listing));
    hexBox_->SetMarks(std::move(hex));
}

bool CTranslatorPage::SaveAnalysis(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string& text = analysis_.Text();
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

void CTranslatorPage::OnSave() {
    const QString path = dialogs_.ChooseSaveFile(this, QStringLiteral("保存分析"), QStringLiteral("文本 (*.txt)"));
    if (path.isEmpty()) return;
    if (!SaveAnalysis(path)) dialogs_.ShowMessage(this, QStringLiteral("提示"), QStringLiteral("无法写入文件：") + path);
}

}  // namespace jrv
