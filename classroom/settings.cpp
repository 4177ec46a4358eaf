#include "classroom/settings.h"

#include <QRegularExpression>
#include <QSettings>

namespace classroom {

Settings Settings::read()
{
    const QSettings settings(QStringLiteral("Strawmill"), QStringLiteral("strawmill"));
    Settings s;
    s.className = settings.value(QStringLiteral("class/name")).toString().trimmed();
    s.service = settings.value(QStringLiteral("class/service")).toString().trimmed();
    s.teacherService = settings.value(QStringLiteral("class/teacherService")).toString().trimmed();
    return s;
}

bool isServiceName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,62}$"));
    return valid.match(name).hasMatch();
}

QString connectOptions(const QString &service, int connectTimeoutSeconds)
{
    // Keepalives and the user timeout let a connection over the network that
    // went silent fail instead of waiting for ever; a Unix socket ignores them.
    return QStringLiteral("service=%1;connect_timeout=%2;application_name=strawmill;keepalives_idle=30;"
                          "keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000")
        .arg(service)
        .arg(connectTimeoutSeconds);
}

} // namespace classroom
