// Any bytes can be a hand-edited Extra names file. Reading must not crash or
// hang, and a list once read must read back the same after it is saved.
#include "names/extrafile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<ui::ListEntry> read = names::decodeExtraFile(bytes);
    if (read.empty() || !(read.front() == ui::ListEntry{}))
        std::abort();
    if (names::decodeExtraFile(names::encodeExtraFile(read)) != read)
        std::abort();
    return 0;
}
