#include "qt/scorechart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace ui::qt {

namespace {

StrawmillScoreChart loadChart()
{
    // Only beside the program, installed or in the build tree: never from
    // the working directory or a search path that others could put a file in.
    const QDir program(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        program.filePath(QStringLiteral(STRAWMILL_CHART_MODULE_DIR "/strawmill_chart")),
        program.filePath(QStringLiteral("strawmill_chart")),
        program.filePath(QStringLiteral("../strawmill_chart")),
    };
    for (const QString &candidate : candidates) {
        QLibrary library(QDir::cleanPath(candidate));
        // Kept loaded for good: the charts it makes use its code until the end.
        if (auto entry = reinterpret_cast<StrawmillScoreChart>(library.resolve("strawmill_first_try_chart")))
            return entry;
    }
    qWarning("the chart module strawmill_chart was not found beside %s", qPrintable(program.path()));
    return nullptr;
}

} // namespace

QWidget *makeScoreChart(const QList<history::GameFirstTries> &games, QWidget *parent)
{
    static const StrawmillScoreChart entry = loadChart();
    return entry ? entry(&games, parent) : nullptr;
}

} // namespace ui::qt
