#pragma once

class QThread;

namespace speech {

// Asks a thread to finish and waits a moment for it. A thread still caught
// in a call to the sound server by then is left to end on its own, or with
// the process; false then, and the caller must not delete it.
bool finishOrLeave(QThread *thread);

} // namespace speech
