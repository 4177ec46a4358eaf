#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

namespace ui::qt {

// Maps the model's twips to the client area's logical pixels: the design
// area at the largest uniform scale that fits, centred. At the design client
// size this is exactly 15 twips a pixel with no offset.
class Scaling {
public:
    Scaling() = default;
    static Scaling forClient(QSize client);

    qreal scale() const { return m_scale; }
    QPointF origin() const { return m_origin; }

    int x(float twips) const;
    int y(float twips) const;
    int length(float twips) const;
    QPoint point(float left, float top) const { return {x(left), y(top)}; }
    QRect rect(float left, float top, float width, float height) const;
    // A pointer position back in twips, for the model.
    QPointF toTwips(QPointF pixels) const;
    // A length in pixels at the design size, at this scale.
    qreal pixels(qreal designPixels) const { return designPixels * m_scale; }

    bool operator==(const Scaling &) const = default;

private:
    qreal m_scale = 1;
    QPointF m_origin;
};

} // namespace ui::qt
