#pragma once
// The imported sets on disk: <root>/<id>/manifest.json and the pictures
// beside it. Every change is whole or not at all; a damaged or hostile
// manifest is refused, never followed outside its folder.

#include "sets/set.h"

#include <optional>

namespace sets {

class Storage {
public:
    // The program passes QStandardPaths::AppDataLocation + "/sets"; tests a
    // temporary folder.
    explicit Storage(const QString &root);

    QString root() const { return m_root; }

    // The imported sets that load, sorted by name (the built-in is not here).
    QList<Set> list() const;
    std::optional<Set> load(const QString &id) const;
    bool remove(const QString &id, QString *error);
    // The name is made readable as a file name is; empty or unreadable is refused.
    bool rename(const QString &id, const QString &name, QString *error);
    // Writes the names, author and licence of the given entries (matched by
    // id; every id must belong to the set). Pictures are not touched.
    bool saveNames(const QString &id, const QList<Entry> &entries, QString *error);

    // Removes what an import or a removal left behind when the program
    // stopped in the middle (crash, power cut). Call once at start-up;
    // imports still running in another instance are left alone.
    void removeLeftovers();

private:
    QString m_root;
};

} // namespace sets
