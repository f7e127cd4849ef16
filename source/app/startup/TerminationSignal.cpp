#include "TerminationSignal.h"

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// The handler may only write to a pipe; the window hears of it in the message loop. A signal
// handler has no other way to reach the program, hence this one piece of process-wide state.
int SignalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
    errno = saved;
}

class TTerminationWatch : public QObject {
  public:
    TTerminationWatch(QWidget* window, std::function<void()> close) : QObject(window) {
        if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        Notifier_ = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
        connect(Notifier_, &QSocketNotifier::activated, this, [close = std::move(close)] {
            char bytes[16];
            while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
            }
            close();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }

    ~TTerminationWatch() override {
        std::signal(SIGTERM, SIG_DFL);
        delete Notifier_;
        for (int& fd : SignalPipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

  private:
    QSocketNotifier* Notifier_ = nullptr;
};

} // namespace

void CloseOnTerminationSignal(QWidget* window, std::function<void()> close) {
    new TTerminationWatch(window, std::move(close));
}
