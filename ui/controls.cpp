#include "ui/controls.h"

namespace ui {

Card::Card(const TextMeasurer &measurer)
    : m_measurer(&measurer)
{
    resize();
}

void Card::setCaption(const QString &caption)
{
    m_caption = caption;
    resize();
}

void Card::setFontName(const QString &face)
{
    m_font.face = face;
    resize();
}

void Card::setFontSize(float points)
{
    m_font.size = points;
    resize();
}

void Card::resize()
{
    m_size = m_measurer->textSize(m_caption, m_font);
}

} // namespace ui
