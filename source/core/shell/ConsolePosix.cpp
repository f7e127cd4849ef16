// The console on POSIX: the process's controlling terminal stands for the console and its window.

#include "ConsoleBackend.h"
#include "ConsoleEscapes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Read from the signal handler, so it must be a lock-free atomic.
std::atomic<TConsoleControlHandler> ControlHandler{nullptr};
static_assert(std::atomic<TConsoleControlHandler>::is_always_lock_free);

// Ctrl+C and Ctrl+\ reach a terminal program as SIGINT and SIGQUIT; they stand for Ctrl+C and
// Ctrl+Break. An event the handler does not take gets the default action, as on a console.
extern "C" void OnControlSignal(int signal) {
    const int savedErrno = errno;
    const std::uint32_t event = signal == SIGINT ? 0 : 1;
    const TConsoleControlHandler handler = ControlHandler.load();
    if (handler == nullptr || !handler(event)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    errno = savedErrno;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

class TConsolePosix final : public TConsoleBackend {
  public:
    bool AllocConsole() override {
        if (Fd_ >= 0) return false;
        // O_NOCTTY: a process without a terminal must not acquire one here; it simply has no console.
        Fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Fd_ < 0) return false;
        Title_.clear();
        Cursor_ = TConsoleCursorInfo{};
        WriteAll(Fd_, PushTitleSequence); // a courtesy; the console works without it
        return true;
    }

    bool FreeConsole() override {
        if (Fd_ < 0) return false;
        RestoreSignals();
        // Hand the terminal back as the shell expects it. Should the terminal be gone already, the
        // console is released all the same.
        std::string restore(ResetAttributesSequence);
        restore += CursorVisibleSequence(true);
        restore += PopTitleSequence;
        WriteAll(Fd_, restore);
        ::close(Fd_);
        Fd_ = -1;
        return true;
    }

    bool SetTitle(const std::string& title) override {
        if (Fd_ < 0 || !WriteAll(Fd_, TitleSequence(title))) return false;
        Title_ = title;
        return true;
    }

    // The terminal's encoding is the user's choice (UTF-8 in practice) and cannot be switched to
    // code page 437 from here. Nothing writes text to the console, only control sequences and
    // blanks, which read the same in both, so the request is accepted as it stands.
    bool SetOutputCodePage(std::uint32_t) override { return Fd_ >= 0; }

    // All three standard handles of the console are the terminal. The process's own standard
    // streams stay where they were: the program reports fatal errors on its standard error.
    TConsoleHandle GetStdHandle(TStdStream) override { return Fd_ >= 0 ? Fd_ : InvalidConsoleHandle; }

    std::uint32_t TickCount() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t>(ms); // wraps like a 32-bit tick count
    }

    std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(::getpid()); }

    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    // A terminal has no window to search; the terminal itself stands for it, and it is "found"
    // when it carries the title asked for.
    TConsoleWindow FindWindow(const std::string& title) override {
        return Fd_ >= 0 && title == Title_ ? Window() : 0;
    }

    // A terminal emulator's stacking and window menu belong to the emulator, which offers no
    // control sequence for either; these succeed without doing anything.
    bool MakeTopmost(TConsoleWindow window) override { return Fd_ >= 0 && window == Window(); }
    bool RemoveCloseFromWindowMenu(TConsoleWindow window) override { return Fd_ >= 0 && window == Window(); }

    bool InstallControlHandler(TConsoleControlHandler handler) override {
        if (Fd_ < 0 || handler == nullptr) return false;
        ControlHandler.store(handler);
        if (SignalsInstalled_) return true;
        struct sigaction action {};
        action.sa_handler = &OnControlSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART; // a read or write in progress goes on after Ctrl+C
        if (::sigaction(SIGINT, &action, &PreviousInt_) != 0) return false;
        if (::sigaction(SIGQUIT, &action, &PreviousQuit_) != 0) {
            ::sigaction(SIGINT, &PreviousInt_, nullptr);
            return false;
        }
        SignalsInstalled_ = true;
        return true;
    }

    TConsoleSize LargestWindowSize(TConsoleHandle output) override {
        return IsOurs(output) ? TerminalSize() : TConsoleSize{};
    }

    // Blanks by erasing (ECH) row by row, so that nothing scrolls and the cursor returns to where
    // it was. A terminal cannot blank a cell and keep its colour: blanked cells take the current
    // background, which after the console resets its colours is the default one. Only blanks are
    // supported; nothing in the program fills with anything else.
    bool FillCharacter(TConsoleHandle output, char32_t character, std::uint32_t count,
                       TConsoleCell start) override {
        const TConsoleSize size = TerminalSize();
        if (!IsOurs(output) || character != U' ' || !Inside(start, size)) return false;
        std::string text(SaveCursorSequence);
        std::uint32_t remaining = count;
        std::uint32_t column = std::uint32_t(start.Column);
        for (std::uint32_t row = std::uint32_t(start.Row); row < size.Rows && remaining > 0; ++row) {
            const std::uint32_t run = std::min(remaining, size.Columns - column);
            text += CursorPositionSequence(int(column), int(row));
            text += EraseCharactersSequence(run);
            remaining -= run;
            column = 0;
        }
        text += RestoreCursorSequence;
        return WriteAll(Fd_, text);
    }

    bool SetCursorPosition(TConsoleHandle output, TConsoleCell cell) override {
        if (!IsOurs(output) || !Inside(cell, TerminalSize())) return false;
        return WriteAll(Fd_, CursorPositionSequence(cell.Column, cell.Row));
    }

    bool SetTextAttribute(TConsoleHandle output, std::uint16_t attribute) override {
        return IsOurs(output) && WriteAll(Fd_, AttributeSequence(attribute));
    }

    // A terminal cannot be asked reliably whether its cursor shows, so the last state set is kept.
    bool GetCursorInfo(TConsoleHandle output, TConsoleCursorInfo& info) override {
        if (!IsOurs(output)) return false;
        info = Cursor_;
        return true;
    }

    bool SetCursorInfo(TConsoleHandle output, const TConsoleCursorInfo& info) override {
        if (!IsOurs(output) || info.Size < 1 || info.Size > 100) return false;
        if (!WriteAll(Fd_, CursorVisibleSequence(info.Visible))) return false;
        Cursor_ = info;
        return true;
    }

  private:
    bool IsOurs(TConsoleHandle handle) const { return Fd_ >= 0 && handle == Fd_; }
    TConsoleWindow Window() const { return TConsoleWindow(Fd_) + 1; }

    static bool Inside(TConsoleCell cell, TConsoleSize size) {
        return cell.Column >= 0 && cell.Row >= 0 && cell.Column < size.Columns && cell.Row < size.Rows;
    }

    // Some terminals (serial lines, a pseudo-terminal nobody sized) report 0 x 0; they get the
    // classic 80 x 24 rather than a console that fails to open.
    TConsoleSize TerminalSize() const {
        winsize size{};
        if (Fd_ < 0 || ::ioctl(Fd_, TIOCGWINSZ, &size) != 0) return {};
        if (size.ws_col == 0 || size.ws_row == 0) return {80, 24};
        return {size.ws_col, size.ws_row};
    }

    void RestoreSignals() {
        if (!SignalsInstalled_) return;
        ::sigaction(SIGINT, &PreviousInt_, nullptr);
        ::sigaction(SIGQUIT, &PreviousQuit_, nullptr);
        ControlHandler.store(nullptr);
        SignalsInstalled_ = false;
    }

    int Fd_ = -1;
    std::string Title_;
    TConsoleCursorInfo Cursor_;
    bool SignalsInstalled_ = false;
    struct sigaction PreviousInt_ {};
    struct sigaction PreviousQuit_ {};
};

} // namespace

TConsoleBackend& SystemConsoleBackend() {
    static TConsolePosix backend;
    return backend;
}
