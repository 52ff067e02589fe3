// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/window_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace jrv {
namespace {

// Keeps Qt's messages back while a CStartMessages object lives. Its constructor installs
// HoldMessage and remembers the handler before it; its destructor puts that one back and replays
// the list through it. A fatal message never reaches the replay, as HoldMessage ends the process
// itself. The list and the old handler are shared by the whole file, so two such objects must not
// overlap.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage> held;
QtMessageHandler previous = nullptr;

bool SaysDisplayFailed(const QString& text) { return text.contains(QLatin1String("could not connect to display")); }

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, QByteArray(context.category != nullptr ? context.category : "default"), text});
        return;
    }
    bool display = SaysDisplayFailed(text);
    // The fatal text may not name the cause, so the messages held before it are searched as well.
    for (const HeldMessage& message : held) display = display || SaysDisplayFailed(message.text);
    if (display) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "jrvbench: cannot open display %s\n", name != nullptr ? name : "");
    } else {
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        std::fprintf(stderr, "jrvbench: cannot open the window: %s\n", firstLine.toUtf8().constData());
    }
    // _Exit need not flush stdio buffers, so the line is pushed out first.
    std::fflush(stderr);
    std::_Exit(1);  // Qt aborts after a fatal message; nothing of the window stands yet
}

}  // namespace

CStartMessages::CStartMessages() { previous = qInstallMessageHandler(HoldMessage); }

CStartMessages::~CStartMessages() {
    // The old handler must be back before the replay, or qt_message_output would feed each message
    // into HoldMessage again.
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages = std::exchange(held, {});
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace jrv
