#pragma once

#include "ui/color.h"
#include "ui/platform.h"

#include <QString>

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
class Card : public Stacking {
public:
    explicit Card(const TextMeasurer &measurer);

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const QString &fontName() const { return m_font.face; }
    void setFontName(const QString &face);
    float fontSize() const { return m_font.size; }
    void setFontSize(float points);
    const Font &font() const { return m_font; }

    float width() const { return m_size.width; }
    float height() const { return m_size.height; }

    bool visible = false;
    float left = 0;
    float top = 0;
    Color backColor{0, 0, 64};
    static constexpr Color foreColor{255, 255, 255};

private:
    void resize();

    const TextMeasurer *m_measurer;
    QString m_caption;
    Font m_font{QStringLiteral("Trebuchet MS"), 72, true};
    Size m_size;
};

} // namespace ui
