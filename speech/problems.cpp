/*
 * Prints each distinct problem line once per process, from any thread.
 */
#include "speech/problems.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

namespace speech {

void reportProblem(const QString &line)
{
    // These statics are shared by every caller; the print itself happens outside the lock.
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker locker(&mutex);
        if (reported.contains(line))
            return;
        reported.insert(line);
    }
    qWarning().noquote() << QStringLiteral("strawmill: %1; names are not spoken").arg(line);
}

} // namespace speech
