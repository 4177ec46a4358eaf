#include "speech/threadend.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>

namespace speech {

namespace {

// Never longer than the server's patience when the server merely stalls.
constexpr unsigned long QuitPatienceMs = 2000;

void endWithoutSoundTeardown(int status, void *)
{
    std::fflush(nullptr);
    _exit(status);
}

// The sound libraries, cleaning up at exit, would wait for or abort on the
// call a thread left behind is still caught in. The window and every file
// of the program are closed by then: the process ends without.
void endWithoutSoundTeardownAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { on_exit(endWithoutSoundTeardown, nullptr); });
}

std::atomic<int> finishingLater{0};

void endIfStillFinishing(int status, void *)
{
    if (finishingLater.load() > 0)
        endWithoutSoundTeardown(status, nullptr);
}

} // namespace

bool finishOrLeave(QThread *thread)
{
    thread->quit();
    if (thread->wait(QuitPatienceMs))
        return true;
    endWithoutSoundTeardownAtExit();
    return false;
}

void finishLater(QThread *thread)
{
    static std::once_flag registered;
    std::call_once(registered, [] { on_exit(endIfStillFinishing, nullptr); });
    ++finishingLater;
    thread->setParent(nullptr);
    QObject::connect(thread, &QThread::finished, thread, [] { --finishingLater; }, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->quit();
}

} // namespace speech
