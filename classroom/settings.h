#pragma once

#include <QString>

namespace classroom {

// Where a machine's answers go, as the school configures it: QSettings keys
// class/name, class/service and class/teacherService, user or system-wide
// (/etc/xdg/Strawmill/strawmill.conf). Addresses, passwords and
// certificates stay in libpq's own files; none is ever read from here.
struct Settings {
    QString className;
    QString service;        // the machines' libpq service; empty: the class feature is off
    QString teacherService; // a teacher's own service; empty: no class view

    static Settings read();
};

// A libpq service name as the service file names its sections. Anything
// else is refused, since a space or a quote would add settings of its own
// to the connection.
bool isServiceName(const QString &name);

// The QPSQL connect options for a service: libpq reads the rest from the
// service file; connect_timeout bounds the wait for a server that does not
// answer.
QString connectOptions(const QString &service, int connectTimeoutSeconds);

} // namespace classroom
