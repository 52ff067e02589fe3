// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The scenario group of the server page: 载入场景… reads a scenario file and
// lists its rules, a switch turns them off, 导出报告… writes the conformance
// report of the connections since the last start. A scenario loaded while
// the server listens applies from the next start.
#pragma once

#include <QGroupBox>
#include <memory>

#include "codec/wire_text.h"
#include "scenario/conformance.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"

class QCheckBox;
class QListWidget;

namespace jrv {

class CDeviceTransport;
class CDialogs;
class CSimulatedServer;

class CScenarioPanel : public QGroupBox {
    Q_OBJECT

public:
    CScenarioPanel(CDialogs& dialogs, QWidget* parent = nullptr);
    ~CScenarioPanel() override;

    // At each start, before the network thread: a fresh run of the checks (and the rules) on the server.
    void Attach(CSimulatedServer& server, CDeviceTransport& transport);
    void SetWireEncoding(WireEncoding encoding) { encoding_ = encoding; }

    // The file actions, also for the tests: false (with a message) when refused.
    bool LoadScenario(const QString& path);
    bool ExportReport(const QString& path);

private:
    void OnLoad();
    void OnExport();
    void ShowRules();

    CDialogs& dialogs_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    Scenario scenario_;
    std::unique_ptr<CConformance> conformance_;
    std::unique_ptr<CScenarioRun> run_;
    QListWidget* ruleList_ = nullptr;
    QCheckBox* enabled_ = nullptr;
};

}  // namespace jrv
