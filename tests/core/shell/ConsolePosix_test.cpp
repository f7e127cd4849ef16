// The console on the real terminal backend. Each test that opens a console does so in a child
// process of its own session, so that the terminal the tests run in is never touched.

#include "Error.h"
#include "UConsole.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs body in a forked child and returns its exit status (or 128 + signal when it was killed).
// whileRunning gets the child's process identifier.
int RunInChild(const std::function<int()>& body, const std::function<void(pid_t)>& whileRunning = {}) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int result = 99;
        try {
            result = body();
        } catch (...) {
            result = 98;
        }
        _exit(result);
    }
    if (whileRunning) whileRunning(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(ConsolePosixTest, TitleNamesThisProcess) {
    SetConsoleBackend(nullptr);
    EXPECT_EQ(ConsoleTitleForProcess(), "tarnwick PID#" + std::to_string(getpid()) + " - console");
}

TEST(ConsolePosixTest, WithoutControllingTerminalNoConsoleIsMadeAndTheProgramRunsOn) {
    const int status = RunInChild([] {
        if (setsid() < 0) return 1;
        SetConsoleBackend(nullptr);
        if (OpenConsole(ConsoleTitleForProcess())) return 2;
        if (ConsoleOpen()) return 3;
        ClearConsole(); // does nothing, raises nothing
        if (CloseConsole()) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// A pseudo-terminal of 100 x 30 cells becomes the controlling terminal of a child, which opens the
// console on it; what the child wrote is read on the master side.
class ConsoleOnPseudoTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(Master, 0);
        ASSERT_EQ(grantpt(Master), 0);
        ASSERT_EQ(unlockpt(Master), 0);
        SlaveName = ptsname(Master);
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        ASSERT_EQ(ioctl(Master, TIOCSWINSZ, &size), 0);
    }

    void TearDown() override { close(Master); }

    // Runs body as the session leader of the pseudo-terminal; returns its exit status.
    int RunOnTerminal(const std::function<int()>& body) {
        const std::string slave = SlaveName;
        const int master = Master;
        return RunInChild(
            [&] {
                close(master);
                if (setsid() < 0) return 90;
                const int fd = open(slave.c_str(), O_RDWR);
                if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 91;
                SetConsoleBackend(nullptr);
                return body();
            },
            [&](pid_t child) {
                Child = child;
                Output = ReadUntilHangUp();
            });
    }

    // Everything the child writes, until its side of the terminal closes (or a stuck child is
    // given up on, so that a fault cannot hang the test run).
    std::string ReadUntilHangUp() const {
        std::string text;
        for (;;) {
            pollfd ready{Master, POLLIN, 0};
            if (poll(&ready, 1, 20000) <= 0) break;
            char buffer[4096];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // EIO: the child closed the terminal
            text.append(buffer, std::size_t(n));
        }
        return text;
    }

    // Whether pieces appear in Output in this order.
    ::testing::AssertionResult InOrder(const std::vector<std::string>& pieces) const {
        std::size_t at = 0;
        for (const std::string& piece : pieces) {
            const std::size_t found = Output.find(piece, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "missing after offset " << at << ": "
                                                     << Printable(piece) << "\nin: " << Printable(Output);
            at = found + piece.size();
        }
        return ::testing::AssertionSuccess();
    }

    static std::string Printable(const std::string& text) {
        std::string shown;
        for (const char c : text)
            shown += c == '\x1b' ? std::string("^[") : c == '\a' ? std::string("^G") : std::string(1, c);
        return shown;
    }

    int Master = -1;
    std::string SlaveName;
    pid_t Child = 0;
    std::string Output;
};

TEST_F(ConsoleOnPseudoTerminal, OpenDrivesTheTerminalAndCloseHandsItBack) {
    const int status = RunOnTerminal([] {
        if (!OpenConsole("pty console")) return 1;
        if (ConsoleColumns() != 100 || ConsoleRows() != 30) return 2;
        SetConsoleForeground(12);
        SetConsoleCursorVisible(false);
        ConsoleGotoXY(3, 2);
        if (!CloseConsole()) return 3;
        return 0;
    });
    ASSERT_EQ(status, 0);

    const std::string esc = "\x1b";
    std::vector<std::string> clear = {esc + "7"};
    for (int row = 1; row <= 30; ++row)
        clear.push_back(esc + "[" + std::to_string(row) + ";1H" + esc + "[100X");
    clear.push_back(esc + "8" + esc + "[1;1H"); // the cursor comes back, then goes home

    EXPECT_TRUE(InOrder(
        {esc + "[22;0t", esc + "]0;", esc + "]0;pty console\a", esc + "[0;37;40m", esc + "[0;37;40m"}));
    EXPECT_TRUE(InOrder(clear));
    EXPECT_TRUE(InOrder({esc + "8" + esc + "[1;1H", esc + "[0;91;40m", esc + "[?25l", esc + "[2;3H",
                         esc + "[0m" + esc + "[?25h" + esc + "[23;0t"}));
}

TEST_F(ConsoleOnPseudoTerminal, TemporaryTitleNamesTheProcess) {
    const int status = RunOnTerminal([] {
        if (!OpenConsole("x")) return 1;
        CloseConsole();
        return 0;
    });
    ASSERT_EQ(status, 0);

    // "\e]0;<ticks> <pid>\a" precedes the real title.
    const std::size_t start = Output.find("\x1b]0;");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = Output.find('\a', start);
    ASSERT_NE(end, std::string::npos);
    const std::string title = Output.substr(start + 4, end - start - 4);
    const std::size_t space = title.find(' ');
    ASSERT_NE(space, std::string::npos) << title;
    EXPECT_EQ(title.find_first_not_of("0123456789"), space) << title;
    EXPECT_GT(space, 0u) << title;
    EXPECT_EQ(title.substr(space + 1), std::to_string(Child));
}

TEST_F(ConsoleOnPseudoTerminal, CtrlCAndCtrlBackslashDoNotEndTheProgramWhileTheConsoleIsOpen) {
    const int status = RunOnTerminal([] {
        // Dispositions of the program's own, to be found again after the console is released.
        std::signal(SIGQUIT, SIG_IGN);
        std::signal(SIGINT, SIG_DFL);
        if (!OpenConsole("x")) return 1;
        raise(SIGINT);
        raise(SIGQUIT);
        if (!CloseConsole()) return 2;
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        if (now.sa_handler != SIG_DFL) return 3;
        sigaction(SIGQUIT, nullptr, &now);
        if (now.sa_handler != SIG_IGN) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ConsoleOnPseudoTerminal, CursorOutsideTheTerminalIsAnAssertion) {
    const int status = RunOnTerminal([] {
        if (!OpenConsole("x")) return 1;
        try {
            ConsoleGotoXY(101, 1);
            return 2;
        } catch (const TError& error) {
            if (error.Kind() != ErrorKind::Assertion) return 3;
        }
        ConsoleGotoXY(100, 30); // the bottom-right cell is inside
        return CloseConsole() ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
