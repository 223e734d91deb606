#include "termination.h"

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

} // namespace

void quitOnTerminationSignals(QObject* parent, std::function<void()> quit)
{
    if (notePipe[0] >= 0 || ::pipe2(notePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(notePipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [quit = std::move(quit)] {
        char bytes[16];
        while (::read(notePipe[0], bytes, sizeof bytes) > 0) {
        }
        requested = true;
        quit();
    });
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
