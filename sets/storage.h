#pragma once
// The imported sets on disk: <root>/<id>/manifest.json and the pictures
// beside it. Every change is whole or not at all; a damaged or hostile
// manifest is refused, never followed outside its folder.

#include "sets/set.h"

#include <functional>
#include <optional>

namespace sets {

class Storage {
public:
    // The program passes QStandardPaths::AppDataLocation + "/sets"; tests a
    // temporary folder. Nothing is touched on disk until a call asks.
    explicit Storage(const QString &root);

    QString root() const { return m_root; }

    // The imported sets that load, sorted by name (the built-in is not here).
    QList<Set> list() const;
    // The set, or nothing (and why) when it is missing, damaged or unsafe.
    std::optional<Set> load(const QString &id, QString *why = nullptr) const;
    // Takes the set out of the list in one step and leaves its files for
    // removeLeftovers(), which a window runs off its own thread.
    bool takeOut(const QString &id, QString *error);
    // The name is tidied as a file name is; an empty result is refused.
    bool rename(const QString &id, const QString &name, QString *error);
    // Writes the names, author and licence of the given entries, matched by
    // id (every id must belong to the set); the file-made name of an entry
    // is kept when the one given is empty. Pictures are not touched.
    bool saveNames(const QString &id, const QList<Entry> &entries, QString *error);

    // Removes what an import or a removal left behind when the program
    // stopped in the middle (crash, power cut), the files of sets taken out,
    // and the pictures an edit took out of a set. Call at start-up and after
    // takeOut(), never while a game shows the set; an import still running
    // in another instance is left alone.
    void removeLeftovers();

    // Names of the folders under the root that are work in progress, never sets.
    static constexpr auto ImportPrefix = ".import-";
    static constexpr auto RemovedPrefix = ".removed-";

private:
    bool rewrite(const QString &id, const std::function<bool(Set &, QString *)> &change, QString *error);

    QString m_root;
};

} // namespace sets
