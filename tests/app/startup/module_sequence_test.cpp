// The order in which the program's modules start and stop, what happens when a step fails, and
// the fatal report's text.

#include "AppTestMain.h"
#include "Error.h"
#include "ModuleSequence.h"
#include "Startup.h"

#include <QRegularExpression>
#include <QtTest>
#include <new>
#include <string>
#include <vector>

namespace {

// What the steps did, in order, and which one is to fail. Plain functions (the sequence takes
// function pointers), so the record is shared through these two.
std::vector<std::string> Log;
std::string FailingStep;

void Step(const char* name) {
    Log.emplace_back(name);
    if (FailingStep == name) throw TError(ErrorKind::FileCreate, std::string("failed in ") + name);
}

void StartA() {
    Step("start A");
}
void StopA() {
    Step("stop A");
}
void StartB() {
    Step("start B");
}
void StopB() {
    Step("stop B");
}
void StopC() {
    Step("stop C");
}
void MainSequence() {
    Step("main");
}

// A console-like module without start step first, as the program has it.
const std::vector<TModule> Modules{{nullptr, StopC}, {StartA, StopA}, {StartB, StopB}};

} // namespace

class TestModuleSequence : public QObject {
    Q_OBJECT

  private slots:
    void runsStepsInOrder_data();
    void runsStepsInOrder();
    void reportsEveryFailingStopStep();
    void describesErrors();
    void reportText_data();
    void reportText();
    void settingsFileName_data();
    void settingsFileName();
};

void TestModuleSequence::runsStepsInOrder_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("nothing fails") << ""
                                   << QStringList{"start A", "start B", "main", "stop B", "stop A", "stop C"}
                                   << 0;
    // The failing module stops too, then the report.
    QTest::newRow("first start step")
        << "start A" << QStringList{"start A", "stop A", "stop C", "report: failed in start A"} << 1;
    QTest::newRow("second start step")
        << "start B"
        << QStringList{"start A", "start B", "stop B", "stop A", "stop C", "report: failed in start B"} << 1;
    // Report first, then every stop step.
    QTest::newRow("main sequence") << "main"
                                   << QStringList{"start A", "start B", "main",  "report: failed in main",
                                                  "stop B",  "stop A",  "stop C"}
                                   << 1;
    // The remaining stop steps, then the report.
    QTest::newRow("stop step")
        << "stop B"
        << QStringList{"start A", "start B", "main", "stop B", "stop A", "stop C", "report: failed in stop B"}
        << 1;
    QTest::newRow("last stop step")
        << "stop C"
        << QStringList{"start A", "start B", "main", "stop B", "stop A", "stop C", "report: failed in stop C"}
        << 1;
}

void TestModuleSequence::runsStepsInOrder() {
    QFETCH(QString, failing);
    QFETCH(QStringList, expected);
    QFETCH(int, exitCode);
    Log.clear();
    FailingStep = failing.toStdString();

    const int code = RunModules(Modules, MainSequence,
                                [](const TFatalError& error) { Log.push_back("report: " + error.Message); });

    QStringList log;
    for (const std::string& entry : Log)
        log << QString::fromStdString(entry);
    QCOMPARE(log, expected);
    QCOMPARE(code, exitCode);
}

void TestModuleSequence::reportsEveryFailingStopStep() {
    // A failing main sequence with a failing stop step: both are reported, each in its turn.
    Log.clear();
    FailingStep = "stop A";
    const auto failingMain = [] {
        Log.emplace_back("main");
        throw std::bad_alloc();
    };
    std::vector<std::string> reports;
    const int code = RunModules(Modules, failingMain, [&](const TFatalError& error) {
        reports.push_back(error.Kind);
        Log.push_back("report");
    });
    QCOMPARE(code, 1);
    QCOMPARE(reports, (std::vector<std::string>{"std::bad_alloc", "FileCreateError"}));
    QCOMPARE(Log, (std::vector<std::string>{"start A", "start B", "main", "report", "stop B", "stop A",
                                            "stop C", "report"}));
}

void TestModuleSequence::describesErrors() {
    const auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return DescribeFatalError(std::current_exception(), StartA);
        }
        return TFatalError{};
    };
    const TFatalError settings =
        describe([] { throw TError(ErrorKind::FileOpen, "Cannot open file \"/x.ini\". Permission denied"); });
    QCOMPARE(settings.Kind, std::string("FileOpenError"));
    QCOMPARE(settings.Message, std::string("Cannot open file \"/x.ini\". Permission denied"));
    // The address is where the step lives in the program, the same in every run.
    QVERIFY(settings.Address != 0);
    QVERIFY(settings.Address != reinterpret_cast<std::uintptr_t>(&StartA));

    const TFatalError standard = describe([] { throw std::out_of_range("index"); });
    QCOMPARE(standard.Kind, std::string("std::out_of_range"));
    QCOMPARE(standard.Message, std::string("index"));

    const TFatalError unknown = describe([] { throw 7; });
    QCOMPARE(unknown.Kind, std::string("Exception"));
    QCOMPARE(unknown.Message, std::string());
}

void TestModuleSequence::reportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("message without full stop")
        << "Cannot create file \"/opt/tarnwick.ini\". Permission denied"
        << "Exception FileCreateError in module tarnwick at 0001A2B0.\n"
           "Cannot create file \"/opt/tarnwick.ini\". Permission denied.\n";
    QTest::newRow("message with full stop") << "Stream write error."
                                            << "Exception FileCreateError in module tarnwick at 0001A2B0.\n"
                                               "Stream write error.\n";
    // Unlike the message loop's box, only a full stop counts here.
    QTest::newRow("message ending in a parenthesis")
        << "(disk full)"
        << "Exception FileCreateError in module tarnwick at 0001A2B0.\n"
           "(disk full).\n";
    QTest::newRow("empty message") << ""
                                   << "Exception FileCreateError in module tarnwick at 0001A2B0.\n"
                                      "\n";
}

void TestModuleSequence::reportText() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const TFatalError error{"FileCreateError", message.toStdString(), 0x1A2B0};
    QCOMPARE(QString::fromStdString(FatalReportText(error, "tarnwick")), expected);
}

void TestModuleSequence::settingsFileName_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("settings");
    QTest::newRow("no extension") << "/usr/bin/tarnwick"
                                  << "/usr/bin/tarnwick.ini";
    QTest::newRow("extension replaced") << "/opt/tarnwick.bin"
                                        << "/opt/tarnwick.ini";
    QTest::newRow("last extension only") << "/opt/tarnwick.v1.exe"
                                         << "/opt/tarnwick.v1.ini";
    QTest::newRow("dot in a folder name") << "/opt/tools.d/tarnwick"
                                          << "/opt/tools.d/tarnwick.ini";
    QTest::newRow("no folder") << "tarnwick"
                               << "tarnwick.ini";
}

void TestModuleSequence::settingsFileName() {
    QFETCH(QString, program);
    QFETCH(QString, settings);
    QCOMPARE(QString::fromStdString(SettingsFileNameFor(program.toStdString())), settings);
}

TARNWICK_TEST_MAIN(TestModuleSequence)
#include "module_sequence_test.moc"
