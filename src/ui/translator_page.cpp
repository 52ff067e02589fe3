#include "ui/translator_page.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "analyser/packet_analyser.h"
#include "capture/capture_listing.h"
#include "codec/hex_text.h"
#include "ui/capture_packet_model.h"
#include "ui/dialogs.h"
#include "ui/long_text_edit.h"
#include "ui/qt_text.h"
#include "ui/text_rows_view.h"

namespace jrv {

CTranslatorPage::CTranslatorPage(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      hexBox_(new CLongTextEdit(this)),
      analysisView_(new CTextRowsView(this)),
      captureModel_(new CCapturePacketModel(this)) {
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
    captureList_->horizontalHeader()->setStretchLastSection(true);
    captureList_->hide();  // until a capture is opened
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

CTranslatorPage::~CTranslatorPage() { StopReading(); }

QWidget* CTranslatorPage::MakeCaptureBar() {
    auto* bar = new QWidget(this);
    openButton_ = new QPushButton(QStringLiteral("打开抓包文件…"), bar);
    openButton_->setObjectName(QStringLiteral("openCaptureButton"));
    portBox_ = new QSpinBox(bar);
    portBox_->setObjectName(QStringLiteral("capturePort"));
    portBox_->setRange(1, 65535);
    portBox_->setValue(JRV_DEFAULT_PORT);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("captureProgress"));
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

void CTranslatorPage::OnOpenCapture() {
    const QString path = dialogs_.ChooseOpenFile(this);
    if (!path.isEmpty()) OpenCapture(path);
}

void CTranslatorPage::StopReading() {
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
    stopReading_ = false;
    reading_ = false;
}

void CTranslatorPage::OpenCapture(const QString& path) {
    StopReading();
    const uint64_t number = ++readingNumber_;
    captureModel_->Clear();
    captureList_->show();
    const double size = std::max<double>(1, static_cast<double>(QFileInfo(path).size()));
    progress_->setValue(0);
    progress_->show();
    summary_->setText(QStringLiteral("正在读取…"));
    reading_ = true;
    // The worker hands everything over through queued calls, which are dropped
    // with the page; the destructor joins it before anything it uses is gone.
    CaptureListingProgress report;
    report.rows = [this, number](CaptureRows batch) {
        auto shared = std::make_shared<CaptureRows>(std::move(batch));
        QMetaObject::invokeMethod(
            this,
            [this, number, shared] {
                if (number == readingNumber_) captureModel_->Append(std::move(*shared));
            },
            Qt::QueuedConnection);
    };
    report.progress = [this, number, size](uint64_t bytesRead) {
        const int permille = static_cast<int>(std::min(1000.0, 1000.0 * static_cast<double>(bytesRead) / size));
        QMetaObject::invokeMethod(
            this,
            [this, number, permille] {
                if (number == readingNumber_) progress_->setValue(permille);
            },
            Qt::QueuedConnection);
    };
    reader_ = std::thread([this, number, report, file = ToUtf8(path), port = static_cast<uint16_t>(portBox_->value()),
                           encoding = encoding_] {
        std::string error;
        const CaptureFileResult result = ListCapture(file, port, encoding, report, stopReading_, error);
        QString ending;
        if (result == CaptureFileResult::NOT_A_CAPTURE) ending = QStringLiteral("不是抓包文件: ") + FromUtf8(error);
        if (result == CaptureFileResult::UNKNOWN_LINK) ending = QStringLiteral("不支持的链路类型: ") + FromUtf8(error);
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
    if (row < 0 || row >= captureModel_->rowCount()) return;
    const std::span<const uint8_t> packet = captureModel_->PacketOf(row);
    if (packet.empty()) return;  // a note
    hexBox_->SetText(BytesToHexText(packet));
    OnHexTextChanged();
}

}  // namespace jrv
