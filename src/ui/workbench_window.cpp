#include "ui/workbench_window.h"

#include <QApplication>
#include <QWidget>

namespace jrv {

int RunWorkbenchWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("JrvBench v2.0.0");
    window.resize(1040, 700);
    window.show();
    return app.exec();
}

}  // namespace jrv
