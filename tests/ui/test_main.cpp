// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One program for every page test class; each runs with QtTest on the
// offscreen platform (the test preset sets QT_QPA_PLATFORM).
#include <QApplication>
#include <QTest>

#include "test_classes.h"
#include "test_peers.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("JrvBench"));
    jrv::WaitForDevicesWithEventsRunning();
    int failed = 0;
    for (const auto& makeTest : jrv::TestClasses()) {
        std::unique_ptr<QObject> test = makeTest();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
