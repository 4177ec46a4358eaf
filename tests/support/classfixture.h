#pragma once

#include <QSet>
#include <QString>

#include <functional>

namespace testing {

class PgServer;

// A history at `path` (made if missing) with `games` finished games of
// `answersPerGame` answers each for the pupil; the pupil is added if new.
bool writeGames(const QString &path, const QString &pupil, int games, int answersPerGame);

// The UUIDs of the history's rows in a table ("answers" or "games"), all
// or only those marked sent.
QSet<QString> localIds(const QString &path, const QString &table, bool sentOnly = false);
// The same on the server, read as its superuser.
QSet<QString> serverIds(PgServer &server, const QString &table);

// Polls, handling events, until the condition holds or the time is over.
bool eventually(const std::function<bool()> &condition, int timeoutMs = 60000);

// A Unix socket that takes connections and never says a word, as a server
// that hangs does.
class SilentSocket {
public:
    explicit SilentSocket(const QString &path);
    ~SilentSocket();
    SilentSocket(const SilentSocket &) = delete;
    SilentSocket &operator=(const SilentSocket &) = delete;
    bool listening() const { return m_listening; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_listening = false;
};

} // namespace testing
