#pragma once

#include "ui/color.h"
#include "ui/platform.h"

#include <QString>
#include <QStringList>

#include <vector>

// Plain values of the window's controls. Positions and sizes are in twips
// from the top-left corner of the client area, as the game computes them.
namespace ui {

// Where a control stands in the stacking order among pictures, cards and
// the frame; the larger is drawn on top.
struct Stacking {
    int z = 0;
};

struct Picture : Stacking {
    bool visible = false;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    QString resource; // empty for the picture that holds no image
    QString toolTip;
};

struct Frame : Stacking {
    bool visible = false;
    float left = 240;
    float top = 7440;
    float width = 735;
    float height = 495;
};

// A name card: it sizes itself to its caption whenever caption or font change.
// A caption too wide for the room the card has is drawn smaller, down to
// MinimumPoints, then on two lines, so that its whole text stays in the
// window; a caption that fits is drawn exactly as designed.
class Card : public Stacking {
public:
    // The smallest type a long name is drawn in before it takes two lines.
    static constexpr float MinimumPoints = 24;

    explicit Card(const TextMeasurer &measurer);

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const QString &fontName() const { return m_font.face; }
    void setFontName(const QString &face);
    float fontSize() const { return m_font.size; }
    void setFontSize(float points);
    const Font &font() const { return m_font; }
    // The font the caption is drawn in: font() made smaller where the room
    // asks for it. A change of size alone (the swell of an answer) keeps
    // the proportion, so a long name swells as a short one does.
    Font shownFont() const;
    // The caption as drawn: one line, or two where even MinimumPoints is too wide.
    const QStringList &lines() const { return m_lines; }
    // How wide the card may be, in twips; 0 for no limit.
    float room() const { return m_room; }
    void setRoom(float twips);

    float width() const { return m_size.width; }
    float height() const { return m_size.height; }

    bool visible = false;
    // Drawn faded: it cannot be taken while an answer's feedback shows.
    bool dimmed = false;
    float left = 0;
    float top = 0;
    Color backColor{0, 0, 64};
    static constexpr Color foreColor{255, 255, 255};

private:
    void fit();
    void resize();
    Size measure(float points) const;

    const TextMeasurer *m_measurer;
    QString m_caption;
    Font m_font{QStringLiteral("Trebuchet MS"), 72, true};
    float m_room = 0;
    float m_scale = 1; // shown size / font size
    QStringList m_lines;
    Size m_size;
};

// A rectangle in twips.
struct Rect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    bool operator==(const Rect &) const = default;
};

// The large play button that starts a game, as the Start command does. It
// stands wherever no game is on show; where it stands follows the printed
// text (Form::playButtonRect), so that it never covers a report or the help.
struct PlayButton {
    bool visible = false;
};

// One small mark per animal of the game, filled as each is named right: how
// far the child has come.
struct ProgressRow {
    // More marks than this would each be smaller than a fingertip's target:
    // a larger set shows one bar instead, filled as far as the child has come.
    static constexpr int MostMarks = 20;
    bool visible = false;
    int total = 0;
    int named = 0;
    bool asBar() const { return total > MostMarks; }
    // Mark i, 0 to total - 1, along the bottom edge of the design area.
    Rect mark(int i) const;
    // The bar: where the row of marks would stand.
    Rect bar() const;
    bool operator==(const ProgressRow &) const = default;
};

// The end of a game at a glance: a big smile over the animals just named.
// It stands over the report for a few seconds or until a click.
struct Celebration {
    // As many as the farm animals: a larger set shows the last ones named,
    // each still large enough to make out.
    static constexpr size_t MostPictures = 20;
    bool visible = false;
    std::vector<int> pictures; // the animals named, in the order they were named; the last MostPictures
    Rect smile() const;
    // Thumbnail k of pictures.size(), in rows under the smile.
    Rect thumbnail(int k) const;
};

} // namespace ui
