#include "sets/importer.h"

namespace sets {

QStringList summaryLines(const Summary &summary)
{
    QStringList lines;
    if (summary.error.isEmpty())
        lines << (summary.added == 1 ? QStringLiteral("1 picture added")
                                     : QStringLiteral("%1 pictures added").arg(summary.added));
    else
        lines << summary.error;
    for (const Skipped &skipped : summary.skipped)
        lines << skipped.file + QStringLiteral(": ") + skipped.reason;
    return lines;
}

Importer::Importer(const QString &storageRoot, const QString &sourceFolder, QSize fitInto)
    : m_storageRoot(storageRoot), m_sourceFolder(sourceFolder), m_fitInto(fitInto)
{
}

Summary Importer::run(const std::function<bool(int, int)> &)
{
    Summary summary;
    summary.error = QStringLiteral("No set was made: not yet.");
    return summary;
}

} // namespace sets
