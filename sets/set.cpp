/*
 * Works out what a set's entries show and where their files are: the name for each language, the
 * built-in set made from the bundled pictures, a voice file's path, the size pictures are stored
 * at, and how names are made from file names and sorted.
 */
#include "sets/set.h"

#include "assets/pictures.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace sets {

QString Entry::nameFor(int language) const
{
    const QString *given = nullptr;
    switch (language) {
    case English: given = &names.english; break;
    case Italian: given = &names.italian; break;
    case RiverPlate: given = &names.riverPlate; break;
    default: break;
    }
    // Falls back to the entry's own name when that language has no name or the language is not one
    // of the three.
    return given && !given->isEmpty() ? *given : name;
}

Set builtIn()
{
    Set set;
    set.id = QString::fromLatin1(BuiltInId);
    set.name = QStringLiteral("Farm animals");
    set.builtIn = true;
    for (int number = 1; number <= assets::PictureCount; ++number) {
        const assets::PictureInfo &info = assets::picture(number);
        Entry entry;
        // Built-in entry ids are the picture numbers, 1 to PictureCount, as text.
        entry.id = QString::number(number);
        entry.picture = QString::fromLatin1(info.resource);
        entry.size = QSize(info.width, info.height);
        entry.author = QString::fromUtf8(info.author);
        set.entries.append(entry);
    }
    return set;
}

QString voiceFile(const Set &set, const Entry &entry, int language)
{
    const QString name = voiceFileName(entry.id, language);
    // Built-in sets, sets without a folder and languages with no voice file name all give an empty
    // path.
    if (set.builtIn || set.folder.isEmpty() || name.isEmpty())
        return {};
    return set.folder + QLatin1Char('/') + name;
}

QSize pictureArea()
{
    QSize area;
    // The widest width and the tallest height among the bundled pictures, which may come from
    // different pictures.
    for (const assets::PictureInfo &info : assets::Pictures)
        area = area.expandedTo(QSize(info.width, info.height));
    return area;
}

QSize importFit()
{
    // The window's client area at the design scale (ui::Form's, in pixels),
    // and the largest screen a picture must stay sharp on: full screen, the
    // design scaled up uniformly until its height fills the screen.
    constexpr double DesignWidth = 792, DesignHeight = 544;
    constexpr double ScreenWidth = 2560, ScreenHeight = 1440;
    // min(2560/792 ≈ 3.23, 1440/544 ≈ 2.65) is 2.65, so the height decides and fills the screen.
    const double scale = std::min(ScreenWidth / DesignWidth, ScreenHeight / DesignHeight);
    const QSize area = pictureArea();
    return QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
}

QString readableName(const QString &text)
{
    QString name = text;
    // "red_fox-2" becomes "red fox 2".
    name.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    name = name.normalized(QString::NormalizationForm_C).simplified();
    if (name.size() > MaxNameLength) {
        int cut = MaxNameLength;
        // Cutting before a high surrogate keeps a surrogate pair from being split in two.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name = name.left(cut).trimmed();
    }
    return name;
}

int compareNames(const QString &a, const QString &b)
{
    thread_local const QCollator collator = [] {
        // A C locale sorts as English; numeric mode puts "cow 2" before "cow 10". Each thread
        // builds its own collator once, with the locale in effect on its first call.
        QCollator c(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a, b);
}

} // namespace sets
