#pragma once

#include "history/progress.h"

class QWidget;

namespace ui::qt {

// The chart of a player's finished games, one point each in the order
// played: the share of animals named right at the first try. It lives in a
// module of its own, loaded the first time a chart is wanted, so that Qt
// Charts and the OpenGL libraries it pulls in cost the quiz nothing at
// start-up. Null when the module cannot be loaded.
QWidget *makeScoreChart(const QList<history::GameFirstTries> &games, QWidget *parent);

} // namespace ui::qt

// The module's one entry point.
extern "C" {
using StrawmillScoreChart = QWidget *(*)(const QList<history::GameFirstTries> *games, QWidget *parent);
}
