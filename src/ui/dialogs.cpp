// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "payload/encode_message.h"

namespace jrv {
namespace {

class CStandardDialogs final : public CDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override {
        // The text starts empty because PrepareMessageBox sets it, after fixing the format.
        QMessageBox box(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, parent);
        PrepareMessageBox(box, text);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
    }

    QString ChooseOpenFile(QWidget* parent) override {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("打开"));
    }

    QString ChooseSaveFile(QWidget* parent) override {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("保存"));
    }
};

}  // namespace

void PrepareMessageBox(QMessageBox& box, const QString& text) {
    // CR LF pairs become single line breaks and each tab four blanks, whatever column it stands
    // in.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\t'), QStringLiteral("    "));
    // Without this Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    // The box wraps at its own width otherwise, which cuts a JSON example's lines in the middle.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setWordWrap(false);
}

QString CDialogs::ChooseSetFile(QWidget* parent, bool forSaving) {
    const QString filter = QStringLiteral("消息集 (*.jrvset.json);;所有文件 (*)");
    if (!forSaving) return QFileDialog::getOpenFileName(parent, QStringLiteral("打开消息集"), {}, filter);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存消息集"), {}, filter);
}

QString CDialogs::ChooseScenarioFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("载入场景"), {},
                                        QStringLiteral("场景 (*.json);;所有文件 (*)"));
}

QString CDialogs::ChooseCaptureFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("打开抓包文件"), {},
                                        QStringLiteral("抓包文件 (*.pcap *.pcapng *.cap);;所有文件 (*)"));
}

QString CDialogs::ChooseReportFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("导出报告"), {},
                                        QStringLiteral("JUnit XML (*.xml);;JSON (*.json)"));
}

bool CDialogs::Ask(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    // Return on a fresh box answers 否, so agreeing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

CDialogs& CDialogs::Standard() {
    // Built on the first call and shared by all callers until the program ends; callers must not
    // delete it.
    static CStandardDialogs dialogs;
    return dialogs;
}

bool AskToSendLocalFiles(CDialogs& dialogs, QWidget* parent, const QString& what, const QStringList& files) {
    return dialogs.Ask(parent, QString::fromUtf8(PROMPT_CAPTION.data(), static_cast<qsizetype>(PROMPT_CAPTION.size())),
                       QStringLiteral("这些%1会发送本机文件的内容：\n%2\n要发送吗？").arg(what, files.join(QStringLiteral("\n"))));
}

}  // namespace jrv
