#include "ui/controls.h"

#include "ui/form.h"

#include <algorithm>
#include <cmath>

namespace ui {

Card::Card(const TextMeasurer &measurer)
    : m_measurer(&measurer)
{
    fit();
}

void Card::setCaption(const QString &caption)
{
    m_caption = caption;
    fit();
}

void Card::setFontName(const QString &face)
{
    m_font.face = face;
    fit();
}

void Card::setFontSize(float points)
{
    m_font.size = points;
    resize();
}

void Card::setRoom(float twips)
{
    if (twips == m_room)
        return;
    m_room = twips;
    fit();
}

Font Card::shownFont() const
{
    Font shown = m_font;
    shown.size = m_font.size * m_scale;
    return shown;
}

Size Card::measure(float points) const
{
    Font font = m_font;
    font.size = points;
    Size size;
    for (const QString &line : m_lines) {
        const Size one = m_measurer->textSize(line, font);
        size.width = std::max(size.width, one.width);
        size.height += one.height;
    }
    return size;
}

void Card::resize()
{
    m_size = measure(m_font.size * m_scale);
}

namespace {

// The two lines of a long caption: broken at the blank nearest its middle,
// or in the middle when it has none.
QStringList twoLines(const QString &caption)
{
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char(' ') && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    if (best > 0 && best < caption.size() - 1)
        return {caption.left(best), caption.mid(best + 1)};
    return {caption.left(std::max<qsizetype>(middle, 1)), caption.mid(std::max<qsizetype>(middle, 1))};
}

constexpr float FitStep = 0.5F; // points

} // namespace

void Card::fit()
{
    m_lines = QStringList{m_caption};
    m_scale = 1;
    const float points = m_font.size;
    if (m_room <= 0 || m_caption.isEmpty() || points <= 0 || measure(points).width <= m_room) {
        resize();
        return;
    }
    // The largest size in half points that fits, from one line at the
    // size asked to two lines at the smallest size, and smaller still only
    // when nothing else keeps the whole name in.
    const float smallest = std::min(points, MinimumPoints);
    auto largestFitting = [&](float from, float down) {
        // The width shrinks with the size: start near where it would fit.
        const float guess = std::floor(points * m_room / measure(points).width / FitStep) * FitStep;
        float size = std::min(from, std::max(guess + FitStep, down));
        while (size > down && measure(size).width > m_room)
            size -= FitStep;
        return std::max(size, down);
    };
    float size = largestFitting(points, smallest);
    if (measure(size).width > m_room && m_caption.size() > 1) {
        m_lines = twoLines(m_caption);
        size = largestFitting(points, smallest);
    }
    if (measure(size).width > m_room)
        size = largestFitting(size, FitStep);
    m_scale = size / points;
    resize();
}

namespace {

constexpr float Margin = 200;          // the picture's own left edge
constexpr float MarkPitch = 600;       // from one mark to the next, at most
constexpr float MarkSize = 480;        // a fingertip's target, 32 pixels at the design size
constexpr float MarkShare = 0.85F;     // of the pitch a mark takes at most
constexpr float MarkBottomGap = 90;

constexpr float SmileSize = 3300;
constexpr float SmileTop = 300;
constexpr float ThumbnailsTop = 3900;
constexpr float ThumbnailsBottomGap = 240;
constexpr float ThumbnailGap = 150;
constexpr float ThumbnailLargest = 2400;
constexpr float ThumbnailAspect = 4.0F / 3.0F; // most of the photographs are near it

struct Grid {
    int columns = 1;
    float width = 0; // of one thumbnail
};

// The most columns is not always best: a few animals get large pictures.
Grid thumbnailGrid(int count)
{
    const float areaWidth = Form::DesignClientWidth - 2 * ThumbnailGap;
    const float areaHeight = Form::DesignClientHeight - ThumbnailsTop - ThumbnailsBottomGap;
    Grid best;
    for (int columns = 1; columns <= std::max(1, count); ++columns) {
        const int rows = (count + columns - 1) / columns;
        const float byWidth = (areaWidth - static_cast<float>(columns - 1) * ThumbnailGap) / static_cast<float>(columns);
        const float byHeight = (areaHeight - static_cast<float>(rows - 1) * ThumbnailGap) / static_cast<float>(std::max(rows, 1));
        const float width = std::min({ThumbnailLargest, byWidth, byHeight * ThumbnailAspect});
        if (width > best.width)
            best = {columns, width};
    }
    return best;
}

} // namespace

Rect ProgressRow::mark(int i) const
{
    const float pitch = std::min(MarkPitch, (Form::DesignClientWidth - 2 * Margin) / static_cast<float>(std::max(total, 1)));
    const float size = std::min(MarkSize, pitch * MarkShare);
    return {Margin + static_cast<float>(i) * pitch, Form::DesignClientHeight - MarkBottomGap - size, size, size};
}

Rect ProgressRow::bar() const
{
    const float size = MarkSize;
    return {Margin, Form::DesignClientHeight - MarkBottomGap - size, Form::DesignClientWidth - 2 * Margin, size};
}

Rect Celebration::smile() const
{
    return {(Form::DesignClientWidth - SmileSize) / 2, SmileTop, SmileSize, SmileSize};
}

Rect Celebration::thumbnail(int k) const
{
    const int count = static_cast<int>(pictures.size());
    const Grid grid = thumbnailGrid(count);
    const float height = grid.width / ThumbnailAspect;
    const int row = k / grid.columns;
    const int inRow = std::min(grid.columns, count - row * grid.columns);
    const float rowWidth = static_cast<float>(inRow) * grid.width + static_cast<float>(inRow - 1) * ThumbnailGap;
    const float left = (Form::DesignClientWidth - rowWidth) / 2
                     + static_cast<float>(k % grid.columns) * (grid.width + ThumbnailGap);
    return {left, ThumbnailsTop + static_cast<float>(row) * (height + ThumbnailGap), grid.width, height};
}

} // namespace ui
