#pragma once

#include "ui/checklist.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// The Extra names file as bytes, without any file access: one line per list
// entry after the blank one, "1" or "0" for its check mark, one space, its name.
namespace names {

// Lines end in CR LF. Windows-1252, unless a name needs characters that the
// code page lacks: then UTF-8, so that no name is lost.
QByteArray encodeExtraFile(const std::vector<ui::ListEntry> &entries);

struct ExtraFileLimits {
    // A list of 100,000 names takes under 1 MiB; a few MiB more is room
    // enough, and the file and its list still fit in memory at once.
    qsizetype bytes = 4 * 1024 * 1024;
    // A name is a word or two on a card. 255 characters hold the longest
    // words of any language with room to spare, while a line of megabytes
    // would freeze the list and the cards that show it.
    qsizetype nameLength = 255;
};

struct DecodedExtraFile {
    std::vector<ui::ListEntry> entries; // empty when the file is refused
    bool tooLarge = false;
    int longNameLine = 0; // the first line, counted from 1, whose name is too long; 0 for none

    bool refused() const { return tooLarge || longNameLine > 0; }
};

// The list that loading the bytes makes: the blank entry (empty, unchecked),
// then one entry per line that holds more than spaces. Any bytes within the
// limits are accepted.
DecodedExtraFile decodeExtraFile(QByteArrayView bytes, const ExtraFileLimits &limits = {});

} // namespace names
