#include "ui/form.h"

#include "assets/pictures.h"

namespace ui {

Form::Form(const TextMeasurer &measurer)
    : printed(measurer)
    , m_cards{Card(measurer), Card(measurer), Card(measurer)}
{
    Picture &empty = m_pictures[0];
    empty.width = 375;
    empty.height = 495;
    for (int i = 1; i <= PictureCount; ++i) {
        const assets::PictureInfo &info = assets::picture(i);
        Picture &picture = m_pictures.at(static_cast<size_t>(i));
        picture.resource = QString::fromLatin1(info.resource);
        picture.width = static_cast<float>(info.width) * TwipsPerPixel;
        picture.height = static_cast<float>(info.height) * TwipsPerPixel;
    }
    Image1(15).toolTip = QStringLiteral("Photo by ") + QString::fromUtf8(assets::picture(15).author);
}

} // namespace ui
