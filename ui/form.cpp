/*
 * Builds the window's state: three cards sharing one text measurer, picture 0 with no image
 * followed by the current set, and the play button's place derived from how far the printed text
 * reaches. Picture 0 must be in m_pictures before setPictures() runs, because setPictures() copies
 * it to the front of each new set.
 */
#include "ui/form.h"

#include "assets/pictures.h"

#include <algorithm>

namespace ui {

Form::Form(const TextMeasurer &measurer)
    : printed(measurer)
    , m_measurer(&measurer)
    , m_cards{Card(measurer), Card(measurer), Card(measurer)}
{
    Picture empty;
    empty.width = 375;
    empty.height = 495;
    m_pictures.push_back(empty);
    setPictures(builtInPictures());
}

std::vector<Picture> Form::builtInPictures()
{
    std::vector<Picture> pictures;
    // Assets are numbered from 1, so asset i lands at index i - 1, and index 14 below holds asset
    // 15.
    for (int i = 1; i <= BuiltInPictureCount; ++i) {
        const assets::PictureInfo &info = assets::picture(i);
        Picture picture;
        picture.resource = QString::fromLatin1(info.resource);
        // Pixels become twips at 15 each: a 160-pixel photograph is 2400 twips wide.
        picture.width = static_cast<float>(info.width) * TwipsPerPixel;
        picture.height = static_cast<float>(info.height) * TwipsPerPixel;
        pictures.push_back(picture);
    }
    // Only the dog's photographer is named on the picture.
    pictures.at(14).toolTip = QStringLiteral("Photo by ") + QString::fromUtf8(assets::picture(15).author);
    return pictures;
}

void Form::setPictures(std::vector<Picture> pictures)
{
    // A set arrives without picture 0, so that entry is copied to the front, and entry k of the
    // set becomes Image1(k).
    pictures.insert(pictures.begin(), m_pictures.front());
    m_pictures = std::move(pictures);
}

} // namespace ui

namespace ui {

namespace {

constexpr float PlaySize = 2250;     // 150 pixels at the design size
constexpr float PlaySmallest = 1200;
constexpr float PlayGap = 150;

} // namespace

Rect Form::playButtonRect() const
{
    const auto &lines = printed.lines();
    // With nothing printed, the button is centred: left (11880 - 2250) / 2 = 4815, top (8160 -
    // 2250) / 2 = 2955.
    if (lines.empty())
        return {(DesignClientWidth - PlaySize) / 2, (DesignClientHeight - PlaySize) / 2, PlaySize, PlaySize};
    float textRight = 0;
    for (const PrintedLine &line : lines)
        textRight = std::max(textRight, m_measurer->textSize(line.text, line.font).width);
    const float textBottom = printed.printTop();
    const float besideWidth = DesignClientWidth - textRight;
    const float belowHeight = DesignClientHeight - textBottom;
    // Each space as a square it can hold, gaps around it.
    const float beside = std::min(besideWidth, DesignClientHeight) - 2 * PlayGap;
    const float below = std::min(belowHeight, DesignClientWidth) - 2 * PlayGap;
    // Text 6000 twips wide with printTop() at 5000 gives beside = min(5880, 8160) - 300 = 5580 and
    // below = 3160 - 300 = 2860; the size is clamped to 2250 and the button is centred beside the
    // text at left 7815.
    const float size = std::clamp(std::max(beside, below), PlaySmallest, PlaySize);
    if (std::max(beside, below) <= 0) // no room anywhere: the corner, over the end of the text
        return {DesignClientWidth - size - PlayGap, DesignClientHeight - size - PlayGap, size, size};
    if (beside >= below)
        return {textRight + (besideWidth - size) / 2, (DesignClientHeight - size) / 2, size, size};
    return {(DesignClientWidth - size) / 2, textBottom + (belowHeight - size) / 2, size, size};
}

} // namespace ui
