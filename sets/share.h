#pragma once
// A set shared as one file, and a shared file made a set again.
//
// The file is a .zip with a KDE vocabulary document (KVTML 2) at the top and
// the pictures and recorded voices in images/ and sounds/, so that Parley
// and KWordQuiz open it too. A plain .kvtml beside its pictures is read as
// well. What comes in is unpacked and checked in a folder of the program's
// own under the storage root, then goes through the folder import's checks.

#include "sets/archive.h"
#include "sets/importer.h"
#include "sets/set.h"

#include <array>
#include <functional>

namespace sets {

// The recorded voice of an entry in a language (0 English, 1 Italian,
// 2 River Plate Spanish): the path of its WAVE file; empty, or a file that
// is not there, when it has none.
using VoiceFinder = std::function<QString(const Set &set, const Entry &entry, int language)>;

// Writes the set as one .zip at zipPath, whole or not at all. The entries'
// names are written in every language, falling back as the game does.
// keepGoing(done, total) is asked before each file; false cancels. Returns
// why it failed, or an empty string.
QString shareSet(const Set &set, const QString &zipPath, const VoiceFinder &voices = {},
                 const std::function<bool(int done, int total)> &keepGoing = {});

// What a shared file holds, unpacked and checked, for the import.
struct SharedPicture {
    QString path;                   // the picture, in the folder unpacked into
    QString shownAs;                // its address in the shared file ("images/cow.jpg")
    QString name;                   // the first translation's text: the fallback name
    Names names;                    // tidied as names.csv's names are; empty where none
    std::array<QString, 3> voices;  // WAVE files in the folder unpacked into; empty where none
};

struct SharedContent {
    QString title;                  // the document's title, or the file's name made readable
    QList<SharedPicture> pictures;
    QList<Skipped> skipped;         // entries and files left out, with the reason
    QString error;                  // why the whole file is refused ("holds a symbolic link (x)")
    bool cancelled = false;
};

// Reads a shared .zip, or a .kvtml beside its pictures, into folder (which
// must exist, empty, and be the program's own): nothing is written anywhere
// else, and nothing outside the .kvtml's own folder is read.
SharedContent unpackShared(const QString &file, const QString &folder, const std::function<bool()> &keepGoing = {},
                           const archive::Limits &limits = {});

// The import of a shared file into a new set under storageRoot: unpacked in
// the new set's work folder, then the folder import's checks, progress and
// summary. Run it, or hand it to an ImportJob.
Importer sharedFileImporter(const QString &storageRoot, const QString &file, QSize fitInto = importFit(),
                            const archive::Limits &limits = {});

} // namespace sets
