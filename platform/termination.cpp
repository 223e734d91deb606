#include "termination.h"

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

int notePipe[2] = {-1, -1};
std::atomic<bool> requested{false};

extern "C" void noteSignal(int signal)
{
    // Only what is safe in a handler: a byte into the pipe.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(notePipe[1], &byte, 1);
    errno = saved;
}

// Waits on the pipe in a thread of its own, asleep in the kernel until a signal
// comes, and hands each signal to the event loop of its parent's thread. A
// QSocketNotifier would cost every pass of that event loop: Qt's dispatcher
// walks its whole table of notifiers at each pass, which with a single entry
// costs about as much as the rest of a pointer move's way through the toolkit.
class SignalWatch final : public QObject {
public:
    SignalWatch(QObject* parent, std::function<void()> quit) : QObject(parent), quit_(std::move(quit))
    {
        thread_ = std::thread([this] { watch(); });
    }
    ~SignalWatch() override
    {
        stopping_ = true;
        const char wake = 0;
        [[maybe_unused]] const ssize_t n = ::write(notePipe[1], &wake, 1);
        thread_.join();
    }

private:
    void watch()
    {
        pollfd fd{notePipe[0], POLLIN, 0};
        while (!stopping_) {
            if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
                return;
            char bytes[16];
            ssize_t n;
            while (!stopping_ && (n = ::read(notePipe[0], bytes, sizeof bytes)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (bytes[i] == 0)
                        continue; // the wake-up of the end
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            requested = true;
                            quit_();
                        },
                        Qt::QueuedConnection);
                }
            }
        }
    }

    std::function<void()> quit_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

void quitOnTerminationSignals(QObject* parent, std::function<void()> quit)
{
    if (notePipe[0] >= 0 || ::pipe2(notePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    new SignalWatch(parent, std::move(quit));
    struct sigaction note {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    // A system call the signal interrupts goes on: a write is never cut short.
    note.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &note, nullptr);
}

bool terminationRequested()
{
    return requested;
}
