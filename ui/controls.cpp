#include "ui/controls.h"

#include "ui/form.h"

#include <algorithm>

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

namespace {

constexpr float Margin = 200;          // the picture's own left edge
constexpr float MarkPitch = 480;       // from one mark to the next, at most
constexpr float MarkShare = 0.7F;      // of the pitch a mark takes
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
    const float size = pitch * MarkShare;
    return {Margin + static_cast<float>(i) * pitch, Form::DesignClientHeight - MarkBottomGap - size, size, size};
}

Rect ProgressRow::bar() const
{
    const float size = MarkPitch * MarkShare;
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
