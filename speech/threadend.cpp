#include "speech/threadend.h"

#include <QThread>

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

} // namespace

bool finishOrLeave(QThread *thread)
{
    thread->quit();
    if (thread->wait(QuitPatienceMs))
        return true;
    // The sound libraries, cleaning up at exit, would wait for or abort on
    // the call the thread left behind is still caught in. The window and
    // every file of the program are closed by then: end the process without.
    static std::once_flag registered;
    std::call_once(registered, [] { on_exit(endWithoutSoundTeardown, nullptr); });
    return false;
}

} // namespace speech
