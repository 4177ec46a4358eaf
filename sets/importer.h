#pragma once
// Making a set from a folder of pictures: synchronous, cancellable, no
// window. ImportJob runs it off the GUI thread.

#include "sets/set.h"

#include <QStringList>
#include <array>
#include <functional>

namespace sets {

struct Skipped {
    QString file;   // the file's name in the folder
    QString reason; // e.g. "not a picture this program can read"
};

struct Summary {
    QString setId;          // empty when no set was made
    int added = 0;          // pictures in the new set; 0 when no set was made
    QList<Skipped> skipped; // files left out, each with its reason
    QString error;          // why no set was made, empty when one was
    bool cancelled = false;
    QString namesFile;      // the names table as it is named in the folder, when it gave names
    int named = 0;          // pictures of the set that it gave a name to
};

// What the program shows at the end: "23 pictures added" (or why no set was
// made), "Names taken from names.csv for 20 pictures" when it gave names,
// then one "file: reason" line per file left out.
QStringList summaryLines(const Summary &summary);

// Pictures that another reader than the folder's gathered (a shared file,
// unpacked into a folder inside the set being made), for the same checks.
struct Gathered {
    struct Item {
        QString file;                  // relative to the folder gathered into
        QString shownAs;               // as the summary names it
        QString name;                  // the fallback name
        Names names;
        std::array<QString, 3> voices; // WAVE files, relative like file; empty where none
    };
    QString setName;
    QList<Item> items;
    QList<Skipped> skipped;
    QString error; // why nothing can be made: said after "No set was made: "
    bool cancelled = false;
};
// Gathers into folder (made for it, and thrown away with the rest when no
// set is made); keepGoing() false cancels.
using Gatherer = std::function<Gathered(const QString &folder, const std::function<bool()> &keepGoing)>;

class Importer {
public:
    // storageRoot as for Storage; fitInto: importFit() in the program.
    Importer(const QString &storageRoot, const QString &sourceFolder, QSize fitInto = importFit());
    // The pictures come from gather instead of a folder of the parent's.
    Importer(const QString &storageRoot, const Gatherer &gather, QSize fitInto = importFit());

    // progress(done, total) is called from this thread; returning false
    // cancels. Nothing is left in the storage unless a whole set was made.
    Summary run(const std::function<bool(int done, int total)> &progress = {});

private:
    QString m_storageRoot;
    QString m_sourceFolder;
    Gatherer m_gather;
    QSize m_fitInto;
};

} // namespace sets
