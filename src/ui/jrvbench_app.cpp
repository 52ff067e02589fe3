// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/jrvbench_app.h"

#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/jrvbench_receiver.h"
#include "ui/qt_translations.h"

namespace jrv {

// Sets the name, version, icon and translations in the constructor, so they are in place before
// Run builds the main window, which lives on Run's stack until the event loop ends.
CJrvBenchApp::CJrvBenchApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf16(APP_NAME));
    setApplicationVersion(QStringLiteral("2.0.0"));
    setWindowIcon(AppIcon());
    InstallQtTranslations(*this);
}

int CJrvBenchApp::Run() {
    CJrvBenchReceiver window(CDialogs::Standard());
    window.show();
    return exec();
}

}  // namespace jrv
