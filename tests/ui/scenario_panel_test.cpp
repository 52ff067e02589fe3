// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The scenario group of the server page: a loaded scenario's rules listed and
// applied to real devices, its switch, a refused file, the exported report.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "codec/device_builders.h"
#include "page_driver.h"
#include "test_classes.h"
#include "test_peers.h"
#include "ui/scenario_panel.h"
#include "ui/simulator_server_page.h"

namespace jrv {
namespace {

// Loads scenario files through the panel of a live server page and checks the outcome in three
// places: the rule list, the text the recording dialogs caught, and the bytes a TCP device reads
// back. Each test gets a new page and new dialogs from init, while the temporary folder is shared
// by the whole run, so the tests use file names of their own.
void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    // A failed QVERIFY normally returns from this helper only; the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as empty, so the caller's contains() check is what fails.
QByteArray ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class CScenarioPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        page_ = std::make_unique<CSimulatorServerPage>(*dialogs_);
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
        panel_ = page_->findChild<CScenarioPanel*>(QStringLiteral("CScenarioPanel"));
        QVERIFY(panel_ != nullptr);
    }
    // The page goes before the next init replaces the dialogs it was given by reference; panel_
    // points into the page and is found anew there.
    void cleanup() { page_.reset(); }

    void LoadedRulesApplyUntilSwitchedOffAndTheReportIsExported() {
        const QString scenario = folder_.filePath(QStringLiteral("twice.json"));
        WriteText(scenario, R"({"format": 1, "rules": [
            {"name": "pings twice", "match": {"type": "ping"}, "action": {"kind": "twice"}}]})");
        QVERIFY(panel_->LoadScenario(scenario));
        QListWidget* rules = Find<QListWidget>(*page_, "scenarioRules");
        QCOMPARE(rules->count(), 1);
        QCOMPARE(rules->item(0)->text(), QStringLiteral("1. pings twice — twice"));

        // An empty port field means port 0: the system picks a free one, read back with
        // ListeningPort().
        Find<QLineEdit>(*page_, "portField")->setText(QString());
        QTest::mouseClick(Find<QPushButton>(*page_, "startButton"), Qt::LeftButton);
        QVERIFY(page_->IsListening());
        TestDevice device(page_->ListeningPort());
        device.Send(ConnectPacket("dev-a"));
        // The connect answer is read off first, so that the next read holds ping answers only.
        QCOMPARE(device.Read(4).size(), size_t{4});
        device.Send(Bytes{0xC0, 0x00});
        // One ping answer is two bytes, D0 00; the rule doubles it to four.
        QCOMPARE(device.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));

        // Looked up without a name, so this relies on the switch being the first check box found
        // in the page.
        page_->findChild<QCheckBox*>()->setChecked(false);
        device.Send(Bytes{0xC0, 0x00});
        device.Send(Bytes{0xC0, 0x00});
        QCOMPARE(device.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));  // one answer for each of the two

        const QString junit = folder_.filePath(QStringLiteral("report.xml"));
        const QString json = folder_.filePath(QStringLiteral("report.json"));
        // The same call writes both reports; only the file's extension differs.
        QVERIFY(panel_->ExportReport(junit));
        QVERIFY(panel_->ExportReport(json));
        // The match stops at the colon because the device's port changes from run to run.
        QVERIFY(ReadText(junit).contains("<testsuite name=\"dev-a 127.0.0.1:"));
        QVERIFY(ReadText(junit).contains("failures=\"0\""));
        QVERIFY(ReadText(json).contains("\"deviceId\":\t\"dev-a\""));
        QVERIFY(dialogs_->messages.isEmpty());
    }

    void RefusedScenarioKeepsTheRulesLoadedBefore() {
        const QString good = folder_.filePath(QStringLiteral("good.json"));
        const QString bad = folder_.filePath(QStringLiteral("bad.json"));
        // A rule needs neither a name nor a match to load.
        WriteText(good, R"({"format": 1, "rules": [{"action": {"kind": "drop"}}]})");
        WriteText(bad, "{\"format\": 1,\n \"rules\": [{\"acton\": {}}]}");
        QVERIFY(panel_->LoadScenario(good));
        QVERIFY(!panel_->LoadScenario(bad));
        QCOMPARE(dialogs_->messages, QStringList{bad + QStringLiteral(":2:22: rules[0].acton: unknown field")});
        QCOMPARE(Find<QListWidget>(*page_, "scenarioRules")->count(), 1);
    }

    // A push file outside the scenario's folder: asked first, as a message
    // set's files are; refused when the answer is no, taken when it is yes.
    void AScenarioPushingAFileOutsideItsFolderIsTakenOnlyWhenAllowed() {
        const QString secret = folder_.filePath(QStringLiteral("secret.txt"));
        WriteText(secret, "secret");
        QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("shared")));
        const QString scenario = folder_.filePath(QStringLiteral("shared/push.json"));
        WriteText(scenario, R"({"format": 1, "rules": [{"action": {"kind": "push", "file": "../secret.txt"}}]})");
        dialogs_->answer = false;
        QVERIFY(!panel_->LoadScenario(scenario));
        // The question quotes the path as the scenario writes it, not the resolved one.
        QCOMPARE(dialogs_->questions,
                 QStringList{QStringLiteral("这些规则会发送本机文件的内容：\n../secret.txt\n要发送吗？")});
        QCOMPARE(Find<QListWidget>(*page_, "scenarioRules")->count(), 0);
        dialogs_->answer = true;
        // The earlier refusal is not remembered: the same file is asked about again.
        QVERIFY(panel_->LoadScenario(scenario));
        QCOMPARE(Find<QListWidget>(*page_, "scenarioRules")->count(), 1);
        // One inside its folder is taken unasked.
        WriteText(folder_.filePath(QStringLiteral("shared/body.bin")), "body");
        WriteText(scenario, R"({"format": 1, "rules": [{"action": {"kind": "push", "file": "body.bin"}}]})");
        QVERIFY(panel_->LoadScenario(scenario));
        // Two questions for three loads; the answer is still yes here, so only this count shows
        // that the last load did not ask.
        QCOMPARE(dialogs_->questions.size(), 2);
    }

private:
    QTemporaryDir folder_;
    // Declared before page_, so it is destroyed after it.
    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CSimulatorServerPage> page_;
    CScenarioPanel* panel_ = nullptr;
};

JRV_REGISTER_TEST(CScenarioPanelTest);

}  // namespace jrv

#include "scenario_panel_test.moc"
