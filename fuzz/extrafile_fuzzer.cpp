// Any bytes can be a hand-edited Extra names file. Reading must not crash or
// hang, must keep to its limits, and a list once read must read back the same
// after it is saved.
#include "names/extrafile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

qsizetype longestName(const std::vector<ui::ListEntry> &entries)
{
    qsizetype longest = 0;
    for (const ui::ListEntry &entry : entries)
        longest = std::max(longest, entry.text.size());
    return longest;
}

} // namespace

// The first two bytes choose limits small enough for the fuzzer's inputs to
// cross them; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const names::ExtraFileLimits limits{16 * qsizetype{data[0]}, qsizetype{data[1]}};
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
    const names::ExtraFileLimits unlimited{bytes.size(), bytes.size()};

    const names::DecodedExtraFile read = names::decodeExtraFile(bytes, limits);
    check(read.tooLarge == (bytes.size() > limits.bytes));
    check(read.entries.empty() == read.refused());
    if (read.tooLarge)
        return 0;

    // Within the size limit the same bytes read without a name limit tell
    // whether some name is too long.
    const names::DecodedExtraFile whole = names::decodeExtraFile(bytes, unlimited);
    check(!whole.refused() && !whole.entries.empty() && whole.entries.front() == ui::ListEntry{});
    const bool tooLong = longestName(whole.entries) > limits.nameLength;
    check((read.longNameLine > 0) == tooLong);
    if (tooLong) {
        check(read.longNameLine <= bytes.count('\r') + bytes.count('\n') + 1);
        return 0;
    }
    check(read.entries == whole.entries);

    const QByteArray saved = names::encodeExtraFile(read.entries);
    const names::DecodedExtraFile again = names::decodeExtraFile(saved, {saved.size(), limits.nameLength});
    check(!again.refused() && again.entries == read.entries);
    return 0;
}
