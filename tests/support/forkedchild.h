#pragma once

#include <QByteArray>

#include <cerrno>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace testing {

// Runs work in a forked child, where a limit or a mount may be set that the
// test process must not keep, and brings back the bytes it reports. No QTest
// macros in work. exited: whether the child ended normally with status 0.
inline QByteArray reportFromChild(const std::function<QByteArray()> &work, bool *exited)
{
    *exited = false;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const QByteArray report = work();
        for (qsizetype done = 0; done < report.size();) {
            const ssize_t written = ::write(pipeEnds[1], report.constData() + done, size_t(report.size() - done));
            if (written <= 0)
                ::_exit(1);
            done += written;
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            report.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    *exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return report;
}

} // namespace testing
