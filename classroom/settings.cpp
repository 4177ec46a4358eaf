#include "classroom/settings.h"

#include "ui/lastingsettings.h"

#include <QRegularExpression>
#include <QSettings>

namespace classroom {

Settings Settings::read()
{
    const QSettings settings(ui::LastingSettings::fileName(), QSettings::NativeFormat);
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
    // Keepalives (10 s quiet, then three probes 5 s apart) and the user
    // timeout (25 s for data never acknowledged) let the system drop a
    // connection whose other end is gone within half a minute; a Unix
    // socket ignores them. A peer that is there but silent is the sender's
    // own call timeout's (classroom/callwatch.h).
    return QStringLiteral("service=%1;connect_timeout=%2;application_name=strawmill;keepalives_idle=10;"
                          "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=25000")
        .arg(service)
        .arg(connectTimeoutSeconds);
}

} // namespace classroom
