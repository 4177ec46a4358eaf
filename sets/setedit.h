#pragma once
// The set editor's model: a copy of one set with the parent's changes (names,
// recorded names, pictures taken out or added), kept in memory until save()
// writes them all in one step. The window only shows it and passes on what
// the parent does, so every rule here is testable without a window.

#include "sets/importer.h"
#include "sets/set.h"

#include <QHash>

#include <memory>

namespace sets {

class LockedFolder;

class SetEdit {
public:
    // builtInVoices: where the built-in set's recorded names are kept
    // (AppDataLocation/voices). The built-in set comes with the names the
    // game shows filled in.
    SetEdit(Set set, QString builtInVoices);
    ~SetEdit();
    SetEdit(const SetEdit &) = delete;
    SetEdit &operator=(const SetEdit &) = delete;

    const Set &set() const { return m_set; }
    bool builtIn() const { return m_set.builtIn; }
    int count() const { return int(m_set.entries.size()); }
    const Entry &entry(int row) const { return m_set.entries.at(row); }
    QString name(int row, int language) const { return entry(row).nameFor(language); }

    // The rules of a rename: Unicode NFC, blanks trimmed and collapsed, 1 to
    // 255 characters, and no two pictures of the set with one name in a
    // language (an answer could not be told right from wrong). Returns why
    // not, or nothing when the name is taken.
    QString rename(int row, int language, const QString &text);

    bool hasVoice(int row, int language) const;
    // What plays: a take recorded in this editor (a WAVE file's bytes)...
    QByteArray newVoice(int row, int language) const;
    // ...or the file kept before.
    QString storedVoice(int row, int language) const;
    void setVoice(int row, int language, const QByteArray &wav);
    void removeVoice(int row, int language);

    // Takes a picture out of the set; at least MinPictures stay. Returns why
    // not, or nothing.
    QString removeEntry(int row);
    // Where "Add pictures…" imports a folder before its pictures join the
    // set: a folder of the editor's own beside the sets, removed with it.
    // Empty when it cannot be made.
    QString importRoot();
    // Adds the pictures of a set imported into importRoot(), with their
    // names and recorded names. A picture whose name the set has already, in
    // any language, is left out and listed.
    QList<Skipped> addEntries(const Set &imported);

    bool changed() const { return m_changed; }
    // Writes every change at once: the set's folder (for the built-in set,
    // its voices' folder) is made anew beside the old one, flushed to the
    // disk, and put in its place in one rename. On any failure, a full disk
    // among them, the old one stays as it was. False, with why, on failure.
    bool save(QString *error) const;

private:
    struct VoiceSource {
        QString path;     // a file kept before, or one of a set imported aside
        QByteArray bytes; // a new take
    };
    static QString key(const QString &entryId, int language);
    void findVoices(const QString &folder, const QString &fromId, const QString &toId);
    QString clash(int row, int language, const QString &name) const;

    Set m_set;
    QString m_builtInVoices;
    QHash<QString, VoiceSource> m_voices; // by key(entry id, language)
    std::unique_ptr<LockedFolder> m_importRoot;
    QStringList m_takenOut; // the set's own pictures of entries taken out
    bool m_changed = false;
};

} // namespace sets
