/*
 * Support for class-server tests. writeGames fills a local history with finished games, and
 * localIds and serverIds read back row UUIDs on each side for comparison. eventually waits while
 * events run, and two socket fakes stand in for a server that hangs. SilentSocket only binds and
 * listens, so a connect succeeds but nothing answers. SilentLinkProxy forwards a loopback TCP port
 * to a Unix socket on its own thread. silence and resume change a flag under the mutex, then write
 * a byte to a wake pipe so the thread's poll returns and it sees the change at once.
 */
#include "support/classfixture.h"

#include "support/pgserver.h"

#include "history/history.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include <cstring>

namespace testing {

bool writeGames(const QString &path, const QString &pupil, int games, int answersPerGame)
{
    history::History h(path);
    if (h.open().outcome == history::Opened::Unavailable)
        return false;
    // An existing pupil of that name is reused, so a second call adds games to the same player.
    auto player = h.playerNamed(pupil);
    if (!player) {
        const auto id = h.addPlayer(pupil, 1'780'000'000'000);
        if (!id)
            return false;
        player = history::Player{*id, pupil};
    }
    // Each answer and each game end is 1000 ms after the one before. With 50 answers the first
    // game's answers fall at +1000 to +50000 and it ends at +51000, which is also when the next
    // game starts.
    qint64 at = 1'780'000'000'000;
    QSqlDatabase db = h.database();
    for (int g = 0; g < games; ++g) {
        // All of a game's rows are written in one commit.
        db.transaction(); // one write for the whole game, as fast as a test wants it
        const auto game = h.startGame(player->id, at, QStringLiteral("English"), 3);
        if (!game)
            return false;
        for (int a = 0; a < answersPerGame; ++a) {
            history::StoredAnswer answer;
            answer.answered = at += 1000;
            answer.language = QStringLiteral("English");
            answer.cardCount = 3;
            // Pictures cycle 1 to 20, and every answer with a % 3 == 0 is wrong, naming the next
            // picture. For example, a = 0 gives picture 1 with "Animal 2" chosen, and a = 19 gives
            // picture 20, correct.
            answer.picture = 1 + (a % 20);
            answer.rightName = QStringLiteral("Animal %1").arg(answer.picture);
            answer.correct = a % 3 != 0;
            answer.chosenName = answer.correct ? answer.rightName : QStringLiteral("Animal %1").arg(1 + (a + 1) % 20);
            answer.way = QStringLiteral("drop");
            answer.attempt = 1;
            answer.msShown = 900;
            if (!h.addAnswer(player->id, *game, answer))
                return false;
        }
        history::StoredGameEnd end;
        end.ended = at += 1000;
        end.shots = answersPerGame;
        end.finished = true;
        if (!h.endGame(*game, end))
            return false;
        db.commit();
    }
    return true;
}

QSet<QString> localIds(const QString &path, const QString &table, bool sentOnly)
{
    QSet<QString> ids;
    // A fresh connection name keeps repeated calls from clashing with each other or with
    // connections the code under test holds.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Waits up to 5 s while another process holds a lock on the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT uuid FROM %1%2")
                           .arg(table, sentOnly ? QStringLiteral(" WHERE sent IS NOT NULL") : QString()));
            while (query.next())
                ids.insert(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ids;
}

QSet<QString> serverIds(PgServer &server, const QString &table)
{
    const QString out = server.psql(QStringLiteral("SELECT id FROM strawmill.%1").arg(table));
    QSet<QString> ids;
    // Each non-empty line of the psql output is taken as one id, trimmed of the spaces around it.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids.insert(line.trimmed());
    return ids;
}

bool eventually(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A condition that already holds returns at once. The time limit is only checked after a
    // failed check.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // A 20 ms local event loop lets timers and signals run between checks.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

SilentSocket::SilentSocket(const QString &path)
    : m_path(path)
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // A path longer than sun_path is cut to fit, leaving the last byte zero.
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    // Connections wait in the backlog: accepted by the kernel, never answered.
    m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 64) == 0;
}

SilentSocket::~SilentSocket()
{
    ::close(m_fd);
    // Removing the socket file lets a later SilentSocket bind the same path.
    QFile::remove(m_path);
}

} // namespace testing

namespace testing {

SilentLinkProxy::SilentLinkProxy(const QString &unixSocket)
    : m_target(QFile::encodeName(unixSocket))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port left at zero lets the kernel choose a free one, which getsockname then reads back.
    // If any step fails, port() stays 0 and no thread starts.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0 || ::pipe(m_wake) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

SilentLinkProxy::~SilentLinkProxy()
{
    {
        const std::lock_guard lock(m_mutex);
        // The quit flag is set under the mutex before the wake byte, so the thread sees it on its
        // next pass.
        m_quit = true;
    }
    if (m_thread.joinable()) {
        (void)!::write(m_wake[1], "q", 1);
        m_thread.join();
    }
    // Links are closed only after the join, once the thread no longer touches them.
    for (const Link &link : m_links) {
        ::close(link.client);
        ::close(link.server);
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SilentLinkProxy::silence()
{
    {
        const std::lock_guard lock(m_mutex);
        m_silent = true;
    }
    (void)!::write(m_wake[1], "s", 1);
}

void SilentLinkProxy::resume()
{
    {
        const std::lock_guard lock(m_mutex);
        m_silent = false;
    }
    (void)!::write(m_wake[1], "r", 1);
}

// Each pass snapshots the flags and rebuilds the poll list: wake pipe, listener, then both ends of
// each live link. owners maps every polled entry to its link index. While silent, every link is
// marked dead and left out of the poll, so its sockets stay open but pass nothing. A dead link is
// never polled again, even after resume.
void SilentLinkProxy::run()
{
    char buffer[65536];
    for (;;) {
        bool silent = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            silent = m_silent;
        }
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        std::vector<size_t> owners{SIZE_MAX, SIZE_MAX};
        for (size_t i = 0; i < m_links.size(); ++i) {
            if (silent)
                m_links[i].dead = true;
            if (m_links[i].dead || m_links[i].client < 0)
                continue;
            fds.push_back({m_links[i].client, POLLIN, 0});
            fds.push_back({m_links[i].server, POLLIN, 0});
            owners.push_back(i);
            owners.push_back(i);
        }
        // With no timeout, only the wake pipe breaks the wait while links are idle. A failed poll
        // simply starts a new pass.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            (void)!::read(m_wake[0], buffer, sizeof buffer);
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, m_target.constData(),
                            std::min<size_t>(m_target.size(), sizeof address.sun_path - 1));
                // If the target refuses, both ends are closed so the client sees the connection
                // drop.
                if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                    ::close(server);
                    ::close(client);
                } else {
                    // A connection accepted while silent starts out dead.
                    m_links.push_back({client, server, silent});
                }
            }
        }
        for (size_t f = 2; f < fds.size(); ++f) {
            if (!fds[f].revents)
                continue;
            Link &link = m_links[owners[f]];
            // This skips a link whose other end already closed it earlier in this same pass.
            if (link.client < 0)
                continue;
            // Data read on one end is written fully to the other, looping on short writes. End of
            // input, a read error or a failed write closes both ends and sets them to -1; the link
            // stays in m_links but is never polled again.
            const int to = fds[f].fd == link.client ? link.server : link.client;
            const ssize_t got = ::read(fds[f].fd, buffer, sizeof buffer);
            bool ended = got <= 0;
            for (ssize_t sent = 0; !ended && sent < got;) {
                const ssize_t n = ::write(to, buffer + sent, static_cast<size_t>(got - sent));
                if (n <= 0)
                    ended = true;
                else
                    sent += n;
            }
            if (ended) {
                ::close(link.client);
                ::close(link.server);
                link.client = link.server = -1;
            }
        }
    }
}

} // namespace testing
