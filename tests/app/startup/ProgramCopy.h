#pragma once

// The program as a process, for the tests that run it: a copy in a temporary folder (so that its
// settings file lands there), started with the environment a run needs.

#include "TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline constexpr int StartTimeoutMs = 60000;

// The signals a process catches, from the kernel's record of it.
inline quint64 CaughtSignals(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// The program catches SIGTERM from the moment its window is shown.
inline bool WaitUntilWindowShown(QProcess& process) {
    if (!process.waitForStarted(StartTimeoutMs)) return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < StartTimeoutMs) {
        if (process.state() != QProcess::Running) return false;
        if (CaughtSignals(process.processId()) & (quint64(1) << (SIGTERM - 1))) return true;
        QThread::msleep(20);
    }
    return false;
}

// Without root, the folder and file permissions speak for themselves; as root (CI) the program
// runs as the unprivileged user "nobody" so that they apply.
inline bool RunningAsRoot() {
    return geteuid() == 0;
}
inline constexpr uid_t Nobody = 65534;

struct TRunOptions {
    QStringList Arguments;
    bool Unprivileged = false; // as root: run as nobody
    bool NoTerminal = false;   // a new session without a controlling terminal
    QString Home;              // empty: the program's folder
    QString ConfigHome;        // empty: XDG_CONFIG_HOME unset
    bool NoDisplay = false;    // the X11 platform with no display to reach
    bool NoPlatform = false;   // with NoDisplay: no platform named either, as in a plain terminal
};

class TProgramCopy {
  public:
    TProgramCopy() {
        Program_ = QString::fromStdString(Folder_.Path("tarnwick"));
        QFile::copy(QStringLiteral(TARNWICK_APP_PATH), Program_);
        chmod(Folder_.Root().c_str(), 0755);
        chmod(Program_.toLocal8Bit().constData(), 0755);
    }

    std::string Settings() const { return Folder_.Path("tarnwick.ini"); }
    const std::string& Folder() const { return Folder_.Root(); }
    bool ProgramCopied() const { return QFileInfo(Program_).isExecutable(); }

    // The environment of a run on a private display: the toolkit finds it by itself, and the
    // home folder is the copy's.
    QProcessEnvironment DisplayEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(Folder_.Root()));
        // Recovery copies other tests left in a shared state folder would be offered at the start.
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        return environment;
    }

    void Start(QProcess& process, const TRunOptions& options) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           options.NoDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        if (options.NoDisplay && options.NoPlatform) environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (options.NoDisplay) {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("HOME"),
                           options.Home.isEmpty() ? QString::fromStdString(Folder_.Root()) : options.Home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        if (!options.ConfigHome.isEmpty())
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), options.ConfigHome);
        process.setProcessEnvironment(environment);
        const bool dropRoot = options.Unprivileged && RunningAsRoot();
        const bool newSession = options.NoTerminal;
        process.setChildProcessModifier([dropRoot, newSession] {
            if (newSession) setsid();
            if (dropRoot && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(99);
        });
        process.start(Program_, options.Arguments);
    }

    // Runs the copy as an ordinary user in its folder made read-only, closes its window as soon as
    // it is shown and waits for its end. Returns whether the window was shown.
    bool RunInLockedFolderUntilClosed(QProcess& process) const {
        chmod(Folder_.Root().c_str(), 0555);
        Start(process, {{}, true, false, {}, {}});
        const bool shown = WaitUntilWindowShown(process);
        if (shown) kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(StartTimeoutMs);
        chmod(Folder_.Root().c_str(), 0755);
        return shown && ended;
    }

  private:
    TTempDir Folder_;
    QString Program_;
};

inline bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

inline QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
