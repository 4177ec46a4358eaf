#pragma once

#include "sets/files.h"

#include <QString>

#include <memory>

class QLockFile;

namespace sets {

// A folder made beside a set's (a set being imported, or a set's new state
// being saved), locked while it is in use so that Storage::removeLeftovers()
// in another instance leaves it alone, and removed with everything in it at
// the end unless kept. After a crash the same call finds it unlocked and
// removes it.
class LockedFolder {
public:
    LockedFolder(const QString &root, const QString &prefix);
    ~LockedFolder();
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    // 0, or the errno of what failed.
    int create();
    QString path() const { return m_path; }
    QByteArray name() const;
    int fd() const { return m_fd.get(); }
    bool isCreated() const { return m_fd.isOpen(); }
    // Now in place: no longer removed.
    void keep() { m_path.clear(); }

private:
    QString m_root;
    QString m_prefix;
    QString m_name;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    files::Descriptor m_fd;
};

} // namespace sets
