#pragma once
// A file system of the test's own (a small disk, one made read-only), in a
// mount namespace of the test process's own so that nothing outside sees it.
// Mount before any thread starts: a thread cannot enter it later.

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing {

// A tmpfs with the given options on a new folder under /tmp: the folder, or
// empty with why not.
inline QString mountOwnTmpfs(const char *options, QString *why)
{
    char folder[] = "/tmp/strawmill-own-disk-XXXXXX";
    if (!::mkdtemp(folder)) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    static bool unshared = false;
    if (!unshared) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *why = QStringLiteral("no file system of its own can be mounted here: ")
                + QString::fromLocal8Bit(std::strerror(errno));
            ::rmdir(folder);
            return {};
        }
        unshared = true;
    }
    if (::mount("strawmill-test", folder, "tmpfs", 0, options) != 0) {
        *why = QStringLiteral("no file system of its own can be mounted here: ")
            + QString::fromLocal8Bit(std::strerror(errno));
        ::rmdir(folder);
        return {};
    }
    return QString::fromLocal8Bit(folder);
}

// Read-only from now on, or writable again; false when it cannot be.
inline bool remountReadOnly(const QString &folder, bool readOnly)
{
    const QByteArray path = QFile::encodeName(folder);
    return ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}

inline void unmountOwn(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder);
    ::umount2(path.constData(), MNT_DETACH);
    ::rmdir(path.constData());
}

} // namespace testing
