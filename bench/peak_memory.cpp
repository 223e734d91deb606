/*
 * Measures, in a forked child, how much peak resident memory a pass adds over what was resident
 * just before it. The numbers come from Linux /proc/self/status, and the child hands them to the
 * parent through a pipe as one 64-bit count of kilobytes, where -1 at any stage means nothing was
 * measured.
 */
#include "peak_memory.h"

#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the number after the first line that starts with field, in the kB that /proc reports, or
// -1 when no line matches.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted(field);
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::stol(line.substr(wanted.size()));
    return -1;
}

} // namespace

double peakAddedByPass(const std::function<bool()>& pass)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (child == 0) {
        ::close(ends[0]);
        std::int64_t addedKb = -1;
        const bool warm = pass();
        ::malloc_trim(0);
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        if (warm && reset) {
            const long before = statusKb("VmRSS:");
            const bool ok = pass();
            const long peak = statusKb("VmHWM:");
            if (ok && before >= 0 && peak >= 0)
                addedKb = peak - before;
        }
        [[maybe_unused]] const ssize_t n = ::write(ends[1], &addedKb, sizeof addedKb);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::int64_t addedKb = -1;
    // A short read, as when the child dies before writing, counts as no measurement.
    if (::read(ends[0], &addedKb, sizeof addedKb) != ssize_t(sizeof addedKb))
        addedKb = -1;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return addedKb < 0 ? -1 : double(addedKb) * 1024.0;
}
