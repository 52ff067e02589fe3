// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The modal boxes and the file choice of the pages, behind one interface so that
// page tests can answer them instead of a user.
#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace jrv {

// A message box for `text` as ShowMessage shows it: lines are kept whole (a
// JSON example is not rewrapped), tabs shown as blanks, and the box grows to them.
void PrepareMessageBox(QMessageBox& box, const QString& text);

inline constexpr char16_t APP_NAME[] = u"JrvBench";

class CDialogs {
public:
    virtual ~CDialogs() = default;

    // A modal message with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The standard file-open dialog (no filter, no preset name): the chosen
    // file's full path, or an empty text when the user cancelled.
    virtual QString ChooseOpenFile(QWidget* parent) = 0;
    // The standard file-save dialog: the full path of the file to write, or
    // an empty text when the user cancelled.
    virtual QString ChooseSaveFile(QWidget* parent) = 0;
    // A message-set file (*.jrvset.json) to open, or to save into (asking
    // before an existing file is replaced); empty when the user cancelled.
    virtual QString ChooseSetFile(QWidget* parent, bool forSaving);
    // A scenario (JSON) to open, and a file to save a conformance report into
    // (JUnit XML, or JSON by its suffix); empty when the user cancelled.
    virtual QString ChooseScenarioFile(QWidget* parent);
    // A capture to read (pcap, pcapng offered first); empty when the user cancelled.
    virtual QString ChooseCaptureFile(QWidget* parent);
    virtual QString ChooseReportFile(QWidget* parent);
    // A modal question with 是 and 否; true for 是.
    virtual bool Ask(QWidget* parent, const QString& caption, const QString& text);

    // The real boxes.
    static CDialogs& Standard();
};

// Before the content of local files that a file from elsewhere names is read
// or sent (files, each a line, of its `what`: messages of a set, rules of a
// scenario): true when the user agrees.
bool AskToSendLocalFiles(CDialogs& dialogs, QWidget* parent, const QString& what, const QStringList& files);

}  // namespace jrv
