// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Driving the real pages in tests and in the screenshot tool: finding controls
// by name, answering the modal boxes, waiting for what the network brings.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/dialogs.h"

namespace jrv {

// Records every message instead of showing it, and answers the file dialog
// with a preset path (empty: the user cancels).
class CRecordingDialogs final : public CDialogs {
public:
    void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
        captions << caption;
        messages << text;
    }
    QString ChooseOpenFile(QWidget*) override {
        ++fileChoices;
        return chosenFile;
    }
    QString ChooseSaveFile(QWidget*) override {
        ++fileChoices;
        return savedFile;
    }

    QString ChooseCaptureFile(QWidget*) override {
        ++fileChoices;
        return chosenFile;
    }

    QString ChooseSetFile(QWidget*, bool forSaving) override {
        (forSaving ? savedSets : openedSets) += 1;
        return chosenSetFile;
    }

    bool Ask(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return answer;
    }

    QStringList captions;
    QStringList messages;
    QStringList questions;
    bool answer = false;
    QString chosenFile;
    QString savedFile;
    int fileChoices = 0;
    QString chosenSetFile;
    int openedSets = 0;
    int savedSets = 0;
};

template <typename T>
T* Find(const QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Runs the event loop until `done` holds or the safety deadline passes.
inline bool WaitFor(const std::function<bool()>& done, int deadlineMs = 10000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace jrv
