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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testing {

bool writeGames(const QString &path, const QString &pupil, int games, int answersPerGame)
{
    history::History h(path);
    if (h.open().outcome == history::Opened::Unavailable)
        return false;
    auto player = h.playerNamed(pupil);
    if (!player) {
        const auto id = h.addPlayer(pupil, 1'780'000'000'000);
        if (!id)
            return false;
        player = history::Player{*id, pupil};
    }
    qint64 at = 1'780'000'000'000;
    QSqlDatabase db = h.database();
    for (int g = 0; g < games; ++g) {
        db.transaction(); // one write for the whole game, as fast as a test wants it
        const auto game = h.startGame(player->id, at, QStringLiteral("English"), 3);
        if (!game)
            return false;
        for (int a = 0; a < answersPerGame; ++a) {
            history::StoredAnswer answer;
            answer.answered = at += 1000;
            answer.language = QStringLiteral("English");
            answer.cardCount = 3;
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
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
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
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids.insert(line.trimmed());
    return ids;
}

bool eventually(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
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
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    // Connections wait in the backlog: accepted by the kernel, never answered.
    m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 64) == 0;
}

SilentSocket::~SilentSocket()
{
    ::close(m_fd);
    QFile::remove(m_path);
}

} // namespace testing
