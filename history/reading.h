#pragma once

#include "history/history.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace history {

// A read-only connection of its own to a history file, for reads made on
// a worker thread: it belongs to the thread that makes it, and goes with it.
// A file on a read-only file system is read too.
class Reading {
public:
    explicit Reading(QString path);
    ~Reading();
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

    bool open(QString *error);
    QSqlDatabase database() const;
    // The player's id; nothing, and no error, when the file has no such
    // player yet (one added a moment ago).
    std::optional<qint64> playerId(const QString &name, QString *error);
    // Every player, in the order they came.
    QList<Player> players(QString *error);

private:
    QString m_path;
    QString m_connection;
};

} // namespace history
