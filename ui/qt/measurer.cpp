/*
 * Measures text in twips with Qt font metrics, which are cached per face, size and boldness and
 * rounded up to whole pixels before converting.
 */
#include "ui/qt/measurer.h"

#include "ui/form.h"
#include "ui/qt/fonts.h"

namespace ui::qt {

const QFontMetricsF &QtTextMeasurer::metrics(const Font &font) const
{
    // Fonts equal in face, size and bold share one key, so they reuse one metrics object.
    const QString key = QStringLiteral("%1/%2/%3").arg(font.face).arg(font.size).arg(font.bold);
    auto it = m_metrics.find(key);
    if (it == m_metrics.end())
        it = m_metrics.insert(key, QFontMetricsF(toQFont(font)));
    return *it;
}

Size QtTextMeasurer::textSize(const QString &text, const Font &font) const
{
    const QFontMetricsF &m = metrics(font);
    // Example: an advance of 10.2 pixels becomes 11 pixels times Form::TwipsPerPixel.
    return {static_cast<float>(std::ceil(m.horizontalAdvance(text))) * Form::TwipsPerPixel,
            static_cast<float>(std::ceil(m.height())) * Form::TwipsPerPixel};
}

float QtTextMeasurer::lineHeight(const Font &font) const
{
    return static_cast<float>(std::ceil(metrics(font).height())) * Form::TwipsPerPixel;
}

} // namespace ui::qt
