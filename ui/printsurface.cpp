/*
 * Records each printed line with the current color, font and print position, then moves that
 * position down one measured line height.
 */
#include "ui/printsurface.h"

namespace ui {

PrintSurface::PrintSurface(const TextMeasurer &measurer)
    : m_measurer(&measurer)
{
}

void PrintSurface::clear()
{
    m_lines.clear();
    m_printTop = 0;
}

void PrintSurface::print(const QString &text)
{
    m_lines.push_back({text, textColor, font, m_printTop});
    printEmptyLine();
}

void PrintSurface::printEmptyLine()
{
    m_printTop += m_measurer->lineHeight(font);
}

} // namespace ui
