// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// 录制…: records a page's connections into a pcap file the user names, until
// it is pressed again (停止录制) or the page's connection or listening ends.
// The page gives the function that hands the recorder to its transport.
#pragma once

#include <QPushButton>
#include <functional>
#include <memory>

namespace jrv {

class CCaptureRecorder;
class CDialogs;
class CTrafficObserver;

inline const QString TEXT_RECORD = QStringLiteral("录制…");
inline const QString TEXT_STOP_RECORDING = QStringLiteral("停止录制");

class CRecordButton : public QPushButton {
    Q_OBJECT

public:
    using Attach = std::function<void(std::shared_ptr<CTrafficObserver>)>;

    CRecordButton(CDialogs& dialogs, Attach attach, QWidget* parent = nullptr);
    ~CRecordButton() override;

    bool IsRecording() const { return recorder_ != nullptr; }
    // Ends a recording under way (the page's connection or listening ended).
    void StopRecording();

private:
    void OnClicked();
    void OnRecordingFailed(const QString& message);

    CDialogs& dialogs_;
    Attach attach_;
    std::shared_ptr<CCaptureRecorder> recorder_;
};

}  // namespace jrv
