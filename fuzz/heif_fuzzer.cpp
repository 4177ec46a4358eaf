// Any bytes can be a photograph in a parent's folder. A file that looks
// like HEIC or AVIF goes the way an import takes it: no crash, no hang, and
// what is stored fits the picture area, within the pixel limit.
#include "sets/heif.h"
#include "sets/picture.h"
#include "sets/set.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (sets::heif::brand(bytes.left(64)) == sets::heif::Brand::None)
        return 0;
    static QTemporaryDir dir;
    static const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(folder >= 0);
    const int file = ::openat(folder, "in.heic", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(file >= 0 && ::write(file, data, size) == ssize_t(size));
    ::close(file);

    // Small, so that a run decodes quickly; the limits are the program's.
    const QSize fit(64, 48);
    static sets::MemoryBudget budget(256LL * 1024 * 1024);
    const sets::StoredPicture stored = sets::storePicture(folder, "in.heic", fit, folder, "out.jpg", budget);
    if (stored.outcome == sets::StoredPicture::Outcome::Stored) {
        check(stored.size.width() <= fit.width() && stored.size.height() <= fit.height());
        check(!stored.size.isEmpty());
    }
    ::unlinkat(folder, "out.jpg", 0);
    return 0;
}
