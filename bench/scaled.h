#pragma once

#include "inprocess.h"

#include <QSize>

#include <vector>

namespace bench {

struct ScaledTimes {
    QSize client;            // the client area in full screen
    double scale = 0;        // the game's scale there
    DragTimes drag;          // as at the design size, at that scale
    std::vector<double> resize; // window resized, relaid and painted
    int notResizedAtOnce = 0;   // resizes the window had not taken when painted
};

// Full screen (or, with no window manager, a window the size of the
// screen), then the drag and resizes between it and a netbook's screen.
ScaledTimes timeScaled(ui::qt::QuizWindow &window, int warmUp, int runs);

} // namespace bench
