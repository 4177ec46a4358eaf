#include "support/xpointer.h"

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
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
            QString::number(screen.y())};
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
