// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The window's server page in front, offscreen, under a fleet: `jrvbench fleet`
// runs against it while a second thread clicks a row of the device list every
// 200 ms through the UI thread's queue, as a user's click would wait there.
// Prints one JSON object: the fleet's report and the click times (from the
// click's arrival in the queue to the end of its handling).
//
//   server_page_fleet JRVBENCH DEVICES SECONDS
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "page_driver.h"
#include "ui/jrvbench_receiver.h"
#include "ui/log_panel.h"
#include "ui/simulator_server_page.h"

using namespace jrv;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto CLICK_PERIOD = std::chrono::milliseconds(200);

// The index is the share of the count, rounded down and held to the last element: of 10 values,
// 0.5 picks index 5, while 1.0 would give 10 and becomes 9. Sorting works on a copy, and no values
// give 0.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before the QApplication is built, which loads the platform plugin. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s JRVBENCH DEVICES SECONDS\n", argv[0]);
        return 2;
    }
    CRecordingDialogs dialogs;
    CJrvBenchReceiver window(dialogs);
    window.resize(1400, 900);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.Tabs()->setCurrentIndex(PAGE_SERVER);
    CSimulatorServerPage& page = *window.ServerPage();
    // Port 0 lets the system choose a free port; ListeningPort gives the fleet the real number.
    Find<QLineEdit>(page, "portField")->setText(QStringLiteral("0"));
    QTest::mouseClick(Find<QPushButton>(page, "startButton"), Qt::LeftButton);
    if (!page.IsListening()) {
        std::fprintf(stderr, "the server page did not start\n");
        return 1;
    }

    QProcess fleet;
    // Standard error stays out of the report, which is put into the printed JSON as it stands.
    fleet.setProcessChannelMode(QProcess::SeparateChannels);
    fleet.start(QString::fromLocal8Bit(argv[1]),
                {QStringLiteral("fleet"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                 QString::number(page.ListeningPort()), QStringLiteral("--devices"), QString::fromLocal8Bit(argv[2]),
                 QStringLiteral("--duration"), QString::fromLocal8Bit(argv[3]), QStringLiteral("--json")});
    if (!fleet.waitForStarted()) {
        std::fprintf(stderr, "the fleet did not start\n");
        return 1;
    }

    QTreeView* list = Find<QTreeView>(page, "deviceList");
    std::mutex lock;
    std::vector<double> clicks;
    std::atomic<bool> running{true};
    std::thread clicker([&] {
        int row = 0;
        while (running) {
            std::this_thread::sleep_for(CLICK_PERIOD);
            const Clock::time_point posted = Clock::now();
            // The clicker thread leaves the widgets alone and only queues this work for the page's
            // thread. The time and the row are captured by value because the loop moves on before
            // the handler runs; the time is taken before queueing, so the wait behind earlier
            // events counts.
            QMetaObject::invokeMethod(
                &page,
                [&, posted, row] {
                    // Until the list has this row there is nothing to click, but the time is still
                    // recorded and then shows the queue's delay alone.
                    if (list->model()->rowCount() > row) {
                        const QRect rect = list->visualRect(list->model()->index(row, 0));
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
                    }
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    std::lock_guard guard(lock);
                    clicks.push_back(ms);
                },
                Qt::QueuedConnection);
            row = 1 - row;
        }
    });
    QObject::connect(&fleet, &QProcess::finished, &app, &QApplication::quit);
    app.exec();
    running = false;
    clicker.join();
    // The clicker may have queued a last click after exec returned. With the thread joined no more
    // can follow, so this handles what is left while the list, the lock and the vector it refers
    // to still exist.
    QCoreApplication::processEvents();

    const QByteArray report = fleet.readAllStandardOutput().trimmed();
    std::lock_guard guard(lock);
    // An empty report becomes null, so the outer object still parses; the exit status is then 1.
    std::printf("{\"fleet\":%s,\"clicks\":%zu,\"clickMs\":{\"p50\":%.3f,\"p99\":%.3f,\"max\":%.3f},\"logEntries\":%zu}\n",
                report.isEmpty() ? "null" : report.constData(), clicks.size(), Percentile(clicks, 0.5),
                Percentile(clicks, 0.99), Percentile(clicks, 1.0), page.LogPanel().EntryCount());
    return fleet.exitCode() == 0 && !report.isEmpty() ? 0 : 1;
}
