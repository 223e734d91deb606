/*
 * Writes lines to standard error while a process-wide flag, which any thread may clear or set,
 * says logging is on.
 */
#include "log.h"

#include <atomic>
#include <unistd.h>

namespace board {

namespace {
std::atomic<bool> logging{true};
}

void logLine(const std::string& line)
{
    if (!logging.load(std::memory_order_relaxed))
        return;
    std::string text = line;
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        // The newline is added first so that line and newline go in the same call. A short write
        // continues from where it stopped, and an error or a zero return drops the rest of the
        // line.
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

void setLogging(bool on)
{
    logging.store(on, std::memory_order_relaxed);
}

} // namespace board
