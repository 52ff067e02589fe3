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

CDialogs& CDialogs::Standard() {
    static CStandardDialogs dialogs;
    return dialogs;
}

}  // namespace jrv
