#pragma once

#include "ui/checklist.h"
#include "ui/color.h"
#include "ui/controls.h"
#include "ui/menus.h"
#include "ui/printsurface.h"

#include <array>
#include <vector>

namespace ui {

// The one window as plain values: what the game reads and writes, and what
// the Qt binding shows.
class Form {
public:
    static constexpr float TwipsPerPixel = 15;
    static constexpr int CardCount = 3;
    // The built-in set's pictures; another set brings as many as it has.
    static constexpr int BuiltInPictureCount = 20;
    static constexpr float DesignClientWidth = 11880;
    static constexpr float DesignClientHeight = 8160;

    explicit Form(const TextMeasurer &measurer);

    Card &Label(int i) { return m_cards.at(static_cast<size_t>(i - 1)); }
    const Card &Label(int i) const { return m_cards.at(static_cast<size_t>(i - 1)); }
    Picture &Image1(int i) { return m_pictures.at(static_cast<size_t>(i)); }
    const Picture &Image1(int i) const { return m_pictures.at(static_cast<size_t>(i)); }
    // The highest picture index: one picture per entry of the current set.
    int pictureCount() const { return static_cast<int>(m_pictures.size()) - 1; }
    // Replaces pictures 1 and up with those of another set; picture 0, which
    // holds no image, stays.
    void setPictures(std::vector<Picture> pictures);
    // The twenty farm animals, each at its photograph's own size.
    static std::vector<Picture> builtInPictures();

    void bringToFront(Stacking &control) { control.z = ++m_topZ; }

    // Where the play button stands: in the middle of the window when nothing
    // is printed, otherwise in the larger space that the printed text leaves
    // free, beside it or under it.
    Rect playButtonRect() const;

    const QString caption = QStringLiteral("Strawmill");
    Color backColor{64, 0, 0};
    // Frame, title bar and menu bar included, as the platform reports them.
    float outerWidth = DesignClientWidth;
    float outerHeight = DesignClientHeight;

    CheckList NameList;
    Frame HiLiteShape;
    Menus menus;
    PrintSurface printed;
    PlayButton playButton;
    ProgressRow progressRow;
    Celebration celebration;

private:
    const TextMeasurer *m_measurer;
    std::array<Card, CardCount> m_cards;
    std::vector<Picture> m_pictures;
    int m_topZ = 0;
};

} // namespace ui
