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

// The list that loading the bytes makes: the blank entry (empty, unchecked),
// then one entry per line that holds more than spaces. Any bytes are accepted.
std::vector<ui::ListEntry> decodeExtraFile(QByteArrayView bytes);

} // namespace names
