// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/record_button.h"

#include "capture/capture_recorder.h"
#include "ui/dialogs.h"
#include "ui/qt_text.h"

namespace jrv {

CRecordButton::CRecordButton(CDialogs& dialogs, Attach attach, QWidget* parent)
    : QPushButton(TEXT_RECORD, parent), dialogs_(dialogs), attach_(std::move(attach)) {
    setObjectName(QStringLiteral("recordButton"));
    connect(this, &QPushButton::clicked, this, &CRecordButton::OnClicked);
}

// This may call attach_, so whatever that function uses must outlive the button.
CRecordButton::~CRecordButton() { StopRecording(); }

void CRecordButton::OnClicked() {
    if (IsRecording()) {
        StopRecording();
        return;
    }
    const QString path = dialogs_.ChooseSaveFile(window());
    if (path.isEmpty()) return;
    // The recorder's failure comes on its writer thread and is carried over here.
    auto recorder = std::make_shared<CCaptureRecorder>([this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, text = FromUtf8(message)] { OnRecordingFailed(text); }, Qt::QueuedConnection);
    });
    std::string message;
    // Started before it is attached, so a recorder that cannot start is never handed to the page.
    if (!recorder->Start(ToUtf8(path), message)) {
        dialogs_.ShowMessage(window(), QStringLiteral("提示"), FromUtf8(message));
        return;
    }
    recorder_ = std::move(recorder);
    attach_(recorder_);
    setText(TEXT_STOP_RECORDING);
}

void CRecordButton::StopRecording() {
    if (!recorder_) return;
    // Detached before stopping, so the page is told to let go while the recorder still runs.
    attach_(nullptr);
    recorder_->Stop();
    recorder_.reset();
    setText(TEXT_RECORD);
}

void CRecordButton::OnRecordingFailed(const QString& message) {
    // A queued failure can arrive after the user has already stopped; with no recorder left it is
    // ignored.
    if (!recorder_) return;
    StopRecording();
    dialogs_.ShowMessage(window(), QStringLiteral("提示"), message);
}

}  // namespace jrv
