// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The window's memory with the translator in front, offscreen: the peak
// resident size of this process from its start through a paste of the hex
// text of a 3 MiB binary save and ten keystrokes typed after it, beside the
// time of the paste and of each keystroke (to the end of its repaint).
// The text is made by a child process and handed over by the clipboard only
// when it is pasted, as another program's clipboard would hand it over, so
// what is measured is what the window holds. Prints one JSON object.
//
//   translator_memory
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/message_catalogue.h"
#include "page_driver.h"
#include "payload/encode_message.h"
#include "ui/jrvbench_receiver.h"
#include "ui/long_text_edit.h"
#include "ui/text_find.h"
#include "ui/text_rows_view.h"
#include "ui/translator_page.h"

using namespace jrv;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int KEYSTROKES = 10;

// The largest binary save's hex text written to `path` (a child's work).
int WriteSaveDataHex(const QString& folder) {
    const std::string data = QDir(folder).filePath(QStringLiteral("data.bin")).toStdString();
    std::ofstream file(data, std::ios::binary);
    for (uint32_t i = 0; i < MAX_BINARY_DATA; ++i) file.put(static_cast<char>(i * 31));
    file.close();
    EncodeFields fields;
    fields.description = R"({"ds_id":"pic"})";
    fields.dataOrPath = data;
    const std::string hexText = EncodeMessage(MSG_SAVE_DATA, SAVE_BINARY, fields).hexText;
    std::ofstream text(QDir(folder).filePath(QStringLiteral("hex.txt")).toStdString(), std::ios::binary);
    text.write(hexText.data(), static_cast<std::streamsize>(hexText.size()));
    return text.good() && !hexText.empty() ? 0 : 1;
}

// Plain text read from a file when it is asked for, in UTF-8 as it crosses
// between programs.
class CFileClipboardData final : public QMimeData {
public:
    explicit CFileClipboardData(QString path) : path_(std::move(path)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& format) const override { return format == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        QFile file(path_);
        if (format != QStringLiteral("text/plain") || !file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

private:
    QString path_;
};

// The peak resident size so far and the resident size now, in kB.
long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) kb = std::strtol(line + length + 1, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}
double Megabytes(long kb) { return static_cast<double>(kb) * 1024 / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::string(argv[1]) == "--write-text") return WriteSaveDataHex(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--write-text"), folder.path()}) != 0) {
        std::fprintf(stderr, "the hex text was not made\n");
        return 1;
    }
    const QString textPath = folder.filePath(QStringLiteral("hex.txt"));
    const qint64 textBytes = QFileInfo(textPath).size();

    CRecordingDialogs dialogs;
    CJrvBenchReceiver window(dialogs);
    window.resize(1400, 900);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.Tabs()->setCurrentIndex(PAGE_TRANSLATOR);
    CTranslatorPage& page = *window.TranslatorPage();
    CLongTextEdit* hexBox = Find<CLongTextEdit>(page, "hexBox");
    hexBox->setFocus();
    auto paint = [&] {
        window.repaint();
        QCoreApplication::processEvents();
    };
    paint();
    QApplication::clipboard()->setMimeData(new CFileClipboardData(textPath));
    const long beforeKb = StatusKb("VmHWM:");

    const Clock::time_point pasteStart = Clock::now();
    QTest::keyClick(hexBox, Qt::Key_V, Qt::ControlModifier);
    paint();
    const double pasteMs = std::chrono::duration<double, std::milli>(Clock::now() - pasteStart).count();
    const long pastedKb = StatusKb("VmHWM:");
    // Looked for as the find box does, through the shown rows: the whole
    // listing text is not made here.
    const CRowSource& listing = *Find<CTextRowsView>(page, "analysisBox")->Source();
    const bool pasted = static_cast<qint64>(hexBox->Text().size()) == textBytes &&
                        FindInRows(listing, "不打印二进制数据", 0) != NOT_FOUND;

    std::vector<double> keyMs;
    for (int i = 0; i < KEYSTROKES; ++i) {
        const Clock::time_point start = Clock::now();
        QTest::keyClick(hexBox, Qt::Key_Space);  // at the end of the text: still a valid packet, analysed anew
        paint();
        keyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const bool typed = hexBox->Text().size() == static_cast<size_t>(textBytes) + KEYSTROKES &&
                       FindInRows(listing, "不打印二进制数据", 0) != NOT_FOUND;
    std::sort(keyMs.begin(), keyMs.end());
    std::printf(
        "{\"peakMB\":%.1f,\"beforePasteMB\":%.1f,\"afterPasteMB\":%.1f,\"residentMB\":%.1f,\"pasteMs\":%.1f,"
        "\"keystrokeMs\":{\"median\":%.1f,\"max\":%.1f},\"hexMB\":%.1f,\"listingMB\":%.2f,\"ok\":%s}\n",
        Megabytes(StatusKb("VmHWM:")), Megabytes(beforeKb), Megabytes(pastedKb), Megabytes(StatusKb("VmRSS:")), pasteMs,
        keyMs[keyMs.size() / 2], keyMs.back(), static_cast<double>(textBytes) / 1e6,
        static_cast<double>(listing.TextSize()) / 1e6, pasted && typed ? "true" : "false");
    return pasted && typed ? 0 : 1;
}
