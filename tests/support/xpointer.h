#pragma once

#include <QPoint>
#include <QStringList>

// The real pointer of the X server the test runs in, moved by xdotool from
// outside the program, as a child's mouse is.
namespace testing {

// A judged answer holds the window for about 1.8 s.
constexpr int Settled = 10000;

bool xdotool(const QStringList &arguments);
QStringList pointTo(QPoint screen);
bool moveTo(QPoint screen);
bool press();
bool release();

} // namespace testing
