#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace jrv {
namespace {

class CStandardDialogs final : public CDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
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

QString CDialogs::ChooseSetFile(QWidget* parent, bool forSaving) {
    const QString filter = QStringLiteral("消息集 (*.jrvset.json);;所有文件 (*)");
    if (!forSaving) return QFileDialog::getOpenFileName(parent, QStringLiteral("打开消息集"), {}, filter);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存消息集"), {}, filter);
}

bool CDialogs::Ask(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

CDialogs& CDialogs::Standard() {
    static CStandardDialogs dialogs;
    return dialogs;
}

}  // namespace jrv
