#include "ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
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

    QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& filter) override {
        QString chosenFilter;
        QString path = QFileDialog::getSaveFileName(parent, caption, QString(), filter, &chosenFilter);
        // A name without a suffix takes the chosen type's, so the form follows the choice.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
            const qsizetype star = chosenFilter.indexOf(QStringLiteral("*."));
            if (star >= 0) path += chosenFilter.mid(star + 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(')'));
        }
        return path;
    }
};

}  // namespace

CDialogs& CDialogs::Standard() {
    static CStandardDialogs dialogs;
    return dialogs;
}

}  // namespace jrv
