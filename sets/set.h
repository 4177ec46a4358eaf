#pragma once
// Picture sets: the built-in farm animals and the sets a parent makes from a
// folder of photographs. Plain values, Qt Core only, so the game can deal in
// the entries of the current set without knowing where they came from.

#include <QList>
#include <QSize>
#include <QString>

namespace sets {

// Names per language; an empty one means "not given": callers fall back to
// Entry::name.
struct Names {
    QString english;
    QString italian;
    QString riverPlate;
};

// Language index as nameFor() takes it.
enum Language { English = 0, Italian = 1, RiverPlate = 2 };

struct Entry {
    QString id;         // stable within its set; built-in: "1".."20", the picture numbers
    QString name;       // made from the file name: the fallback for every language
    Names names;        // from names.csv; empty for the built-in set (the game keeps its tables)
    QString picture;    // absolute path of the stored JPEG; built-in: the ":/..." resource path
    QSize size;         // the stored picture's size in pixels
    QString sourceFile; // the file name it was imported from; empty for the built-in set
    QString author;     // empty for imports, for the parent to fill
    QString licence;    // empty for imports, for the parent to fill

    // The name in that language (0 English, 1 Italian, 2 River Plate
    // Spanish), or the file-made name where none was given.
    QString nameFor(int language) const;
};

struct Set {
    QString id;       // built-in: "farm-animals"; imports: the set's folder name under the storage root
    QString name;     // shown in the Pictures menu; imports: the source folder's name, renamable
    bool builtIn = false;
    QString folder;   // absolute folder of an imported set; empty for the built-in
    QList<Entry> entries;
};

inline constexpr auto BuiltInId = "farm-animals";

// The twenty farm animals: the compiled-in photographs with their sizes and
// photographers, names left empty (the game's name tables stay in charge).
Set builtIn();

// The picture area in pixels at the design scale: the largest width and the
// largest height of the built-in photographs, so that a set's picture takes
// the room a farm animal takes and the cards beside it stay in the window.
QSize pictureArea();
// What an import scales pictures to fit: the picture area as a window made
// full screen on a 2560 x 1440 screen shows it (1155 x 927), so a picture is
// never shown enlarged on a screen up to that size.
QSize importFit();

// The recorded voice of an imported entry in a language (0 English,
// 1 Italian, 2 River Plate Spanish): a WAVE file beside its picture,
// "<id>.<en|it|es>.wav", which may not exist. Empty for the built-in set.
QString voiceFile(const Set &set, const Entry &entry, int language);
// That file's name alone (sets/voices.cpp, with the other rules of
// recorded names).
QString voiceFileName(const QString &entryId, int language);

// Limits of an import.
inline constexpr qint64 MaxFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 MaxPixels = 100LL * 1000 * 1000;
inline constexpr int MaxPictures = 1000;
inline constexpr int MinPictures = 2;
inline constexpr int MaxNameLength = 255;

// A name made readable: '_' and '-' become blanks, Unicode NFC, blanks
// trimmed and collapsed, at most MaxNameLength characters, letter case kept.
// Empty when nothing readable is left.
QString readableName(const QString &text);

// The order of names in lists: the user's language's, letter case aside,
// numbers by their value ("picture 2" before "picture 10"); where the
// program runs without a language (the C locale), English order.
int compareNames(const QString &a, const QString &b);

} // namespace sets
