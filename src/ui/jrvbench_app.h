// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The application object: starts the toolkit and runs the main window.
#pragma once

#include <QApplication>

namespace jrv {

class CJrvBenchApp : public QApplication {
    Q_OBJECT

public:
    CJrvBenchApp(int& argc, char** argv);

    // Shows the main window and runs until the user closes it; the exit status.
    int Run();
};

}  // namespace jrv
