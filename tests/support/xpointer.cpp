#include "support/xpointer.h"

#include <QCursor>
#include <QDebug>
#include <QProcess>

namespace testing {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    qWarning() << "xdotool" << arguments << process.readAllStandardError();
    return false;
}

QStringList pointTo(QPoint screen)
{
    const QStringList to{QString::number(screen.x()), QString::number(screen.y())};
    // xdotool's --sync waits for the pointer to leave where it was, for
    // ever when it already stands on the spot (a second click on a button).
    if (QCursor::pos() == screen)
        return QStringList{QStringLiteral("mousemove")} + to;
    return QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync")} + to;
}

bool moveTo(QPoint screen)
{
    return xdotool(pointTo(screen));
}

bool press()
{
    return xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
}

bool release()
{
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace testing
