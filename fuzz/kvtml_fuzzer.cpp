// Any bytes can be a vocabulary file from a stranger. Reading must not crash
// or hang, and every relative picture or sound address it lets through must
// stay in the document's own folder (an absolute one is checked against the
// folder by the caller, which knows it).
#include "sets/kvtml.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkInside(const QString &path)
{
    if (path.isEmpty())
        return;
    check(!path.contains(QLatin1Char('\\')));
    for (const QChar c : path)
        check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    if (path.startsWith(QLatin1Char('/')))
        return;
    for (const QString &part : path.split(QLatin1Char('/')))
        check(!part.isEmpty() && part != QLatin1String("..") && part != QLatin1String("."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const sets::kvtml::ReadResult read = sets::kvtml::read(bytes);
    check(read.error.isEmpty() || read.document.items.isEmpty());
    check(read.document.items.size() <= sets::kvtml::MaxItems);
    for (const sets::kvtml::Reference &reference : read.document.references)
        checkInside(reference.path);
    for (const sets::kvtml::Item &item : read.document.items) {
        checkInside(item.image);
        for (const QString &sound : item.sounds)
            checkInside(sound);
    }
    // What was read is written and read again without a fault.
    if (read.error.isEmpty())
        check(sets::kvtml::read(sets::kvtml::write(read.document)).error.isEmpty());
    return 0;
}
