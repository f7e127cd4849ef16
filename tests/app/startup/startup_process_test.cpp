// The program as a process: started from a copy in a temporary folder (so that its settings file
// lands there), ended by Escape or by a close request, with the settings file and the exit code it
// leaves behind. SIGTERM closes the window as its close box does.

#include "AppTestMain.h"
#include "ProgramCopy.h"
#include "TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A home folder that the user the program runs as may write to.
class TUserHome {
  public:
    TUserHome() {
        // A folder nobody cannot own shows in the run's failure that follows.
        if (RunningAsRoot() && chown(Folder_.Root().c_str(), Nobody, Nobody) != 0) std::perror("chown");
    }
    QString Path() const { return QString::fromStdString(Folder_.Root()); }
    std::string Path(const std::string& name) const { return Folder_.Path(name); }

  private:
    TTempDir Folder_;
};

// The fatal report, as the last lines of standard error.
const QRegularExpression
    FatalReport(QStringLiteral(R"(Exception \S+ in module tarnwick at [0-9A-F]{8,}\.\n(.*)\n$)"));

// What stands where the settings file belongs.
enum class TSettingsNode { UnreadableFile, Folder, Fifo, HugeFile, ManySections };

} // namespace

Q_DECLARE_METATYPE(TSettingsNode)

class TestStartupProcess : public QObject {
    Q_OBJECT

  private slots:
    void closeStoresDialogsAndWritesSettings();
    void escapeLeavesFirstRunSettingsEmpty();
    void unwritableSettingsEndWithReport();
    void writableSettingsInALockedFolderAreWrittenInPlace();
    void unreadableSettingsStopStartAndStayAsTheyWere_data();
    void unreadableSettingsStopStartAndStayAsTheyWere();
    void consoleWithoutTerminalRunsOn();
    void toolkitOptionsAreTheProgramsParameters();
    void pictureParameterShowsWhatTheButtonLoads();
    void readOnlyFolderKeepsSettingsWithTheUser_data();
    void readOnlyFolderKeepsSettingsWithTheUser();
    void helpAndVersionNeedNoWindow_data();
    void helpAndVersionNeedNoWindow();
    void unknownOptionIsAShortUsageError_data();
    void unknownOptionIsAShortUsageError();
    void noDisplayIsSaidNotAborted_data();
    void noDisplayIsSaidNotAborted();
};

void TestStartupProcess::closeStoresDialogsAndWritesSettings() {
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    copy.Start(process, {});
    QVERIFY2(WaitUntilWindowShown(process), process.readAllStandardError().constData());

    kill(pid_t(process.processId()), SIGTERM);

    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray settings = Contents(copy.Settings());
    QVERIFY2(settings.startsWith("[Form_Main]\r\nDlg_LoadPalette.FileName=palette.bin\r\n"),
             settings.constData());
    QCOMPARE(settings.count("\r\n"), 22);
    QVERIFY(settings.contains(("Dlg_SaveVRAM.InitialDir=" + copy.Folder() + "\r\n").c_str()));
}

void TestStartupProcess::escapeLeavesFirstRunSettingsEmpty() {
    // A real key press needs a display: a private virtual one, and a tool that types into it.
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfbRun.isEmpty() || xdotool.isEmpty()) QSKIP("needs xvfb-run and xdotool");
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess session;
    QProcessEnvironment environment = copy.DisplayEnvironment();
    session.setProcessEnvironment(environment);
    session.setWorkingDirectory(QString::fromStdString(copy.Folder()));
    // The script's exit code is the program's.
    session.start(xvfbRun,
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                   QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("./tarnwick & program=$!; "
                                  "timeout 60 xdotool search --sync --onlyvisible --name '^tarnwick v1\\.0$' "
                                  "windowfocus --sync key Escape; "
                                  "wait $program")});
    QVERIFY(session.waitForFinished(2 * StartTimeoutMs));
    QCOMPARE(session.exitCode(), 0);
    QVERIFY(FileExists(copy.Settings()));
    QCOMPARE(Contents(copy.Settings()), QByteArray());
}

// Neither the program's folder nor the home folder (the program's, here) can be written to.
void TestStartupProcess::unwritableSettingsEndWithReport() {
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    const bool shown = copy.RunInLockedFolderUntilClosed(process);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(shown, qPrintable(errors));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QRegularExpressionMatch report = FatalReport.match(errors);
    QVERIFY2(report.hasMatch(), qPrintable(errors));
    QVERIFY2(report.captured(1).startsWith(QStringLiteral("Cannot create file \"")), qPrintable(errors));
    QVERIFY(report.captured(1).endsWith(u'.'));
    QVERIFY(!FileExists(copy.Settings()));
}

void TestStartupProcess::writableSettingsInALockedFolderAreWrittenInPlace() {
    // An ordinary user with a settings file open to all in a folder that is not theirs: the file
    // is rewritten where it is, as no temporary file can be made beside it.
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    const std::string settings = copy.Settings();
    {
        QFile file(QString::fromStdString(settings));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Form_Main]\r\nDlg_SaveVRAM.FilterIndex=2\r\n");
    }
    chmod(settings.c_str(), 0666);
    struct stat before {};
    stat(settings.c_str(), &before);

    QProcess process;
    const bool shown = copy.RunInLockedFolderUntilClosed(process);
    QVERIFY2(shown, process.readAllStandardError().constData());

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray written = Contents(settings);
    QVERIFY2(written.contains("Dlg_SaveVRAM.FilterIndex=2\r\n"), written.constData());
    QCOMPARE(written.count("\r\n"), 22);
    struct stat after {};
    stat(settings.c_str(), &after);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(QDir(QString::fromStdString(copy.Folder()))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("tarnwick"), QStringLiteral("tarnwick.ini")}));
}

void TestStartupProcess::unreadableSettingsStopStartAndStayAsTheyWere_data() {
    QTest::addColumn<TSettingsNode>("node");
    QTest::addColumn<bool>("withTheUser");
    QTest::addColumn<QString>("reason");
    const QString denied = QStringLiteral("Permission denied");
    const QString folder = QStringLiteral("Is a directory");
    QTest::newRow("file without read permission") << TSettingsNode::UnreadableFile << false << denied;
    QTest::newRow("folder in its place") << TSettingsNode::Folder << false << folder;
    QTest::newRow("user's file without read permission") << TSettingsNode::UnreadableFile << true << denied;
    QTest::newRow("folder in the user's file's place") << TSettingsNode::Folder << true << folder;
    // A pipe without a writer once held the start up for ever, with no window and no message.
    QTest::newRow("pipe in its place")
        << TSettingsNode::Fifo << false << QStringLiteral("Not a regular file");
    // Files no run of the program writes, which once took seconds and a gigabyte to start.
    QTest::newRow("file of 1 GiB (sparse)")
        << TSettingsNode::HugeFile << false
        << QStringLiteral("File too large: a settings file is read up to 1 MiB");
    QTest::newRow("file of 1,001 sections")
        << TSettingsNode::ManySections << false
        << QStringLiteral("Too many sections: a settings file is read up to 1,000 sections");
}

void TestStartupProcess::unreadableSettingsStopStartAndStayAsTheyWere() {
    QFETCH(TSettingsNode, node);
    QFETCH(bool, withTheUser);
    QFETCH(QString, reason);
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    // The user's file is the one in use when the program's folder is read-only and holds none.
    TUserHome home;
    if (withTheUser) {
        if (!RunningAsRoot()) chmod(copy.Folder().c_str(), 0555);
        QVERIFY(mkdir(home.Path(".config").c_str(), 0755) == 0);
        QVERIFY(mkdir(home.Path(".config/tarnwick").c_str(), 0755) == 0);
    }
    const std::string settings = withTheUser ? home.Path(".config/tarnwick/tarnwick.ini") : copy.Settings();
    const QByteArray original = "[Form_Main]\r\nDlg_SaveVRAM.FilterIndex=2\r\n";
    if (node == TSettingsNode::Folder) {
        QVERIFY(mkdir(settings.c_str(), 0755) == 0);
    } else if (node == TSettingsNode::Fifo) {
        QVERIFY(mkfifo(settings.c_str(), 0666) == 0);
    } else if (node == TSettingsNode::HugeFile) {
        QFile file(QString::fromStdString(settings));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
        QVERIFY(file.resize(qint64{1} << 30));
    } else if (node == TSettingsNode::ManySections) {
        QFile file(QString::fromStdString(settings));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i <= 1000; ++i)
            file.write(QStringLiteral("[S%1]\r\nKey=1\r\n").arg(i).toLatin1());
    } else {
        QFile file(QString::fromStdString(settings));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
        file.close();
        chmod(settings.c_str(), 0200);
    }
    struct stat before {};
    stat(settings.c_str(), &before);

    QProcess process;
    copy.Start(process, {{}, true, false, home.Path(), {}});
    // It ends by itself, before any window is shown.
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QRegularExpressionMatch report = FatalReport.match(errors);
    QVERIFY2(report.hasMatch(), qPrintable(errors));
    QVERIFY2(report.captured(1).startsWith(QStringLiteral("Cannot open file \"") +
                                           QString::fromStdString(settings)),
             qPrintable(errors));
    QVERIFY2(report.captured(1).contains(reason), qPrintable(errors));

    struct stat after {};
    stat(settings.c_str(), &after);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    if (node == TSettingsNode::UnreadableFile) {
        chmod(settings.c_str(), 0600);
        QCOMPARE(Contents(settings), original);
    }
    chmod(copy.Folder().c_str(), 0755);
    QVERIFY(!FileExists(withTheUser ? copy.Settings() : home.Path(".config/tarnwick/tarnwick.ini")));
}

void TestStartupProcess::consoleWithoutTerminalRunsOn() {
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    copy.Start(process, {{QStringLiteral("/console")}, false, true, {}, {}});
    QVERIFY2(WaitUntilWindowShown(process), process.readAllStandardError().constData());

    kill(pid_t(process.processId()), SIGTERM);

    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(Contents(copy.Settings()).count("\r\n"), 22);
}

namespace {

// xvfb-run, when it and the tools that RunOnDisplay drives the display with are there; else empty.
QString DisplayRunner() {
    for (const char* tool : {"xdotool", "script", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return {};
    return QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
}

// What a run on a private display showed: the window's title and picture, and what reached the
// terminal the program was given.
struct TShownRun {
    int ExitCode = -1;
    QByteArray Title;
    QByteArray Picture; // raw RGB of the main window
    QByteArray Terminal;
};

// Starts the copy with the parameters under a private display and a terminal of its own, waits for
// its window by its class (its title is under test), runs the shell commands of actions on it (the
// window's id in $id), lets it settle, records it and ends it by Escape.
TShownRun RunOnDisplay(const TProgramCopy& copy, const QStringList& parameters, const QString& xvfbRun,
                       const QString& actions = {}) {
    QString command = QStringLiteral("./tarnwick");
    for (const QString& parameter : parameters)
        command += QStringLiteral(" '") + parameter + QStringLiteral("'");
    QProcess session;
    QProcessEnvironment environment = copy.DisplayEnvironment();
    environment.insert(QStringLiteral("COMMAND"), command);
    environment.insert(QStringLiteral("ACTIONS"), actions.isEmpty() ? QStringLiteral(":") : actions);
    session.setProcessEnvironment(environment);
    session.setWorkingDirectory(QString::fromStdString(copy.Folder()));
    // The picture is taken once two shots half a second apart agree, so that painting is over.
    const QString script = QStringLiteral(
        "rm -f terminal.log title.txt shot.rgb; "
        "script -qfec \"$COMMAND\" terminal.log >/dev/null 2>&1 & runner=$!; "
        "id=$(timeout 60 xdotool search --sync --onlyvisible --class '^tarnwick$' | head -n 1); "
        "[ -n \"$id\" ] || { kill $runner; exit 90; }; "
        "eval \"$ACTIONS\"; "
        "xdotool getwindowname \"$id\" > title.txt; "
        "import -window \"$id\" -depth 8 rgb:last.rgb; "
        "for i in $(seq 40); do sleep 0.5; import -window \"$id\" -depth 8 rgb:shot.rgb; "
        "  cmp -s shot.rgb last.rgb && break; mv shot.rgb last.rgb; done; "
        "xdotool windowfocus --sync \"$id\" key Escape; "
        "wait $runner");
    session.start(xvfbRun,
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                   QStringLiteral("sh"), QStringLiteral("-c"), script});
    TShownRun run;
    if (!session.waitForFinished(2 * StartTimeoutMs)) return run;
    run.ExitCode = session.exitCode();
    const std::string folder = copy.Folder() + "/";
    run.Title = Contents(folder + "title.txt").trimmed();
    run.Picture = Contents(folder + "shot.rgb");
    run.Terminal = Contents(folder + "terminal.log");
    return run;
}

} // namespace

void TestStartupProcess::toolkitOptionsAreTheProgramsParameters() {
    // Options the toolkit would otherwise take for itself: a title, a mirrored layout, a style
    // that would swallow the switch after it. Only "/console" may have an effect.
    const QString xvfbRun = DisplayRunner();
    if (xvfbRun.isEmpty()) QSKIP("needs xvfb-run, xdotool, script and import");
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    const QByteArray consoleTitle = "\x1b]0;tarnwick PID#";

    const TShownRun plain = RunOnDisplay(copy, {}, xvfbRun);
    QCOMPARE(plain.ExitCode, 0);
    QCOMPARE(plain.Title, QByteArray("tarnwick v1.0"));
    QVERIFY(!plain.Picture.isEmpty());
    QVERIFY(!plain.Terminal.contains(consoleTitle));

    struct TCase {
        QStringList Parameters;
        bool Console;
    } const cases[] = {
        {{QStringLiteral("-qwindowtitle"), QStringLiteral("HELLO")}, false},
        {{QStringLiteral("-reverse")}, false},
        {{QStringLiteral("-style"), QStringLiteral("/console")}, true},
    };
    for (const TCase& c : cases) {
        const QString name = c.Parameters.join(u' ');
        const TShownRun run = RunOnDisplay(copy, c.Parameters, xvfbRun);
        QVERIFY2(run.ExitCode == 0,
                 qPrintable(name + QStringLiteral(": exit code ") + QString::number(run.ExitCode)));
        QVERIFY2(run.Title == plain.Title,
                 qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(run.Title)));
        QVERIFY2(run.Picture == plain.Picture,
                 qPrintable(name + QStringLiteral(": the window looks different")));
        QVERIFY2(run.Terminal.contains(consoleTitle) == c.Console,
                 qPrintable(name + QStringLiteral(": console ") + (c.Console ? "not opened" : "opened")));
    }
}

// What "Open with tarnwick" does: the picture named on the command line shows as the picture
// button shows it, on a real display, to the pixel.
void TestStartupProcess::pictureParameterShowsWhatTheButtonLoads() {
    const QString xvfbRun = DisplayRunner();
    if (xvfbRun.isEmpty()) QSKIP("needs xvfb-run, xdotool, script and import");
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    const std::string picture = copy.Folder() + "/track.bmp";
    QVERIFY(QFile::copy(QStringLiteral(TARNWICK_SAMPLES_DIR "/track.bmp"), QString::fromStdString(picture)));

    const TShownRun byParameter = RunOnDisplay(copy, {QString::fromStdString(picture)}, xvfbRun);
    QCOMPARE(byParameter.ExitCode, 0);
    QCOMPARE(byParameter.Title, QByteArray("track.bmp - tarnwick v1.0"));

    // Alt+L and Space press the picture button; its dialog takes the typed path.
    const TShownRun byButton = RunOnDisplay(
        copy, {}, xvfbRun,
        QStringLiteral("xdotool windowfocus --sync \"$id\" key --delay 100 alt+l space; sleep 2; "
                       "xdotool type --delay 10 '%1'; xdotool key Return; sleep 1;")
            .arg(QString::fromStdString(picture)));
    QCOMPARE(byButton.ExitCode, 0);
    QCOMPARE(byButton.Title, byParameter.Title);
    QVERIFY(!byParameter.Picture.isEmpty());
    QVERIFY2(byButton.Picture == byParameter.Picture, "the window looks different");

    // A parameter meant as a file that is not there is said in a box, which OK closes; the window
    // stays empty.
    const TShownRun missing = RunOnDisplay(
        copy, {QStringLiteral("no-such-picture.bmp")}, xvfbRun,
        QStringLiteral("box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Error$' | head -n 1); "
                       "[ -n \"$box\" ] && echo shown > box.txt; "
                       "xdotool windowfocus --sync \"$box\" key Return; sleep 0.5;"));
    QCOMPARE(missing.ExitCode, 0);
    QCOMPARE(missing.Title, QByteArray("tarnwick v1.0"));
    QCOMPARE(Contents(copy.Folder() + "/box.txt").trimmed(), QByteArray("shown"));
}

void TestStartupProcess::readOnlyFolderKeepsSettingsWithTheUser_data() {
    QTest::addColumn<bool>("configHome");
    QTest::newRow("XDG_CONFIG_HOME unset") << false;
    QTest::newRow("XDG_CONFIG_HOME set") << true;
}

// An installed program: its folder is not the user's to write to, and holds no settings file.
void TestStartupProcess::readOnlyFolderKeepsSettingsWithTheUser() {
    QFETCH(bool, configHome);
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    if (!RunningAsRoot()) chmod(copy.Folder().c_str(), 0555);
    TUserHome home;
    const QString config = configHome ? QString::fromStdString(home.Path("settings here")) : QString();
    const std::string settings = configHome ? home.Path("settings here/tarnwick/tarnwick.ini")
                                            : home.Path(".config/tarnwick/tarnwick.ini");
    const TRunOptions options{{}, true, false, home.Path(), config};

    // Two runs: the second finds what the first left, restores its dialogs from it and stores them again.
    const QByteArray remembered = "Dlg_LoadPalette.FileName=remembered.bin\r\n";
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        copy.Start(process, options);
        QVERIFY2(WaitUntilWindowShown(process), process.readAllStandardError().constData());
        kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(StartTimeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

        QByteArray written = Contents(settings);
        if (run == 0) {
            QCOMPARE(written.count("\r\n"), 22);
            QVERIFY2(written.contains("Dlg_LoadPalette.FileName=palette.bin\r\n"), written.constData());
            written.replace("Dlg_LoadPalette.FileName=palette.bin\r\n", remembered);
            QFile file(QString::fromStdString(settings));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(written);
        } else {
            QVERIFY2(written.contains(remembered), written.constData());
        }
    }
    chmod(copy.Folder().c_str(), 0755);
    QVERIFY(!FileExists(copy.Settings()));
    struct stat folder {};
    QVERIFY(stat(QFileInfo(QString::fromStdString(settings)).path().toLocal8Bit().constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
}

void TestStartupProcess::helpAndVersionNeedNoWindow_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("firstLine");
    const QString help = QStringLiteral("Usage: tarnwick [/console] [FILE]");
    const QString version = QStringLiteral("tarnwick 1.0");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("after /console") << QStringList{QStringLiteral("/console"), QStringLiteral("--help")}
                                    << help;
    QTest::newRow("after a picture") << QStringList{QStringLiteral("a.bmp"), QStringLiteral("--version")}
                                     << version;
    QTest::newRow("first one wins") << QStringList{QStringLiteral("--version"), QStringLiteral("--help")}
                                    << version;
    QTest::newRow("before an unknown option")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--bogus")} << help;
}

// No display at all: a window would end the run with the toolkit's complaint, not an answer.
void TestStartupProcess::helpAndVersionNeedNoWindow() {
    QFETCH(QStringList, parameters);
    QFETCH(QString, firstLine);
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    TRunOptions options;
    options.Arguments = parameters;
    options.NoDisplay = true;
    options.NoPlatform = true;
    copy.Start(process, options);
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(out.section(u'\n', 0, 0), firstLine);
    QVERIFY(out.endsWith(u'\n'));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    for (const QString& line : out.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    QVERIFY(!FileExists(copy.Settings()));
}

void TestStartupProcess::unknownOptionIsAShortUsageError_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("display"); // "none" (a plain terminal), "xcb" (X11 unreachable), "offscreen"
    QTest::addColumn<QByteArray>("problem");
    const auto rows = [](const char* name, const QStringList& parameters, const QByteArray& problem) {
        for (const char* display : {"none", "xcb", "offscreen"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(display))))
                << parameters << QString::fromLatin1(display) << problem;
    };
    rows("-h", {QStringLiteral("-h")}, "invalid option -- 'h'");
    rows("--bogus", {QStringLiteral("--bogus")}, "unrecognized option '--bogus'");
    rows("--help=yes", {QStringLiteral("--help=yes")}, "unrecognized option '--help=yes'");
    rows("after a picture", {QStringLiteral("a.bmp"), QStringLiteral("-x"), QStringLiteral("--help")},
         "invalid option -- 'x'");
}

// Before any window and whether or not there is a display: a line that names the option, one that
// points to --help, exit code 2, nothing written.
void TestStartupProcess::unknownOptionIsAShortUsageError() {
    QFETCH(QStringList, parameters);
    QFETCH(QString, display);
    QFETCH(QByteArray, problem);
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    TRunOptions options;
    options.Arguments = parameters;
    options.NoDisplay = display != QLatin1String("offscreen");
    options.NoPlatform = display == QLatin1String("none");
    copy.Start(process, options);
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(),
             "tarnwick: " + problem + "\nTry 'tarnwick --help' for more information.\n");
    QVERIFY(!FileExists(copy.Settings()));
}

void TestStartupProcess::noDisplayIsSaidNotAborted_data() {
    QTest::addColumn<bool>("platformNamed");
    QTest::addColumn<QStringList>("parameters");
    QTest::newRow("plain terminal") << false << QStringList{};
    QTest::newRow("X11 named") << true << QStringList{};
    QTest::newRow("a file and a word after --")
        << false << QStringList{QStringLiteral("--"), QStringLiteral("--bogus"), QStringLiteral("-h")};
}

// The toolkit would abort (exit code 134) on finding no display; the program says so and ends.
void TestStartupProcess::noDisplayIsSaidNotAborted() {
    QFETCH(bool, platformNamed);
    QFETCH(QStringList, parameters);
    TProgramCopy copy;
    QVERIFY(copy.ProgramCopied());
    QProcess process;
    TRunOptions options;
    options.Arguments = parameters;
    options.NoDisplay = true;
    options.NoPlatform = !platformNamed;
    copy.Start(process, options);
    QVERIFY(process.waitForFinished(StartTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("tarnwick: no display to open the window on (DISPLAY is not "
                        "set); tarnwick-cli does the same work without one\n"));
    QVERIFY(!FileExists(copy.Settings()));
}

TARNWICK_TEST_MAIN(TestStartupProcess)
#include "startup_process_test.moc"
