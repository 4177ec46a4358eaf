#include "scaled.h"

#include "clock.h"

#include "qt/quizwindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace bench {

ScaledTimes timeScaled(ui::qt::QuizWindow &window, int warmUp, int runs)
{
    ScaledTimes result;
    const QRect screen = window.screen()->geometry();
    window.setWindowState(Qt::WindowFullScreen);
    settle(500);
    if (window.size() != screen.size()) {
        // No window manager to honour the request: the same size by hand.
        window.setGeometry(screen);
        settle(500);
    }
    result.client = window.centralWidget()->size();
    result.scale = window.scaling().scale();
    result.drag = timeDragMoves(window, warmUp, runs);

    // Between the full screen and a netbook's 1366 x 768, every picture,
    // card and text laid out again and the whole window painted.
    const QSize sizes[] = {QSize(1366, 768), screen.size()};
    window.setWindowState(Qt::WindowNoState);
    settle(300);
    for (int i = 0; i < warmUp / 5 + runs / 5; ++i) {
        const long long t0 = monotonicNs();
        window.resize(sizes[i % 2]);
        window.repaint();
        const long long t1 = monotonicNs();
        if (window.size() != sizes[i % 2])
            ++result.notResizedAtOnce;
        if (i >= warmUp / 5)
            result.resize.push_back(static_cast<double>(t1 - t0) / 1e6);
        settle(20);
    }
    return result;
}

} // namespace bench
