#pragma once

namespace ui::qt {

// Qt's file dialogs save their state (the folders last visited) into the
// user's QtProject.conf as they close, with two flushes to the disk on the
// window's thread: seconds on a slow network home. Pointing Qt's own user
// settings at a folder that cannot be written makes them skip that write;
// the program's settings are opened by their own path and are not moved.
// Call once, after the application object exists.
void keepQtDialogStateOffTheDisk();

} // namespace ui::qt
