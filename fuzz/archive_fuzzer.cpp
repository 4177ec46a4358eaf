// Any bytes can be a .zip from a stranger. Unpacking must not crash or hang,
// must keep to its limits, and must leave nothing but plain files and
// folders, all inside the folder it was given.
#include "sets/archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTemporaryDir dir;
    check(dir.isValid());
    const QString archivePath = dir.filePath(QStringLiteral("in.zip"));
    {
        QFile file(archivePath);
        check(file.open(QIODevice::WriteOnly));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    check(QDir(dir.path()).mkdir(QStringLiteral("out")));

    // Small limits, so that the fuzzer's inputs cross them.
    sets::archive::Limits limits;
    limits.maxBytes = 1 << 20;
    limits.maxEntries = 50;
    const sets::archive::Extraction extraction = sets::archive::extractZip(archivePath, dir.filePath(QStringLiteral("out")),
                                                                           {}, limits);
    check(extraction.files.size() <= limits.maxEntries);

    qint64 unpacked = 0;
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(dir.path()).relativeFilePath(info.filePath());
        check(relative == QLatin1String("in.zip") || relative == QLatin1String("out")
              || relative.startsWith(QLatin1String("out/")));
        check(!info.isSymLink() && (info.isFile() || info.isDir()));
        if (info.isFile() && relative != QLatin1String("in.zip"))
            unpacked += info.size();
    }
    check(unpacked <= limits.maxBytes);
    return 0;
}
