/*
 * Makes a folder with a random, unused name under a root, guarded by a lock file beside it, and
 * hands the folder's path to files::removeTree on destruction unless keep() was called. create()
 * takes the lock before making the folder, then opens a descriptor to it; path(), name() and fd()
 * are only meaningful once it returns 0.
 */
#include "sets/lockedfolder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QUuid>

#include <cerrno>

#include <sys/stat.h>

namespace sets {

LockedFolder::LockedFolder(const QString &root, const QString &prefix) : m_root(root), m_prefix(prefix) {}

LockedFolder::~LockedFolder()
{
    if (!m_path.isEmpty())
        files::removeTree(m_path);
    if (m_lock)
        m_lock->unlock();
}

int LockedFolder::create()
{
    if (!QDir().mkpath(m_root))
        return errno ? errno : EACCES;
    // A name whose lock is held elsewhere, or whose folder already exists, is skipped; sixteen
    // such collisions in a row give EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = m_prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString path = m_root + QLatin1Char('/') + name;
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        lock->setStaleLockTime(0);
        errno = 0;
        // Only a held lock means try another name; any other lock failure is reported as an error.
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue;
            return errno ? errno : EACCES; // a full disk, often
        }
        if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // The path is recorded before the open, so even a failed open leaves the made folder to
        // the destructor to remove.
        m_lock = std::move(lock);
        m_name = name;
        m_path = path;
        m_fd = files::openFolder(path);
        return m_fd.isOpen() ? 0 : errno;
    }
    return EEXIST;
}

QByteArray LockedFolder::name() const
{
    return QFile::encodeName(m_name);
}

} // namespace sets
