// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger's message set: a side list of named messages with their
// delays and expected answers, open and save, and the runners that send
// them: a sequence, auto-ping and repeats. The page supplies the panel's
// fields, the server and the connection.
#pragma once

#include <QGroupBox>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "msgset/message_set.h"
#include "msgset/repeat_run.h"
#include "msgset/sequence_run.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QSpinBox;

namespace jrv {

class CAutoPing;
class CDialogs;
class CTrafficWatch;
class IMessageLink;

// What the panel asks of the debugger page.
class IMessageSetPage {
public:
    virtual ~IMessageSetPage() = default;
    // The message in the editor panel, fields as typed; false when no message is chosen.
    virtual bool ReadCurrentMessage(StoredMessage& message) = 0;
    // Chooses the message's type and subtype and fills its panel as if typed.
    virtual void ShowStoredMessage(const StoredMessage& message) = 0;
    virtual void ReadServer(MessageSet& set) = 0;  // host, port and encoding
    virtual void ShowServer(const MessageSet& set) = 0;
    // Hands the server to the client before a run; false when the port box failed its check.
    virtual bool PrepareServer() = 0;
    virtual WireEncoding CurrentEncoding() const = 0;
    // A sequence or repeat began or ended: the page's own send controls follow.
    virtual void RunChanged(bool running) = 0;
};

class CMessageSetPanel : public QGroupBox {
    Q_OBJECT

public:
    CMessageSetPanel(IMessageSetPage& page, CDialogs& dialogs, IMessageLink& link, CTrafficWatch& watch,
                     QWidget* parent = nullptr);
    ~CMessageSetPanel() override;

    const MessageSet& Set() const { return set_; }
    StepMark Mark(size_t index) const { return index < marks_.size() ? marks_[index] : StepMark::NONE; }
    // A sequence or repeat is under way (until its end has been shown).
    bool Running() const { return running_; }
    // Ends every runner and waits for it; the page calls it before its client goes.
    void StopAll();

private:
    QWidget* MakeListButtons(QWidget* parent);
    QWidget* MakeMessageSettings(QWidget* parent);
    QWidget* MakeRunControls(QWidget* parent);

    void OnSelectionChanged();
    void OnAdd();
    void OnUpdate();
    void OnDelete();
    void OnMove(int step);
    void OnOpen();
    void OnSave();
    void OnItemRenamed(QTreeWidgetItem* item);
    void OnSettingsEdited();
    void OnSequence();
    void OnRepeat();
    void OnStop();
    void OnAutoPing();
    void OnRunFinished();

    int CurrentIndex() const;
    void ShowList(int current);
    void ShowItem(int index);
    void ShowSettings();
    // 先重新连接 is on while the set begins with a connect request, off otherwise.
    void FollowFirstMessage();
    void SetRunning(bool running);
    // The chosen messages (all when none is chosen) as steps; false after telling the user why.
    bool BuildSteps(std::vector<size_t>& indexes, std::vector<SequenceStep>& steps);
    template <typename Work>
    void StartRunner(Work work);

    IMessageSetPage& page_;
    CDialogs& dialogs_;
    IMessageLink& link_;
    CTrafficWatch& watch_;
    MessageSet set_;
    std::vector<StepMark> marks_;  // one per message, shown beside its name
    bool filling_ = false;         // the program, not the user, is changing the controls
    bool running_ = false;
    bool startsWithConnect_ = false;  // what FollowFirstMessage last saw

    QTreeWidget* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QSpinBox* delayBox_ = nullptr;
    QComboBox* expectList_ = nullptr;
    QSpinBox* returnCodeBox_ = nullptr;
    QSpinBox* withinBox_ = nullptr;
    QPushButton* sequenceButton_ = nullptr;
    QCheckBox* goOnBox_ = nullptr;
    QCheckBox* reconnectBox_ = nullptr;
    QSpinBox* repeatTimesBox_ = nullptr;
    QSpinBox* repeatEveryBox_ = nullptr;
    QPushButton* repeatButton_ = nullptr;
    QLabel* repeatCounts_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QCheckBox* autoPingBox_ = nullptr;
    QSpinBox* pingIntervalBox_ = nullptr;

    std::unique_ptr<CAutoPing> autoPing_;
    std::jthread runner_;  // the sequence or repeat under way
};

}  // namespace jrv
