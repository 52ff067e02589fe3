// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench serve with a scenario and a conformance report: what is loaded
// before the server starts, the stop when enough devices have ended, and the
// report written after the stop.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "codec/wire_text.h"
#include "net/wait.h"
#include "scenario/conformance.h"
#include "scenario/report_writers.h"
#include "scenario/scenario_run.h"

namespace jrv {

constexpr int EXIT_CHECK_FAILED = 5;

struct ScenarioOptions {
    std::string scenarioPath;  // empty: none
    bool allowFiles = false;   // its push files may lie outside its folder
    std::string reportPath;    // empty: no report
    ReportFormat reportFormat = ReportFormat::JUNIT;
    size_t untilDevices = 0;   // 0: no such stop
    double durationSeconds = 0;  // 0: no such stop
};

class CServeScenario {
public:
    CServeScenario();
    ~CServeScenario();
    CServeScenario(const CServeScenario&) = delete;
    CServeScenario& operator=(const CServeScenario&) = delete;

    // False, with the refusal on standard error, when the scenario cannot be used.
    bool Load(const ScenarioOptions& options, WireEncoding encoding);
    // Hooks the server when a scenario or a report was asked for.
    void Attach(CSimulatedServer& server, CDeviceTransport& transport);
    // Readable once --until-devices connections have ended; -1 without.
    int StopDescriptor() const { return stopEvent_ ? stopEvent_->Get() : NO_DESCRIPTOR; }
    // After the stop: 0 all passed (or no report), EXIT_CHECK_FAILED, or 1 when it cannot be written.
    int WriteReport();

private:
    ScenarioOptions options_;
    Scenario scenario_;
    std::unique_ptr<CConformance> conformance_;
    std::unique_ptr<CScenarioRun> run_;
    std::unique_ptr<CRaisedFlag> stopEvent_;
};

}  // namespace jrv
