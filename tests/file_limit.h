#pragma once
// Running a piece of code in a forked child under a file size limit, as a full
// disk would stop it: RLIMIT_FSIZE with SIGXFSZ ignored, so a write past the
// limit fails with EFBIG instead of killing the process. The child reports
// through a pipe; the parent reads what it said and how it ended.
#include <QByteArray>
#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    bool exited = false; // ended by _exit, not by a signal
    int code = -1;       // its exit code
    QByteArray said;     // what it wrote to the pipe
};

// body gets the pipe's write end and returns the child's exit code.
inline ChildResult runWithFileLimit(rlim_t limit, const std::function<int(int reportFd)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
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
