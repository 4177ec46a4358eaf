/*
 * Builds the names old set folders are set aside under, and at start reads those names back to
 * finish or undo a replacement left half done. recoverReplaced lists the hidden folders in root
 * that start with the prefix and splits each name into a work folder and a target. Holding the
 * work folder's lock file, it then either removes the set-aside copy, moves the work folder into
 * place, or renames the set-aside copy back.
 */
#include "sets/replacing.h"

#include "sets/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cstdio>

namespace sets {

namespace {

const QString ReplacedPrefix = QStringLiteral(".replaced-");
// The work folders' names: their prefix (".import-", ".voices-"), then twelve characters.
constexpr qsizetype WorkSuffixLength = 12;

bool renamed(const QString &from, const QString &to)
{
    // True only when the rename succeeded; the names are turned into the local 8-bit encoding
    // first.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString replacedName(const QString &work, const QString &target)
{
    return ReplacedPrefix + work + QLatin1Char('-') + target;
}

void recoverReplaced(const QString &root)
{
    const QDir folder(root);
    const QStringList names = folder.entryList({ReplacedPrefix + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &aside : names) {
        // ".replaced-" + ".import-0123456789ab" + "-" + target
        const QString rest = aside.mid(ReplacedPrefix.size());
        // The search starts past the prefix's leading dot; in ".import-0123456789ab-farm" the dash
        // is at 7, workLength is 20, work is ".import-0123456789ab" and target is "farm".
        const qsizetype dash = rest.indexOf(QLatin1Char('-'), 1);
        if (dash < 0)
            continue;
        const qsizetype workLength = dash + 1 + WorkSuffixLength;
        // There must be a dash after the work name and at least one character of target after it.
        if (rest.size() < workLength + 2 || rest.at(workLength) != QLatin1Char('-'))
            continue;
        const QString work = rest.left(workLength);
        const QString target = rest.mid(workLength + 1);
        // A target with a slash or a leading dot is skipped, so no rename reaches outside root or
        // onto another hidden name.
        if (target.contains(QLatin1Char('/')) || target.startsWith(QLatin1Char('.')))
            continue;
        const QString asidePath = folder.filePath(aside);
        const QString workPath = folder.filePath(work);
        const QString targetPath = folder.filePath(target);
        QLockFile lock(workPath + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        // tryLock(0) returns at once instead of waiting.
        if (!lock.tryLock(0))
            continue; // a save in progress
        if (QFileInfo(targetPath).isDir()) {
            // The new folder is in place: the old one only waited to go.
            files::removeTree(asidePath);
        } else if (QFileInfo(workPath).isDir() && renamed(workPath, targetPath)) {
            files::removeTree(asidePath);
        } else if (!QFileInfo::exists(targetPath)) {
            renamed(asidePath, targetPath);
        }
        lock.unlock();
    }
}

} // namespace sets
