/*
 * Registers substitute faces for the fonts the window is designed with, and turns a model Font
 * into a pixel-sized QFont.
 */
#include "qt/fonts.h"

#include <QStringList>

namespace ui::qt {

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"), {QStringLiteral("Cabin")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("tahoma"), {QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("script mt bold"), {QStringLiteral("Kaushan Script")});
}

QFont toQFont(const Font &font, qreal scale)
{
    QFont result(font.face);
    // Points become pixels at 96 per 72: 12 points at scale 1 gives 16 pixels, and never less than
    // 1.
    result.setPixelSize(std::max(1, qRound(font.size * 96 / 72 * scale)));
    result.setBold(font.bold);
    return result;
}

} // namespace ui::qt
