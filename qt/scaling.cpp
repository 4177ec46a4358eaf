/*
 * Converts the model's twips to client-area pixels and back. forClient picks the smaller of the
 * width and height ratios as one uniform scale and centres the design area. x, y, length and rect
 * apply that scale and round to whole pixels, and toTwips undoes it for pointer positions.
 */
#include "qt/scaling.h"

#include "ui/form.h"

#include <algorithm>

namespace ui::qt {

namespace {

constexpr qreal DesignWidth = Form::DesignClientWidth / Form::TwipsPerPixel;
constexpr qreal DesignHeight = Form::DesignClientHeight / Form::TwipsPerPixel;

} // namespace

Scaling Scaling::forClient(QSize client)
{
    Scaling result;
    // An empty client keeps the default scale of 1 and a zero origin, so toTwips never divides by
    // zero.
    if (client.width() <= 0 || client.height() <= 0)
        return result;
    result.m_scale = std::min(client.width() / DesignWidth, client.height() / DesignHeight);
    // For a client twice as wide as the design area and just as tall, the scale is 1, x starts at
    // half the spare width, and y is 0.
    result.m_origin = {(client.width() - DesignWidth * result.m_scale) / 2,
                       (client.height() - DesignHeight * result.m_scale) / 2};
    return result;
}

int Scaling::x(float twips) const
{
    return qRound(m_origin.x() + twips / Form::TwipsPerPixel * m_scale);
}

int Scaling::y(float twips) const
{
    return qRound(m_origin.y() + twips / Form::TwipsPerPixel * m_scale);
}

int Scaling::length(float twips) const
{
    return qRound(twips / Form::TwipsPerPixel * m_scale);
}

QRect Scaling::rect(float left, float top, float width, float height) const
{
    return {x(left), y(top), length(width), length(height)};
}

QPointF Scaling::toTwips(QPointF pixels) const
{
    return (pixels - m_origin) * (Form::TwipsPerPixel / m_scale);
}

} // namespace ui::qt
