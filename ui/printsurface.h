#pragma once

#include "ui/color.h"
#include "ui/platform.h"

#include <QString>

#include <vector>

namespace ui {

struct PrintedLine {
    QString text;
    Color color;
    Font font;
    float top = 0; // twips; every line starts at the left edge
    bool operator==(const PrintedLine &) const = default;
};

// Text printed on the window's background, under every control. The lines
// are kept so that a repaint draws them again.
class PrintSurface {
public:
    explicit PrintSurface(const TextMeasurer &measurer);

    void clear();
    void print(const QString &text);
    void printEmptyLine();

    const std::vector<PrintedLine> &lines() const { return m_lines; }
    float printTop() const { return m_printTop; }

    Color textColor{255, 255, 255};
    Font font{QStringLiteral("Trebuchet MS"), 48, true};

private:
    const TextMeasurer *m_measurer;
    std::vector<PrintedLine> m_lines;
    float m_printTop = 0;
};

} // namespace ui
