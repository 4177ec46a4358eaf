#pragma once

#include "ui/platform.h"

#include <QFontMetricsF>
#include <QHash>

namespace ui::qt {

class QtTextMeasurer : public TextMeasurer {
public:
    Size textSize(const QString &text, const Font &font) const override;
    float lineHeight(const Font &font) const override;

private:
    const QFontMetricsF &metrics(const Font &font) const;

    // The pulse measures forty sizes per answer; metrics are costly to build.
    mutable QHash<QString, QFontMetricsF> m_metrics;
};

} // namespace ui::qt
