#include "qt/measurer.h"

#include "ui/form.h"
#include "qt/fonts.h"

#include <algorithm>

namespace ui::qt {

const QFontMetricsF &QtTextMeasurer::metrics(const Font &font) const
{
    const QString key = QStringLiteral("%1/%2/%3").arg(font.face).arg(font.size).arg(font.bold);
    auto it = m_metrics.find(key);
    if (it == m_metrics.end())
        it = m_metrics.insert(key, QFontMetricsF(toQFont(font)));
    return *it;
}

Size QtTextMeasurer::textSize(const QString &text, const Font &font) const
{
    const QFontMetricsF &m = metrics(font);
    const qreal advance = m.horizontalAdvance(text);
    // A slanted script's last letter reaches past the advance, and the card
    // centres its caption: the same room on both sides keeps every letter whole.
    const QRectF ink = m.boundingRect(text);
    const qreal overhang = std::max({qreal(0), -ink.left(), ink.right() - advance});
    return {static_cast<float>(std::ceil(advance + 2 * overhang)) * Form::TwipsPerPixel,
            static_cast<float>(std::ceil(m.height())) * Form::TwipsPerPixel};
}

float QtTextMeasurer::lineHeight(const Font &font) const
{
    return static_cast<float>(std::ceil(metrics(font).height())) * Form::TwipsPerPixel;
}

} // namespace ui::qt
