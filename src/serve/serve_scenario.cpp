// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "serve/serve_scenario.h"

#include <cstdio>
#include <fstream>

#include "scenario/scenario_reader.h"
#include "server/simulated_server.h"

namespace jrv {

namespace {

void PrintError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

CServeScenario::CServeScenario() = default;

CServeScenario::~CServeScenario() = default;

bool CServeScenario::Load(const ScenarioOptions& options, WireEncoding encoding) {
    options_ = options;
    if (options.scenarioPath.empty()) return true;
    const ScenarioRefusal refusal = ReadScenarioFile(options.scenarioPath, scenario_, encoding, options.allowFiles);
    if (refusal.line == 0) return true;
    PrintError("scenario refused: " + RefusalText(options.scenarioPath, refusal));
    return false;
}

void CServeScenario::Attach(CSimulatedServer& server, CDeviceTransport& transport) {
    if (options_.scenarioPath.empty() && options_.reportPath.empty() && options_.untilDevices == 0) return;
    if (!options_.reportPath.empty() || options_.untilDevices != 0) {
        conformance_ = std::make_unique<CConformance>(scenario_.checks, transport.LoopCount());
    }
    if (options_.untilDevices != 0) {
        stopEvent_ = std::make_unique<CRaisedFlag>();
        conformance_->SetEndListener([this](size_t ended) {
            if (ended == options_.untilDevices) stopEvent_->Raise();
        });
    }
    run_ = std::make_unique<CScenarioRun>(server, transport, scenario_, conformance_.get());
    server.SetHook(run_.get());
}

int CServeScenario::WriteReport() {
    if (!conformance_ || options_.reportPath.empty()) return 0;
    const std::vector<ConnectionReport> reports = conformance_->Reports();
    const std::string title = scenario_.name.empty() ? std::string("jrvbench serve") : scenario_.name;
    const std::string text =
        options_.reportFormat == ReportFormat::JSON ? JsonReport(reports, title) : JunitReport(reports, title);
    std::ofstream file(options_.reportPath, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
        PrintError("cannot write the report " + options_.reportPath);
        return 1;
    }
    return AllPassed(reports) ? 0 : EXIT_CHECK_FAILED;
}

}  // namespace jrv
