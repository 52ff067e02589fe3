// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// How long the window's UI thread is busy with long content. Every figure is
// wall-clock time on the UI thread, painting included, on the offscreen
// platform (set by main unless QT_QPA_PLATFORM says otherwise).
//
//   build/release/bench/ui/ui_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "codec/device_builders.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "page_driver.h"
#include "payload/encode_message.h"
#include "server/server_log.h"
#include "server/simulated_server.h"
#include "test_peers.h"
#include "ui/log_panel.h"
#include "ui/long_text_edit.h"
#include "ui/server_log_entry.h"
#include "ui/simulator_server_page.h"
#include "ui/text_rows_view.h"
#include "ui/translator_page.h"

namespace jrv {
namespace {

// The hex text of the largest binary save data: 3 MiB of data, 15 MiB of text.
const std::string& LargestSaveDataHex() {
    static const std::string hexText = [] {
        QTemporaryDir folder;
        const std::string path = folder.filePath(QStringLiteral("data.bin")).toStdString();
        std::ofstream file(path, std::ios::binary);
        for (uint32_t i = 0; i < MAX_BINARY_DATA; ++i) file.put(static_cast<char>(i * 31));
        file.close();
        EncodeFields fields;
        fields.description = R"({"ds_id":"pic"})";
        fields.dataOrPath = path;
        return EncodeMessage(MSG_SAVE_DATA, SAVE_BINARY, fields).hexText;
    }();
    return hexText;
}

struct TranslatorWindow {
    TranslatorWindow() {
        page.resize(1000, 700);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
        hexBox = Find<CLongTextEdit>(page, "hexBox");
        hexBox->setFocus();
    }
    void Paint() {
        page.repaint();
        QCoreApplication::processEvents();
    }
    CRecordingDialogs dialogs;
    CTranslatorPage page{dialogs};
    CLongTextEdit* hexBox;
};

void BM_TranslatorPasteLargestSaveData(benchmark::State& state) {
    const std::string& hexText = LargestSaveDataHex();
    TranslatorWindow window;
    QApplication::clipboard()->setText(QString::fromStdString(hexText));
    for (auto _ : state) {
        state.PauseTiming();
        window.hexBox->SetText({});
        window.Paint();
        state.ResumeTiming();
        QTest::keyClick(window.hexBox, Qt::Key_V, Qt::ControlModifier);  // paste, convert, analyse, show
        window.Paint();
    }
    if (window.page.AnalysisText().find("不打印二进制数据") == std::string::npos) state.SkipWithError("no listing");
    state.counters["hex_MiB"] = static_cast<double>(hexText.size()) / (1 << 20);
    state.counters["listing_MiB"] = static_cast<double>(window.page.AnalysisText().size()) / (1 << 20);
}
BENCHMARK(BM_TranslatorPasteLargestSaveData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TranslatorTypeOneMoreCharacter(benchmark::State& state) {
    TranslatorWindow window;
    window.hexBox->SetText(LargestSaveDataHex());
    window.Paint();
    QTest::keyClick(window.hexBox, Qt::Key_End, Qt::ControlModifier);
    for (auto _ : state) {
        QTest::keyClick(window.hexBox, Qt::Key_Space);  // still valid: a whole new analysis
        window.Paint();
    }
    if (window.page.AnalysisText().find("不打印二进制数据") == std::string::npos) state.SkipWithError("no listing");
}
BENCHMARK(BM_TranslatorTypeOneMoreCharacter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A listing line of the largest save data clicked: its bytes marked in the
// hex text and scrolled to (the first click also reads where every byte stands).
void BM_TranslatorSelectLineOfLargestSaveData(benchmark::State& state) {
    TranslatorWindow window;
    window.hexBox->SetText(LargestSaveDataHex());
    QTest::keyClick(window.hexBox, Qt::Key_Space);  // analysed as the user's edit
    window.Paint();
    CTextRowsView* listing = Find<CTextRowsView>(window.page, "analysisBox");
    const int height = listing->fontMetrics().lineSpacing();
    int line = 0;
    for (auto _ : state) {
        line = 1 - line;  // the message type, then the length, and so on
        QTest::mouseClick(listing->viewport(), Qt::LeftButton, {}, QPoint(20, line * height + height / 2));
        window.Paint();
    }
    if (window.page.SelectedLine() < 0) state.SkipWithError("no line selected");
}
BENCHMARK(BM_TranslatorSelectLineOfLargestSaveData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The caret moved by a key in the hex text of the largest save data: its line selected in the listing.
void BM_TranslatorCaretOnAByteOfLargestSaveData(benchmark::State& state) {
    TranslatorWindow window;
    window.hexBox->SetText(LargestSaveDataHex());
    QTest::keyClick(window.hexBox, Qt::Key_Space);
    QTest::keyClick(window.hexBox, Qt::Key_End, Qt::ControlModifier);
    window.Paint();
    for (auto _ : state) {
        QTest::keyClick(window.hexBox, Qt::Key_Left);
        window.Paint();
    }
    if (window.page.SelectedLine() < 0) state.SkipWithError("no line selected");
}
BENCHMARK(BM_TranslatorCaretOnAByteOfLargestSaveData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The reason the hex boxes are no Qt text documents: the same keystroke in a
// QPlainTextEdit holding the text of a 1 MiB packet (one line of 5 MiB), a third
// of the largest.
void BM_PlainTextEditTypeOneMoreCharacter(benchmark::State& state) {
    QPlainTextEdit box;
    box.resize(500, 700);
    box.show();
    (void)QTest::qWaitForWindowExposed(&box);
    box.setPlainText(QString::fromStdString(LargestSaveDataHex().substr(0, LargestSaveDataHex().size() / 3)));
    box.moveCursor(QTextCursor::End);
    box.repaint();
    for (auto _ : state) {
        QTest::keyClick(&box, Qt::Key_Space);
        box.repaint();
    }
}
BENCHMARK(BM_PlainTextEditTypeOneMoreCharacter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An entry as the server writes it for a packet it could not accept.
std::string ServerEntryText(int n) {
    return " 接收到设备dev-" + std::to_string(n) +
           " [127.0.0.1:40000] -- 接收数据发生错误\r\n第 0 字节 [ 0X30 ] // 消息类型 - PushData消息\r\n"
           "第 1 字节 [ 0X07 ] // 消息长度 - 7\r\n第 2 - 3 字节 [ 0X00 0X02 ] // 设备ID长度 - 2\r\n"
           "第 4 - 5 字节 [ 0X41 0X42 ] // 设备ID - AB\r\n第 6 字节 [ 无 ] // 出错 - 缺失数据\r\n\r\n";
}

// The server log's view with `state.range(0)` entries already in it: the cost of one more.
void BM_ServerLogTakesAnEntry(benchmark::State& state) {
    CServerLog log;
    CEntryRows rows([&log](size_t k) -> std::string_view { return log.Entry(log.EntryCount() - 1 - k); });
    CTextRowsView view;
    view.resize(700, 500);
    view.SetSource(&rows);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    for (int n = 0; n < state.range(0); ++n) AddAlone(log, EntryOf(ServerEntryText(n)));
    rows.TakeNewEntries(log.EntryCount());
    view.SourceReset();
    const bool paint = state.range(1) != 0;
    int n = 0;
    for (auto _ : state) {
        AddAlone(log, EntryOf(ServerEntryText(++n)));
        const CEntryRows::Added added = rows.TakeNewEntries(log.EntryCount());
        view.SourcePrepended(added.rows, added.bytes);
        // Entries that come faster than the screen refreshes share one paint; with
        // painting on, each entry is painted on its own.
        if (paint) view.repaint();
    }
    state.counters["entries"] = static_cast<double>(log.EntryCount());
}
BENCHMARK(BM_ServerLogTakesAnEntry)
    ->ArgsProduct({{0, 10000, 100000}, {0, 1}})
    ->ArgNames({"entries", "paint"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// End to end through the server page: a device pings, the page answers, logs
// and shows the entry; `state.range(0)` pings were logged before.
void BM_ServerPagePingWithLongLog(benchmark::State& state) {
    CRecordingDialogs dialogs;
    CSimulatorServerPage page(dialogs);
    page.resize(1000, 700);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    Find<QLineEdit>(page, "portField")->setText(QStringLiteral("0"));
    QTest::mouseClick(Find<QPushButton>(page, "startButton"), Qt::LeftButton);
    WaitForDevicesWithEventsRunning();
    TestDevice device(page.ListeningPort());
    const PacketPtr connect = PacketConnectApiKey("bench", "key");
    const auto connectBytes = PacketBytes(*connect);
    device.Send(Bytes(connectBytes.begin(), connectBytes.end()));
    device.Read(4);
    const Bytes ping = {MSG_PING, 0x00};
    auto pingOnce = [&] {
        device.Send(ping);
        return device.Read(2).size() == 2;
    };
    for (int n = 0; n < state.range(0); ++n) pingOnce();
    CTextRowsView* log = Find<CTextRowsView>(page, "logBox");
    for (auto _ : state) {
        if (!pingOnce()) state.SkipWithError("no answer");
    }
    log->repaint();
    page.TakeServerBatches();
    state.counters["entries"] = static_cast<double>(page.LogPanel().EntryCount());
}
BENCHMARK(BM_ServerPagePingWithLongLog)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// A fleet's server log: 1,000 devices, each entry a listing of one of four message types.
LogEntry FleetEntry(int n) {
    struct Type {
        const char* byte;
        const char* label;
    };
    static constexpr Type TYPES[] = {
        {"0X30", "PushData消息"}, {"0X80", "SaveData消息"}, {"0XC0", "Ping消息"}, {"0XD0", "Ping响应消息"}};
    const Type& type = TYPES[n % 4];
    const int device = n % 1000;
    const std::string stamp = "[10:" + std::to_string(10 + n / 6000 % 50) + ":" + std::to_string(10 + n / 100 % 50) + "]";
    return ServerLogEntryOf(stamp + " 接收到设备dev-" + std::to_string(device) + " [127.0.0.1:" +
                            std::to_string(40000 + device) + "] -- 接收数据发生错误\r\n第 0 字节 [ " + type.byte +
                            " ] // 消息类型 - " + type.label +
                            "\r\n第 1 字节 [ 0X07 ] // 消息长度 - 7\r\n第 2 - 3 字节 [ 0X00 0X02 ] // 设备ID长度 - 2\r\n"
                            "第 4 - 5 字节 [ 0X41 0X42 ] // 设备ID - AB\r\n第 6 字节 [ 无 ] // 出错 - 缺失数据\r\n\r\n");
}

// Counts the paints of a widget.
class CPaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// A fleet's server log of answered pings: each entry the server's hex text with its packet,
// so a word its text lacks is looked for in the packet's listing.
LogEntry FleetPingEntry(int n) {
    const int device = n % 1000;
    const std::string address = "127.0.0.1:" + std::to_string(40000 + device);
    LogEntry entry{.text = "[10:10:10] 接收到设备dev-" + std::to_string(device) + " [" + address +
                           "] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n\r\n",
                   .deviceId = "dev-" + std::to_string(device),
                   .packet = std::vector<uint8_t>{0xC0, 0x00},
                   .source = address};
    entry.messageType = 0xC0;
    return entry;
}

struct LogWindow {
    explicit LogWindow(int entries, LogEntry (*make)(int) = FleetEntry) {
        panel.resize(700, 500);
        panel.show();
        (void)QTest::qWaitForWindowExposed(&panel);
        std::vector<LogEntry> fleet;
        for (int n = 0; n < entries; ++n) fleet.push_back(make(n));
        panel.AddEntries(std::move(fleet));
        panel.View()->viewport()->installEventFilter(&viewPaints);
        Settle();
    }
    // What the event loop does after a key or a batch: every pending event,
    // the repaint of what changed among them; the log's view is painted in any case.
    void Settle() {
        const int before = viewPaints.paints;
        QCoreApplication::processEvents();
        if (viewPaints.paints == before) panel.View()->viewport()->repaint();
    }
    template <typename T>
    T* Control(const char* suffix) {
        return panel.findChild<T*>(QStringLiteral("log") + QString::fromLatin1(suffix));
    }
    CPaintCount viewPaints;
    CRecordingDialogs dialogs;
    CLogPanel panel{dialogs, QStringLiteral("log")};
};

// The same counters for every row (the CSV output needs them all in each).
void SetMedianCounters(benchmark::State& state, std::vector<double>& ms, const CLogPanel& panel) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["shown_rows"] = static_cast<double>(panel.View()->Source()->RowCount());
}

// One keystroke in a log's filter with `state.range(0)` fleet entries kept,
// timed from the key to the end of the repaint it brings. The filter
// (`state.range(1)`): 0 the device ID, 1 the message type, 2 the text. The
// keystroke (`state.range(2)`), for a text: 0 a character typed at the end
// ("dev-1" to "dev-12"), 1 Backspace ("dev-12" to "dev-1", a text not shown
// before), 2 the first character ("d"), 3 a blank after "dev-12" (the same
// words: the floor of a keystroke, nothing filtered again); for the type, the
// arrow keys: 0 to PushData (a quarter shown), 1 from it to a type none has, 2
// to every type.
void FilterKeystroke(benchmark::State& state, LogEntry (*make)(int)) {
    LogWindow window(static_cast<int>(state.range(0)), make);
    const int filter = static_cast<int>(state.range(1));
    const int keystroke = static_cast<int>(state.range(2));
    QLineEdit* box = window.Control<QLineEdit>(filter == 0 ? "DeviceFilter" : "Filter");
    QComboBox* types = window.Control<QComboBox>("TypeFilter");
    const int pushData = types->findText(QStringLiteral("PushData消息"));
    std::vector<double> ms;
    for (auto _ : state) {
        QWidget* target = filter == 1 ? static_cast<QWidget*>(types) : box;
        Qt::Key key = Qt::Key_2;
        if (filter == 1) {
            const int before[] = {pushData - 1, pushData, 1};
            types->setCurrentIndex(before[keystroke]);
            key = keystroke == 0 ? Qt::Key_Down : Qt::Key_Up;
        } else {
            const char* before[] = {"dev-1", "dev-12", "", "dev-12"};
            box->setText(QString::fromLatin1(before[keystroke]));
            if (keystroke == 1) key = Qt::Key_Backspace;
            if (keystroke == 2) key = Qt::Key_D;
            if (keystroke == 3) key = Qt::Key_Space;
        }
        window.Settle();
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(target, key);
        window.Settle();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
    }
    SetMedianCounters(state, ms, window.panel);
}
void BM_LogPanelFilterKeystroke(benchmark::State& state) { FilterKeystroke(state, FleetEntry); }
BENCHMARK(BM_LogPanelFilterKeystroke)
    ->ArgsProduct({{200000}, {0, 1, 2}, {0, 1, 2}})
    ->Args({200000, 2, 3})
    ->ArgNames({"entries", "filter", "keystroke"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The text filter over answered pings logged as hex text with their packets: a
// word an entry's text lacks is looked for in its packet's listing, made then.
// Keystrokes as above: 0 "dev-1" to "dev-12" (the shown entries only), 1
// Backspace (every entry, most of them through their listing).
void BM_LogPanelTextFilterOverPackets(benchmark::State& state) { FilterKeystroke(state, FleetPingEntry); }
BENCHMARK(BM_LogPanelTextFilterOverPackets)
    ->Args({200000, 2, 0})
    ->Args({200000, 2, 1})
    ->ArgNames({"entries", "filter", "keystroke"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// A fleet's entries coming while the log is full and filtered: one batch as the
// server page takes it (`state.range(1)` entries, a tenth of a second at 1,000 a
// second) into a log at its bound of 200,000, the oldest dropped, and painted.
// Filter 0: none; 1: the text "dev-12"; 2: device "dev-12" and PushData.
void BM_LogPanelBatchWhileFiltered(benchmark::State& state) {
    LogWindow window(static_cast<int>(DEFAULT_LOG_BOUND));
    const int filter = static_cast<int>(state.range(0));
    if (filter == 1) window.Control<QLineEdit>("Filter")->setText(QStringLiteral("dev-12"));
    if (filter == 2) {
        window.Control<QLineEdit>("DeviceFilter")->setText(QStringLiteral("dev-12"));
        window.panel.SetTypeFilter(MSG_PUSH_DATA);
    }
    window.Settle();
    int n = static_cast<int>(DEFAULT_LOG_BOUND);
    const int batch = static_cast<int>(state.range(1));
    std::vector<double> ms;
    for (auto _ : state) {
        std::vector<LogEntry> entries;
        for (int i = 0; i < batch; ++i) entries.push_back(FleetEntry(n++));
        const auto start = std::chrono::steady_clock::now();
        window.panel.AddEntries(std::move(entries));
        window.Settle();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
    }
    SetMedianCounters(state, ms, window.panel);
    if (window.panel.DroppedCount() == 0) state.SkipWithError("nothing dropped: the log was not at its bound");
}
BENCHMARK(BM_LogPanelBatchWhileFiltered)
    ->ArgsProduct({{0, 1, 2}, {100}})
    ->ArgNames({"filter", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100);

}  // namespace
}  // namespace jrv

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
