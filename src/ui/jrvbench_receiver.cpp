// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/jrvbench_receiver.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/jrvbench_dlg.h"
#include "ui/simulator_server_page.h"
#include "ui/translator_page.h"

namespace jrv {
namespace {

// The window's first size: the 510 x 322 dialog units of its template in this
// font, with room for the larger paddings of Qt's controls.
QSize TemplateSize(const QFontMetrics& metrics) {
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the font height. With a width of 8 and a height of 16 both are 2 pixels, which
    // gives 510 * 2 * 1.3 = 1326 by 322 * 2 * 1.3 = 837, the fraction cut off.
    constexpr double ROOM = 1.3;
    const double unitX = metrics.averageCharWidth() / 4.0;
    const double unitY = metrics.height() / 8.0;
    return QSize(static_cast<int>(510 * unitX * ROOM), static_cast<int>(322 * unitY * ROOM));
}

// Where the screen has room: the logs and the message set side by side at ease.
constexpr QSize COMFORTABLE_SIZE(1280, 800);
// Room left around the window for the frame of the window manager.
constexpr int FRAME_ALLOWANCE = 16;

}  // namespace

CJrvBenchReceiver::CJrvBenchReceiver(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      tabs_(new QTabWidget(this)),
      debugger_(new CJrvBenchDlg(dialogs, tabs_)),
      translator_(new CTranslatorPage(dialogs, tabs_)),
      server_(new CSimulatorServerPage(dialogs, tabs_)) {
    setObjectName(QStringLiteral("CJrvBenchReceiver"));
    setWindowTitle(QString::fromUtf16(APP_TITLE));
    setWindowIcon(AppIcon());

    // Where the window has no system menu of its own to extend (X11, Wayland,
    // macOS), the about box sits in a menu of the window, and on F1.
    auto* menus = new QMenuBar(this);
    QMenu* help = menus->addMenu(QStringLiteral("帮助(&H)"));
    about_ = help->addAction(QStringLiteral("关于 JrvBench(&A)..."), this, &CJrvBenchReceiver::ShowAboutBox);
    about_->setObjectName(QStringLiteral("aboutAction"));
    about_->setShortcut(QKeySequence::HelpContents);
    about_->setShortcutContext(Qt::WindowShortcut);
    addAction(about_);

    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(debugger_, QStringLiteral("调试器"));
    tabs_->addTab(translator_, QStringLiteral("翻译器"));
    tabs_->addTab(server_, QStringLiteral("模拟服务器"));
    tabs_->setCornerWidget(MakeEncodingChoice(), Qt::TopRightCorner);
    tabs_->setCurrentIndex(PAGE_DEBUGGER);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(tabs_);
    // Never larger than the screen's room for windows, less the frame the window manager adds.
    QSize size = TemplateSize(fontMetrics()).expandedTo(COMFORTABLE_SIZE).expandedTo(minimumSizeHint());
    if (const QScreen* shown = screen()) {
        const QRect room = shown->availableGeometry();
        size = size.boundedTo(room.size() - QSize(FRAME_ALLOWANCE, 2 * FRAME_ALLOWANCE + fontMetrics().height()));
        resize(size);
        move(room.topLeft() + QPoint((room.width() - width()) / 2, (room.height() - height()) / 2));
    } else {
        resize(size);
    }
    SetWireEncoding(DEFAULT_WIRE_ENCODING);

    // A packet double-clicked in a log opens in the translator.
    auto openInTranslator = [this](const QString& hexText) {
        translator_->OpenPacket(hexText);
        tabs_->setCurrentWidget(translator_);
    };
    connect(debugger_, &CJrvBenchDlg::PacketOpened, this, openInTranslator);
    connect(server_, &CSimulatorServerPage::PacketOpened, this, openInTranslator);
    connect(debugger_, &CJrvBenchDlg::WireEncodingRequested, this, &CJrvBenchReceiver::SetWireEncoding);
}

QWidget* CJrvBenchReceiver::MakeEncodingChoice() {
    auto* corner = new QWidget(tabs_);
    encodingList_ = new QComboBox(corner);
    encodingList_->setObjectName(QStringLiteral("encodingList"));
    // Each item carries its encoding as an int; choosing and selecting go by this value, so the
    // items may be reordered freely.
    encodingList_->addItem(QStringLiteral("GBK（GB18030）"), static_cast<int>(WireEncoding::GBK));
    encodingList_->addItem(QStringLiteral("UTF-8"), static_cast<int>(WireEncoding::UTF8));
    encodingList_->setToolTip(QStringLiteral("报文中文字的编码：编码、翻译和模拟服务器都按它读写"));
    // activated comes from the user alone, so the setCurrentIndex in SetWireEncoding does not call
    // back into this lambda.
    connect(encodingList_, &QComboBox::activated, this, [this](int index) {
        SetWireEncoding(static_cast<WireEncoding>(encodingList_->itemData(index).toInt()));
    });
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("报文文字编码："), corner));
    row->addWidget(encodingList_);
    return corner;
}

// The one place where the encoding changes for the whole window. A new page that reads or writes
// message text has to be added here, or it would keep its former encoding.
void CJrvBenchReceiver::SetWireEncoding(WireEncoding encoding) {
    encoding_ = encoding;
    encodingList_->setCurrentIndex(encodingList_->findData(static_cast<int>(encoding)));
    debugger_->SetWireEncoding(encoding);
    translator_->SetWireEncoding(encoding);
    server_->SetWireEncoding(encoding);
}

void CJrvBenchReceiver::ShowAboutBox() {
    // exec returns when the box is closed, so the dialog can live on the stack.
    CAboutDlg about(this);
    about.exec();
}

}  // namespace jrv
