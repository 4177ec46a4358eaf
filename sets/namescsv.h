#pragma once
// names.csv beside the pictures: UTF-8, RFC 4180, a header naming the
// columns "file", "English", "Italian", "River Plate Spanish" (any but
// "file" may be missing, in any order).

#include "sets/set.h"

#include <QHash>

namespace sets {

struct NamesTable {
    struct Row {
        Names names;
        int line = 0; // where the row starts, for messages
    };
    QHash<QString, Row> rows; // by file name (NFC)
    QStringList problems;     // "line 4: ...", each said once in the summary
};

// Reads the table; what cannot be used is left out and said in problems.
NamesTable parseNamesCsv(const QByteArray &bytes);

// The file name as names.csv names it.
inline constexpr auto NamesFileName = "names.csv";
inline constexpr qsizetype MaxNamesFileBytes = 4 * 1024 * 1024;

} // namespace sets
