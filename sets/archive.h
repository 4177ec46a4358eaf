#pragma once
// The .zip file a set is shared as, written and read with libarchive.
//
// Reading is for a file from a stranger: every entry's name and type is
// checked before anything is written, only regular files are unpacked, and
// only into the folder given; the amount unpacked is counted as it comes
// (the sizes an archive claims are not believed).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace sets::archive {

struct Member {
    QString name;          // '/'-separated path inside the archive
    QString sourceFile;    // its content is read from this file,
    QByteArray bytes;      // or is these bytes when sourceFile is empty
    bool compress = true;  // JPEGs are compressed already: stored as they are
};

// Writes the archive at path whole or not at all: until every byte is on the
// disk an existing file there stays as it was. keepGoing(done, total) is
// asked before each member; false stops. Returns why it failed, or empty.
QString writeZip(const QString &path, const QList<Member> &members,
                 const std::function<bool(int done, int total)> &keepGoing = {});

struct Limits {
    qint64 maxBytes = 1LL << 30; // unpacked, all entries together
    int maxRatio = 100;          // unpacked bytes for each byte of the archive
    int maxEntries = 5000;
};

struct Extraction {
    QStringList files; // the regular files unpacked, as named in the archive
    QString error;     // why the archive was refused ("holds a symbolic link (x)"); empty when whole
    bool cancelled = false;
};

// Unpacks the regular files of the .zip at archivePath into folder, which
// must exist and be empty. On an error or a cancel the folder may hold part
// of the archive: the caller throws the folder away. keepGoing is asked
// often; false cancels.
Extraction extractZip(const QString &archivePath, const QString &folder,
                      const std::function<bool()> &keepGoing = {}, const Limits &limits = {});

} // namespace sets::archive
