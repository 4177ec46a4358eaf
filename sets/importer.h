#pragma once
// Making a set from a folder of pictures: synchronous, cancellable, no
// window. ImportJob runs it off the GUI thread.

#include "sets/set.h"

#include <QStringList>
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
};

// What the program shows at the end: "23 pictures added" (or why no set was
// made), then one "file: reason" line per file left out.
QStringList summaryLines(const Summary &summary);

class Importer {
public:
    // storageRoot as for Storage; fitInto: importFit() in the program.
    Importer(const QString &storageRoot, const QString &sourceFolder, QSize fitInto = importFit());

    // progress(done, total) is called from this thread; returning false
    // cancels. Nothing is left in the storage unless a whole set was made.
    Summary run(const std::function<bool(int done, int total)> &progress = {});

private:
    QString m_storageRoot;
    QString m_sourceFolder;
    QSize m_fitInto;
};

} // namespace sets
