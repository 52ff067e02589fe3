// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/translator_page.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "analyser/packet_analyser.h"
#include "capture/capture_listing.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "ui/capture_packet_model.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/long_text_edit.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

// Each column as wide as its widest value, known before any row comes: the time
// to the microsecond, every message type whole. The first fault takes what is
// left, and scrolls beside the rest when it is long.
void SizeCaptureColumns(QTableView& list) {
    const QFontMetrics metrics = list.fontMetrics();
    QString widestType;
    for (const MessageTypeInfo& type : MESSAGE_TYPES)
        if (metrics.horizontalAdvance(FromUtf8(type.label)) > metrics.horizontalAdvance(widestType))
            widestType = FromUtf8(type.label);
    // One sample for each column before FIRST_FAULT, in column order. The loop below indexes this
    // array by column, so a new column in front of FIRST_FAULT needs its sample here.
    const QString samples[] = {QStringLiteral("0000-00-00 00:00:00.000000"), QStringLiteral("00000"),
                               QStringLiteral("设备→云"), widestType, QStringLiteral("0000000")};
    QHeaderView& header = *list.horizontalHeader();
    const int padding = 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 12;
    for (int column = 0; column < CCapturePacketModel::FIRST_FAULT; ++column) {
        const int title = header.sectionSizeHint(column);
        list.setColumnWidth(column, std::max(title, metrics.horizontalAdvance(samples[column]) + padding));
    }
    header.setStretchLastSection(true);
}

const QColor LINKED_COLOUR(255, 236, 140);  // a selected line and its bytes
const QColor FAULT_COLOUR(255, 196, 196);   // the first fault line and its bytes
const QColor BAD_CHARACTER_COLOUR(230, 60, 60);

// Line and column (both from 1, the column in characters) of a text offset.
QString PlaceOf(std::string_view text, int64_t offset) {
    const std::string_view before = text.substr(0, static_cast<size_t>(offset));
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const int line = static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1;
    // Converted before counting, so that a Chinese character of three bytes moves the column by
    // one and not by three.
    const int column = static_cast<int>(FromUtf8(before.substr(lineStart)).size()) + 1;
    return QStringLiteral("第 %1 行第 %2 列").arg(line).arg(column);
}

}  // namespace

// Typed text, OpenPacket and a chosen capture row all end in OnHexTextChanged, which turns the hex
// text into bytes, the bytes into lines and the lines into the listing. From then on a caret move
// in either view selects the matching line and scrolls the other view to it.
CTranslatorPage::CTranslatorPage(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      hexBox_(new CLongTextEdit(this)),
      analysisView_(new CTextRowsView(this)),
      captureModel_(new CCapturePacketModel(this)) {
    setObjectName(QStringLiteral("CTranslatorPage"));
    hexBox_->setObjectName(QStringLiteral("hexBox"));
    analysisView_->setObjectName(QStringLiteral("analysisBox"));
    // The view reads from listing_ without owning it, so each change of listing_ has to be
    // followed by SourceReset.
    analysisView_->SetSource(&listing_);
    connect(hexBox_, &CLongTextEdit::TextEdited, this, &CTranslatorPage::OnHexTextChanged);
    connect(hexBox_, &CTextRowsView::CaretMoved, this, &CTranslatorPage::OnHexCaret);
    connect(analysisView_, &CTextRowsView::CaretMoved, this, &CTranslatorPage::OnListingCaret);

    faultNote_ = new QLabel(this);
    faultNote_->setObjectName(QStringLiteral("faultNote"));
    faultNote_->setWordWrap(true);
    faultNote_->hide();
    faultIcon_ = new QLabel(this);
    faultIcon_->setObjectName(QStringLiteral("faultIcon"));
    faultIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    faultIcon_->hide();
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
    faultRow->addWidget(faultIcon_);
    faultRow->addWidget(faultNote_, 1);
    auto* analysisColumn = new QVBoxLayout;
    analysisColumn->addLayout(analysisHead);
    analysisColumn->addLayout(faultRow);
    analysisColumn->addWidget(analysisView_, 1);
    auto* packet = new QWidget(this);
    auto* columns = new QHBoxLayout(packet);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(hexColumn, 1);
    columns->addSpacing(12);
    columns->addLayout(analysisColumn, 1);

    captureList_ = new QTableView(this);
    captureList_->setObjectName(QStringLiteral("captureList"));
    captureList_->setModel(captureModel_);
    captureList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    captureList_->setSelectionMode(QAbstractItemView::SingleSelection);
    captureList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    captureList_->verticalHeader()->hide();
    captureList_->setWordWrap(false);
    SizeCaptureColumns(*captureList_);
    captureList_->hide();  // until a capture is opened
    // setModel gives the list a new selection model, so this connection has to come after it.
    connect(captureList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CTranslatorPage::OnCaptureRowChosen);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(captureList_);
    splitter->addWidget(packet);
    splitter->setStretchFactor(1, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 8, 4, 4);
    page->addWidget(MakeCaptureBar());
    page->addWidget(splitter, 1);
}

// A std::thread destroyed while still joinable ends the program, so the worker has to be joined
// here even if its results are no longer wanted.
CTranslatorPage::~CTranslatorPage() { StopReading(); }

QWidget* CTranslatorPage::MakeCaptureBar() {
    auto* bar = new QWidget(this);
    openButton_ = new QPushButton(QStringLiteral("打开抓包文件…"), bar);
    openButton_->setObjectName(QStringLiteral("openCaptureButton"));
    portBox_ = new QSpinBox(bar);
    portBox_->setObjectName(QStringLiteral("capturePort"));
    // Keeps the value within the uint16_t that OpenCapture casts it to.
    portBox_->setRange(1, 65535);
    portBox_->setValue(JRV_DEFAULT_PORT);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("captureProgress"));
    // Thousandths of the file's size, the same scale as `permille` in OpenCapture.
    progress_->setRange(0, 1000);
    progress_->hide();
    summary_ = new QLabel(bar);
    summary_->setObjectName(QStringLiteral("captureSummary"));
    connect(openButton_, &QPushButton::clicked, this, &CTranslatorPage::OnOpenCapture);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(openButton_);
    row->addWidget(new QLabel(QStringLiteral("端口："), bar));
    row->addWidget(portBox_);
    row->addWidget(progress_, 1);
    row->addWidget(summary_, 2);
    return bar;
}

// Analyses the shown packet again under the new encoding. A capture being read is not affected,
// because its worker took a copy of the encoding at the start. Before the first analysis there is
// nothing to redo, and the listing stays empty.
void CTranslatorPage::SetWireEncoding(WireEncoding encoding) {
    if (encoding == encoding_) return;
    encoding_ = encoding;
    if (analysed_) OnHexTextChanged();
}

void CTranslatorPage::OpenPacket(const QString& hexText) {
    hexBox_->SetText(ToUtf8(hexText));
    OnHexTextChanged();
}

// Rebuilds everything derived from the hex text. The line indexes, the fault offset and the cached
// positions refer to the old text, so they are reset before anything new is made.
void CTranslatorPage::OnHexTextChanged() {
    analysed_ = true;
    positions_.reset();
    selectedLine_ = -1;
    faultLine_ = -1;
    hexFault_ = -1;
    // The old listing goes before the new one is made: it is only rows over
    // the lines and the bytes, and the text of the rows on screen.
    listing_.Clear();
    lines_.clear();
    // Either branch can set only its own fault: bytes that were read may give a faulty line,
    // refused text a bad character. Refused text also leaves lines_ empty, by which the caret
    // handlers know that there is nothing to link.
    if (HexTextToBytes(hexBox_->Text(), packetBytes_)) {
        AnalysePacketLines(packetBytes_, lines_, encoding_);
        listing_.ShowLines(packetBytes_, lines_);
        const auto fault = std::find_if(lines_.begin(), lines_.end(), [](const ListingLine& line) { return line.IsError(); });
        if (fault != lines_.end()) faultLine_ = static_cast<int>(fault - lines_.begin());
    } else {
        listing_.ShowText(HEX_TEXT_REFUSAL);
        hexFault_ = FirstHexFault(hexBox_->Text());
    }
    // Comes after listing_ has its new content and before ShowMarks, whose offsets count in the
    // new text.
    analysisView_->SourceReset();

    if (faultLine_ >= 0) {
        faultNote_->setText(QStringLiteral("第 %1 行出错 - %2")
                                .arg(faultLine_ + 1)
                                .arg(FromUtf8(LineErrorText(packetBytes_, lines_[static_cast<size_t>(faultLine_)]))));
    } else if (hexFault_ >= 0) {
        const std::string& text = hexBox_->Text();
        const size_t at = static_cast<size_t>(hexFault_);
        // Takes the whole UTF-8 character at the fault, not just its first byte, so that the note
        // can show it. The length is capped at the end of the text, where a character may be cut
        // short.
        const QString character = FromUtf8(std::string_view(text).substr(at, std::min<size_t>(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at)));
        // A fault on a valid digit is reported as a digit without a partner, anything else as a
        // character that is no hex digit: "3" gets the first wording, "G" the second.
        const bool digit = character.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(character);
        faultNote_->setText(PlaceOf(text, hexFault_) + (digit ? QStringLiteral("：数字“%1”没有配对（十六进制数字个数为奇数）")
                                                             : QStringLiteral("：“%1”不是十六进制数字"))
                                                            .arg(character));
    }
    faultNote_->setVisible(faultLine_ >= 0 || hexFault_ >= 0);
    // isVisibleTo tells whether the note would show along with the page, so the icon follows the
    // note even while the page itself is hidden.
    faultIcon_->setVisible(faultNote_->isVisibleTo(this));
    ShowMarks();
}

// Made on first use after a change of the text and kept until the next one. The reference is good
// only until OnHexTextChanged resets the cache.
const HexPositions& CTranslatorPage::Positions() {
    if (!positions_) positions_ = ReadHexPositions(hexBox_->Text());
    return *positions_;
}

void CTranslatorPage::OnListingCaret(int64_t offset) {
    if (lines_.empty()) return;
    // Scrolls only the hex box; the listing, where the user just placed the caret, stays still.
    SelectLine(listing_.LineAt(offset), false, true);
}

void CTranslatorPage::OnHexCaret(int64_t offset) {
    if (lines_.empty()) return;
    const int64_t byte = ByteAtCharacter(Positions(), offset);
    // Negative means that no byte belongs to this character; the selection then stays as it was.
    if (byte < 0) return;
    // The first line whose bytes hold it; a line of no bytes at that place otherwise.
    int found = -1;
    for (size_t i = 0; i < lines_.size() && found < 0; ++i) {
        const ListingLine& line = lines_[i];
        // Leftover lines are passed over in this round, so a line of another kind that holds the
        // byte wins over them.
        if (line.kind != LineKind::LEFTOVER && line.first <= byte && byte < line.end) found = static_cast<int>(i);
    }
    for (size_t i = 0; i < lines_.size() && found < 0; ++i) {
        // Treats an empty range as one byte wide: a line with first and end both 5 is found for
        // byte 5. Leftover lines count here too, since no line in the first round claimed the
        // byte.
        if (lines_[i].first <= byte && byte < std::max(lines_[i].end, lines_[i].first + 1)) found = static_cast<int>(i);
    }
    if (found >= 0) SelectLine(found, true, false);
}

// Marks the line in both views and scrolls those asked for; a negative index only removes the
// selection's marks. ScrollToOffset leaves the caret alone, so the scrolled view does not answer
// with a CaretMoved that would lead back here.
void CTranslatorPage::SelectLine(int index, bool scrollListing, bool scrollHex) {
    selectedLine_ = index;
    ShowMarks();
    if (index < 0) return;
    if (scrollListing) analysisView_->ScrollToOffset(listing_.LineStart(static_cast<size_t>(index)));
    const ListingLine& line = lines_[static_cast<size_t>(index)];
    const TextRange bytes = CharactersOfBytes(Positions(), line.first, line.end);
    if (scrollHex && bytes.from < bytes.to) {
        // The end first, then the start: as much of the run as fits comes into view, and when it
        // is longer than the view, its start is what remains on screen.
        hexBox_->ScrollToOffset(bytes.to);
        hexBox_->ScrollToOffset(bytes.from);
    }
}

// Builds the marks of both views anew from the fault line, the selected line and the bad
// character, and replaces the old ones as a whole. The indexes must therefore be up to date before
// the call.
void CTranslatorPage::ShowMarks() {
    std::vector<TextMark> listing;
    std::vector<TextMark> hex;
    auto mark = [&](int index, const QColor& colour) {
        if (index < 0) return;
        const auto at = static_cast<size_t>(index);
        // A line reaches to the start of the next. For the last line this asks for the line count
        // itself, so LineStart has to accept that index.
        listing.push_back({listing_.LineStart(at), listing_.LineStart(at + 1), colour});
        const TextRange bytes = CharactersOfBytes(Positions(), lines_[at].first, lines_[at].end);
        // A line that stands for no bytes is marked in the listing alone.
        if (bytes.from < bytes.to) hex.push_back({bytes.from, bytes.to, colour});
    };
    // Later marks lie on top, so a fault line that is also selected shows LINKED_COLOUR.
    mark(faultLine_, FAULT_COLOUR);
    mark(selectedLine_, LINKED_COLOUR);
    if (hexFault_ >= 0) {
        const std::string& text = hexBox_->Text();
        const int length = SequenceLength(static_cast<unsigned char>(text[static_cast<size_t>(hexFault_)]));
        // Covers the character in full: one of three bytes at offset 7 is marked from 7 to 10.
        hex.push_back({hexFault_, hexFault_ + length, BAD_CHARACTER_COLOUR});
        hexBox_->ScrollToOffset(hexFault_);
    }
    analysisView_->SetMarks(std::move(listing));
    hexBox_->SetMarks(std::move(hex));
}

// QSaveFile writes to a temporary file and puts it in the target's place only on commit, so a
// failed write leaves an existing file as it was. A piece written short counts as a failure.
bool CTranslatorPage::SaveAnalysis(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const bool written = listing_.WriteText([&file](std::string_view piece) {
        return file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size());
    });
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void CTranslatorPage::OnSave() {
    const QString path = dialogs_.ChooseSaveFile(this);
    if (path.isEmpty()) return;
    if (!SaveAnalysis(path)) dialogs_.ShowMessage(this, QStringLiteral("提示"), QStringLiteral("无法写入文件：") + path);
}

void CTranslatorPage::OnOpenCapture() {
    const QString path = dialogs_.ChooseCaptureFile(this);
    if (!path.isEmpty()) OpenCapture(path);
}

// The flag is raised before the join, so that a reading under way can end early, and lowered only
// after it, because the next worker is given the same flag. The caller waits until the worker is
// done. reading_ is cleared here since the closing call of a stopped worker may be dropped.
// Without a worker this does no harm.
void CTranslatorPage::StopReading() {
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
    stopReading_ = false;
    reading_ = false;
}

void CTranslatorPage::OpenCapture(const QString& path) {
    StopReading();
    // Calls queued by the previous worker may still be waiting after its join. Each carries the
    // number of its reading: one queued under 1 finds readingNumber_ at 2 and does nothing, so old
    // rows do not mix with the new ones.
    const uint64_t number = ++readingNumber_;
    captureModel_->Clear();
    captureList_->show();
    // At least 1, so that an empty or missing file does not make the progress divide by zero.
    const double size = std::max<double>(1, static_cast<double>(QFileInfo(path).size()));
    progress_->setValue(0);
    progress_->show();
    summary_->setText(QStringLiteral("正在读取…"));
    reading_ = true;
    // The worker hands everything over through queued calls, which are dropped
    // with the page; the destructor joins it before anything it uses is gone.
    CaptureListingProgress report;
    report.rows = [this, number](CaptureRows batch) {
        // The shared pointer lets the copyable call below carry the batch without copying its
        // rows. The call runs once, so it may move them out.
        auto shared = std::make_shared<CaptureRows>(std::move(batch));
        QMetaObject::invokeMethod(
            this,
            [this, number, shared] {
                if (number == readingNumber_) captureModel_->Append(std::move(*shared));
            },
            Qt::QueuedConnection);
    };
    report.progress = [this, number, size](uint64_t bytesRead) {
        // With 512 of 2048 bytes read this gives 250. The cap holds the bar at its end should the
        // file have grown since its size was taken.
        const int permille = static_cast<int>(std::min(1000.0, 1000.0 * static_cast<double>(bytesRead) / size));
        QMetaObject::invokeMethod(
            this,
            [this, number, permille] {
                if (number == readingNumber_) progress_->setValue(permille);
            },
            Qt::QueuedConnection);
    };
    // Path, port and encoding are copied here, on the page's thread: the worker must not touch
    // widgets, and later changes to the boxes do not reach a reading under way.
    reader_ = std::thread([this, number, report, file = ToUtf8(path), port = static_cast<uint16_t>(portBox_->value()),
                           encoding = encoding_] {
        std::string error;
        const CaptureFileResult result = ListCapture(file, port, encoding, report, stopReading_, error);
        QString ending;
        // Any result other than these two leaves `ending` empty, and ShowCaptureSummary then gives
        // the counts.
        if (result == CaptureFileResult::NOT_A_CAPTURE) ending = QStringLiteral("不是抓包文件: ") + FromUtf8(error);
        if (result == CaptureFileResult::UNKNOWN_LINK) ending = QStringLiteral("不支持的链路类型: ") + FromUtf8(error);
        // Queued behind the batches this worker posted; Qt delivers them in order, so the model
        // has those rows by the time the summary counts them.
        QMetaObject::invokeMethod(
            this,
            [this, number, ending] {
                if (number != readingNumber_) return;
                reading_ = false;
                progress_->hide();
                ShowCaptureSummary(ending);
            },
            Qt::QueuedConnection);
    });
}

void CTranslatorPage::ShowCaptureSummary(const QString& ending) {
    if (!ending.isEmpty()) {
        summary_->setText(ending);
        return;
    }
    summary_->setText(QStringLiteral("%1 包，%2 个有错误，%3 条注意")
                          .arg(captureModel_->PacketCount())
                          .arg(captureModel_->FaultCount())
                          .arg(captureModel_->NoteCount()));
}

void CTranslatorPage::OnCaptureRowChosen() {
    const int row = captureList_->currentIndex().row();
    // No row is current when the list is empty or has just been cleared; the hex box then keeps
    // its text.
    if (row < 0 || row >= captureModel_->rowCount()) return;
    const std::span<const uint8_t> packet = captureModel_->PacketOf(row);
    if (packet.empty()) return;  // a note
    // From here on the packet is ordinary hex text, which the user can edit and have analysed
    // again without changing the capture's row.
    hexBox_->SetText(BytesToHexText(packet));
    OnHexTextChanged();
}

}  // namespace jrv
