#pragma once

class QThread;

namespace speech {

// Asks a thread to finish and waits a moment for it. A thread still caught
// in a call to the sound server by then is left to end on its own, or with
// the process; false then, and the caller must not delete it.
bool finishOrLeave(QThread *thread);

// Asks a thread to finish and does not wait: it goes, with the QThread
// object, once it is out of whatever call holds it. Should the program end
// first, it ends without the sound libraries' clean-up, as above.
void finishLater(QThread *thread);

} // namespace speech
