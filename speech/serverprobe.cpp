/*
 * Asks the sound server for its info on a main loop and context made for this call alone. Each
 * pass reads the context's state, sends one server-info request once it is ready, then runs one
 * poll step bounded by the time left, and serverInfo records the reply in an Answer on the stack.
 * However the loop ends, everything is cancelled and freed before returning.
 */
#include "speech/serverprobe.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

namespace speech {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by serverInfo: came once the callback has run, named when it carried server info rather
// than null.
struct Answer {
    bool came = false;
    bool named = false;
};

void serverInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *answer = static_cast<Answer *>(userdata);
    answer->came = true;
    answer->named = info != nullptr;
}

} // namespace

SoundServer probeSoundServer(std::chrono::milliseconds patience)
{
    const Clock::time_point deadline = Clock::now() + patience;
    // A main loop of our own that runs only here, so that nothing can wait
    // past the deadline and nothing wakes up afterwards.
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return SoundServer::Missing;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Strawmill");
    if (!context) {
        pa_mainloop_free(loop);
        return SoundServer::Missing;
    }
    // Silent is what remains when the deadline passes with neither a failure nor an answer.
    SoundServer result = SoundServer::Silent;
    Answer answer;
    pa_operation *asking = nullptr;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        result = SoundServer::Missing;
    } else {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
                result = SoundServer::Missing;
                break;
            }
            // The context stays ready over many passes; asking being set keeps it to one request.
            if (state == PA_CONTEXT_READY && !asking) {
                asking = pa_context_get_server_info(context, serverInfo, &answer);
                if (!asking) {
                    result = SoundServer::Missing;
                    break;
                }
            }
            if (answer.came) {
                result = answer.named ? SoundServer::Answers : SoundServer::Missing;
                break;
            }
            // pa_mainloop_prepare takes its timeout in microseconds: 500 ms left is 500000.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0) {
                result = SoundServer::Missing;
                break;
            }
        }
    }
    // Cancelled before the loop is freed, so that serverInfo cannot run later and write into
    // answer once it is gone.
    if (asking) {
        pa_operation_cancel(asking);
        pa_operation_unref(asking);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

} // namespace speech
