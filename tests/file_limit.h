#pragma once
// Running a piece of code in a forked child under a file size limit, as a full
// disk would stop it: RLIMIT_FSIZE. The child does not touch SIGXFSZ itself: it
// starts as the programs do, through their own ignoreFileSizeSignal(), so a
// write past the limit fails with EFBIG only when that start-up step works (a
// child that skips it shows what the signal does). The child reports through a
// pipe; the parent reads what it said and how it ended.
#include "atomic_write.h"

#include <QByteArray>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <thread>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The threads this process has now, from /proc; -1 when it cannot be read.
inline int threadCount()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int n = 0;
    while (const dirent* e = ::readdir(tasks))
        n += e->d_name[0] != '.';
    ::closedir(tasks);
    return n;
}

// fork() copies only the calling thread. A lock some other thread held at that
// moment (the allocator's, one of Qt's) stays held in the child for good, and the
// child hangs on its first use of it. So the child is forked only once this
// process has no other thread: Qt's pool, which converts large pictures, is
// emptied, and the threads it let go are waited for until they have really ended
// (a pool thread still frees its memory for a while after the pool forgot it).
// The child's own threads, should it need any, are its own.
// Returns -1 when another thread stays on, or fork fails.
inline pid_t forkAlone()
{
    QThreadPool::globalInstance()->waitForDone();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() != 1) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        ::alarm(120); // a child stuck all the same ends, and its test fails instead of waiting forever
    return pid;
}

struct ChildResult {
    bool exited = false; // ended by _exit, not by a signal
    int code = -1;       // its exit code
    QByteArray said;     // what it wrote to the pipe
};

// How the child starts: as the programs' main does, or without that step.
enum class ChildStart { AsTheProgram, Bare };

// body gets the pipe's write end and returns the child's exit code.
inline ChildResult runWithFileLimit(rlim_t limit, const std::function<int(int reportFd)>& body,
                                    ChildStart start = ChildStart::AsTheProgram)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = forkAlone();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (start == ChildStart::AsTheProgram)
            ignoreFileSizeSignal();
        const rlimit lim{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(120);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    ChildResult r;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0)
            break;
        r.said.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

inline void report(int fd, const QByteArray& text)
{
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// body run in a forked child without a limit (a second program on the same files).
inline ChildResult runInChild(const std::function<int(int reportFd)>& body)
{
    return runWithFileLimit(RLIM_INFINITY, body);
}

// body run in a forked child that must end within `within`: a child still
// running then is killed and reported with timedOut, so code that blocks (an
// open or a read that never returns) fails its test instead of hanging it.
struct TimedChildResult : ChildResult {
    bool timedOut = false;
};
inline TimedChildResult runInChildWithin(std::chrono::milliseconds within,
                                         const std::function<int(int reportFd)>& body)
{
    TimedChildResult r;
    int fds[2];
    if (::pipe(fds) != 0)
        return r;
    const pid_t pid = forkAlone();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (ended == 0) {
        r.timedOut = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        r.said.append(buf, n);
    ::close(fds[0]);
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}
