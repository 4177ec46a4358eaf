#pragma once

#include "ui/platform.h"

#include <QFont>

namespace ui::qt {

// Maps the faces the window is designed with to Debian's fonts.
void installFontSubstitutions();

// The Qt font for a model font; points are taken at 96 dots per inch, the
// same scale as 15 twips to a logical pixel, times the window's scale.
QFont toQFont(const Font &font, qreal scale = 1);

} // namespace ui::qt
