#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

namespace testing {

// A TCP port on 127.0.0.1 that passes connections on to a Unix socket (the
// test's PostgreSQL), until silence(): from then on every connection it
// holds, and every new one, stays open and passes nothing, as a link that
// went dead without a word. resume() lets new connections through again;
// the silenced ones stay dead.
class SilentLinkProxy {
public:
    explicit SilentLinkProxy(const QString &unixSocket);
    ~SilentLinkProxy();
    SilentLinkProxy(const SilentLinkProxy &) = delete;
    SilentLinkProxy &operator=(const SilentLinkProxy &) = delete;

    int port() const { return m_port; }
    void silence();
    void resume();

private:
    struct Link {
        int client;
        int server;
        bool dead;
    };
    void run();

    QByteArray m_target;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    bool m_silent = false;
    bool m_quit = false;
    std::vector<Link> m_links;
    std::thread m_thread;
};

} // namespace testing
