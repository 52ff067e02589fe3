// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/scenario_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>

#include "scenario/report_writers.h"
#include "scenario/scenario_reader.h"
#include "server/simulated_server.h"
#include "ui/dialogs.h"
#include "ui/qt_text.h"

namespace jrv {

CScenarioPanel::CScenarioPanel(CDialogs& dialogs, QWidget* parent)
    : QGroupBox(QStringLiteral("场景"), parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("CScenarioPanel"));
    auto* load = new QPushButton(QStringLiteral("载入场景…"), this);
    auto* exportReport = new QPushButton(QStringLiteral("导出报告…"), this);
    enabled_ = new QCheckBox(QStringLiteral("启用规则"), this);
    enabled_->setChecked(true);
    ruleList_ = new QListWidget(this);
    ruleList_->setObjectName(QStringLiteral("scenarioRules"));
    ruleList_->hide();  // until a scenario with rules is loaded: the device list takes the room
    connect(load, &QPushButton::clicked, this, &CScenarioPanel::OnLoad);
    connect(exportReport, &QPushButton::clicked, this, &CScenarioPanel::OnExport);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        if (run_) run_->SetRulesEnabled(on);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addWidget(exportReport);
    buttons->addStretch(1);
    buttons->addWidget(enabled_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(buttons);
    column->addWidget(ruleList_);
}

// Members go in reverse order of declaration, so run_ is destroyed before the conformance_ it was
// given a pointer to. Keep their order in the class.
CScenarioPanel::~CScenarioPanel() = default;

void CScenarioPanel::Attach(CSimulatedServer& server, CDeviceTransport& transport) {
    // The checks come first because the run takes a pointer to them.
    conformance_ = std::make_unique<CConformance>(scenario_.checks, transport.LoopCount());
    run_ = std::make_unique<CScenarioRun>(server, transport, scenario_, conformance_.get());
    // The switch is applied before the hook is set, so the server is never given a run whose rules
    // are in the wrong state.
    run_->SetRulesEnabled(enabled_->isChecked());
    // The server gets a plain pointer while run_ keeps ownership.
    server.SetHook(run_.get());
}

bool CScenarioPanel::LoadScenario(const QString& path) {
    Scenario read;
    const std::string file = ToUtf8(path);
    // A scenario whose push files lie outside its folder is taken only once the user agrees.
    const ScenarioRefusal refusal = ReadScenarioFile(file, read, encoding_, true);
    if (refusal.line != 0) {
        dialogs_.ShowMessage(this, QString::fromUtf16(APP_NAME), FromUtf8(RefusalText(file, refusal)));
        return false;  // what was loaded before stays
    }
    QStringList outside;
    for (const std::string& each : read.filesOutside) outside << FromUtf8(each);
    if (!outside.isEmpty() && !AskToSendLocalFiles(dialogs_, this, QStringLiteral("规则"), outside)) return false;
    scenario_ = std::move(read);
    ShowRules();
    return true;
}

bool CScenarioPanel::ExportReport(const QString& path) {
    // Before any start there are no checks, and the report is written with an empty list of
    // connections.
    const std::vector<ConnectionReport> reports = conformance_ ? conformance_->Reports() : std::vector<ConnectionReport>{};
    const std::string title = scenario_.name.empty() ? std::string("JrvBench") : scenario_.name;
    // The extension alone picks the format, in either case: "a.JSON" gives JSON, while "a.xml" or
    // a bare "a" gives JUnit.
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const std::string text = json ? JsonReport(reports, title) : JunitReport(reports, title);
    std::ofstream out(ToUtf8(path), std::ios::binary | std::ios::trunc);
    // The flush is part of the test because small reports sit in the stream's buffer, and a full
    // disk may show only when they are written out.
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
        dialogs_.ShowMessage(this, QString::fromUtf16(APP_NAME), QStringLiteral("报告写入失败"));
        return false;
    }
    return true;
}

void CScenarioPanel::OnLoad() {
    const QString path = dialogs_.ChooseScenarioFile(this);
    if (!path.isEmpty()) LoadScenario(path);
}

void CScenarioPanel::OnExport() {
    const QString path = dialogs_.ChooseReportFile(this);
    if (!path.isEmpty()) ExportReport(path);
}

void CScenarioPanel::ShowRules() {
    ruleList_->clear();
    ruleList_->setMaximumHeight(90);
    ruleList_->setVisible(!scenario_.rules.empty());
    for (size_t i = 0; i < scenario_.rules.size(); ++i) {
        const ScenarioRule& rule = scenario_.rules[i];
        ruleList_->addItem(FromUtf8(std::to_string(i + 1) + ". " + rule.name + " — " + ActionKindName(rule.action.kind)));
    }
}

}  // namespace jrv
