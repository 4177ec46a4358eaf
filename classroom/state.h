#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace classroom {

// What the Player menu's class line tells.
struct ClassState {
    enum class Kind {
        Starting,   // nothing counted yet
        NotSetUp,   // a service is named, but the settings cannot be used
        NoHistory,  // the local history is not there to send from
        UpToDate,   // nothing waiting
        Waiting,    // rows waiting, the server reachable when last tried
        Unreached,  // the server not reached since `since`, when it last was; never when invalid
        LoginRefused, // the server (or the TLS check) turned this machine's login away
        Refused,    // the server was reached but would not store the rows, for `reason`
    };
    Kind kind = Kind::Starting;
    qint64 answers = 0; // waiting
    qint64 games = 0;   // waiting
    QDateTime since;
    QString reason; // a refusal's cause, in a few words
    QString detail; // the last error, for the administrator

    bool operator==(const ClassState &) const = default;
};

// "Class: up to date", "Class: 37 answers waiting", "Class: server not
// reached since 10:42"; the date too when `since` was not today.
// "Up to date" only once the server has confirmed it: a sender counts
// rows as waiting until then.
QString stateLine(const ClassState &state, const QDateTime &now);

} // namespace classroom

Q_DECLARE_METATYPE(classroom::ClassState)
