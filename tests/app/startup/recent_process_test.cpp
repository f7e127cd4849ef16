// The recent list of the real program, whichever way a run ends: a picture named on the command
// line is in the list that the next run reads, after Escape (which forgets the run's dialogs) as
// after SIGTERM (which closes the window as its close box does).

#include "AppTestMain.h"
#include "ProgramCopy.h"

#include <QStandardPaths>
#include <QtTest>

namespace {

// The recent list's section as the program writes it with one file in it.
QByteArray RecentSection(const std::string& path) {
    QByteArray section =
        "[Form_Main_Recent]\r\nFile1=" + QByteArray::fromStdString(path) + "\r\nWay1=picture\r\n";
    for (int i = 2; i <= 8; ++i)
        section += QStringLiteral("File%1=\r\nWay%1=\r\n").arg(i).toLatin1();
    return section + "AutoReload=1\r\n";
}

} // namespace

class TestRecentProcess : public QObject {
    Q_OBJECT

  private slots:
    void recentListKeepsWhatWasOpened_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("SIGTERM") << QStringLiteral("term");
    }
    void recentListKeepsWhatWasOpened() {
        QFETCH(QString, end);
        // A real key press needs a display: a private virtual one, and a tool that types into it.
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xvfb-run and xdotool");
        TProgramCopy copy;
        QVERIFY(copy.ProgramCopied());
        const std::string picture = copy.Folder() + "/track.bmp";
        QVERIFY(
            QFile::copy(QStringLiteral(TARNWICK_SAMPLES_DIR "/track.bmp"), QString::fromStdString(picture)));

        QProcess session;
        QProcessEnvironment environment = copy.DisplayEnvironment();
        environment.insert(QStringLiteral("PICTURE"), QString::fromStdString(picture));
        environment.insert(QStringLiteral("END"), end);
        session.setProcessEnvironment(environment);
        session.setWorkingDirectory(QString::fromStdString(copy.Folder()));
        // The title names the picture once it is open; then the run is ended. The script's exit
        // code is the program's.
        session.start(xvfbRun,
                      {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                       QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("./tarnwick \"$PICTURE\" & program=$!; "
                                      "id=$(timeout 60 xdotool search --sync --onlyvisible "
                                      "--name '^track\\.bmp - tarnwick v1\\.0$' | head -n 1); "
                                      "[ -n \"$id\" ] || { kill $program; exit 90; }; "
                                      "if [ \"$END\" = escape ]; then "
                                      "xdotool windowfocus --sync \"$id\" key Escape; "
                                      "else kill -TERM $program; fi; "
                                      "wait $program")});
        QVERIFY(session.waitForFinished(2 * StartTimeoutMs));
        QVERIFY2(session.exitCode() == 0, session.readAllStandardError().constData());

        const QByteArray settings = Contents(copy.Settings());
        if (end == QLatin1String("escape")) {
            // Nothing of the run but what it opened.
            QCOMPARE(settings, RecentSection(picture));
        } else {
            QVERIFY2(settings.startsWith("[Form_Main]\r\n"), settings.constData());
            QVERIFY2(settings.contains("\r\n" + RecentSection(picture)), settings.constData());
        }
    }
};

TARNWICK_TEST_MAIN(TestRecentProcess)
#include "recent_process_test.moc"
