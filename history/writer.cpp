#include "history/writer.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>

namespace history {

namespace {

// Another program's lock is tried again soon: it is usually a short one.
constexpr int BusyRetryMs = 1000;
// Anything else (a full disk) less and less often.
constexpr int FirstRetryMs = 1000;
constexpr int LongestRetryMs = 30000;

QString keyOf(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

// The writer's own thread: owns the SQLite connection, which belongs to
// the thread that opened it, and the requests not written yet.
class WriterWorker : public QObject {
public:
    WriterWorker(const QString &path, Writer *front)
        : m_history(std::make_unique<History>(path))
        , m_front(front)
        , m_retry(new QTimer(this))
    {
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, [this] { drain(); });
    }

    void enqueue(Writer::Job job)
    {
        m_queue.push_back(std::move(job));
        // Stuck: it waits behind the others for the next try.
        if (!m_retry->isActive())
            drain();
    }

    // The last try, then the connection closes on this thread.
    void finish()
    {
        m_retry->stop();
        drain(false);
        if (!m_queue.empty())
            qWarning("progress history: %d answers, games or players could not be written and are lost: %s",
                     int(m_queue.size()), qPrintable(m_error));
        m_queue.clear();
        m_history.reset();
    }

    // The requests, on this thread. False: try again later.

    bool open(const QString &wanted, const QString &firstPlayer, qint64 now)
    {
        if (!m_history->isOpen() && !m_unavailable) {
            m_opened = m_history->open();
            if (m_opened.outcome == Opened::Busy)
                return retry(m_opened.reason, Trouble::Busy);
            m_unavailable = m_opened.outcome == Opened::Unavailable;
        }
        OpenReport report;
        report.result = m_opened;
        if (m_history->isOpen()) {
            report.players = m_history->players();
            if (!m_history->lastError().isEmpty())
                return retry(); // never a second "Player 1" beside players that could not be read
            const auto named = [&](const QString &name) {
                return std::find_if(report.players.cbegin(), report.players.cend(),
                                    [&](const Player &p) { return keyOf(p.name) == keyOf(name); });
            };
            if (!wanted.isEmpty() && named(wanted) != report.players.cend()) {
                report.current = named(wanted)->name;
            } else if (!report.players.isEmpty()) {
                report.current = report.players.constFirst().name;
            } else if (const auto id = m_history->addPlayer(firstPlayer, now)) {
                report.players.append({*id, firstPlayer});
                report.current = firstPlayer;
            } else if (const auto made = m_history->playerNamed(firstPlayer)) { // another window's, just now
                report.players.append(*made);
                report.current = made->name;
            } else {
                return retry();
            }
        }
        m_current = report.current;
        tell([report](Writer &w) { w.m_callbacks.opened(report); });
        return true;
    }

    bool startGame(const GameRow &row)
    {
        if (!m_history->isOpen())
            return true;
        const QString name = row.player.isEmpty() ? m_current : row.player;
        const std::optional<Player> player = m_history->playerNamed(name);
        if (!player && m_history->lastError().isEmpty()) {
            // Forgotten in another window meanwhile: the game goes with them.
            qWarning("progress history: no player %s: the game is not kept", qPrintable(name));
            return true;
        }
        if (!player)
            return retry();
        const std::optional<qint64> id = m_history->startGame(player->id, row.game);
        if (!id)
            return retry();
        m_games.insert(row.game.uuid, {*id, player->id});
        return true;
    }

    bool addAnswer(const AnswerRow &row)
    {
        const auto game = m_games.constFind(row.game);
        // No game row: its player was forgotten, or the history is not open.
        if (!m_history->isOpen() || game == m_games.cend())
            return true;
        return m_history->addAnswer(game->player, game->row, row.answer) || retry();
    }

    bool endGame(const GameEndRow &row)
    {
        const auto game = m_games.constFind(row.game);
        if (!m_history->isOpen() || game == m_games.cend())
            return true;
        if (!m_history->endGame(game->row, row.end))
            return retry();
        m_games.remove(row.game);
        return true;
    }

    bool addPlayer(const QString &name, qint64 created, quint64 request)
    {
        if (!m_history->isOpen())
            return true;
        // Another window may have made the same player a moment ago: one child, one row.
        if (!m_history->addPlayer(name, created) && m_history->lastTrouble() != Trouble::Refused)
            return retry();
        return lookAtPlayers(request);
    }

    bool forgetPlayer(const QString &name, quint64 request)
    {
        if (!m_history->isOpen())
            return true;
        const std::optional<Player> player = m_history->playerNamed(name);
        if (!player && !m_history->lastError().isEmpty())
            return retry();
        if (player) {
            if (!m_history->forgetPlayer(player->id))
                return retry();
            // Their running game went with them: nothing more of it is kept.
            m_games.removeIf([&](const auto &game) { return game.value().player == player->id; });
        }
        return lookAtPlayers(request);
    }

    bool lookAtPlayers(quint64 request)
    {
        if (!m_history->isOpen())
            return true;
        const QList<Player> players = m_history->players();
        if (!m_history->lastError().isEmpty())
            return true; // only a look: the next one may see more
        tell([players, request](Writer &w) { w.m_callbacks.players(players, request); });
        return true;
    }

private:
    struct Game {
        qint64 row = 0;
        qint64 player = 0;
    };

    template<typename F>
    void tell(F news)
    {
        Writer *front = m_front;
        QMetaObject::invokeMethod(front, [front, news] { news(*front); }, Qt::QueuedConnection);
    }

    bool retry() { return retry(m_history->lastError(), m_history->lastTrouble()); }

    bool retry(const QString &error, Trouble trouble)
    {
        if (trouble == Trouble::Refused) {
            // This row will never go in; the ones after it still can.
            qWarning("progress history: a row was refused and is left out: %s", qPrintable(error));
            return true;
        }
        m_error = error;
        m_trouble = trouble;
        return false;
    }

    // Writes in order until one does not go in; that one and the rest wait.
    void drain(bool again = true)
    {
        while (!m_queue.empty()) {
            if (m_queue.front()()) {
                m_queue.pop_front();
                continue;
            }
            // The news once for each stop, and again when the reason changes.
            if (!m_stuck || m_trouble != m_stuckBy) {
                tell([error = m_error, trouble = m_trouble](Writer &w) { w.m_callbacks.failed(error, trouble); });
                m_stuckBy = m_trouble;
            }
            m_stuck = true;
            if (again) {
                ++m_failures;
                m_retry->start(m_trouble == Trouble::Busy
                                   ? BusyRetryMs
                                   : std::min(LongestRetryMs, FirstRetryMs << std::min(m_failures - 1, 5)));
            }
            return;
        }
        if (m_stuck) {
            m_stuck = false;
            m_failures = 0;
            tell([](Writer &w) { w.m_callbacks.writingAgain(); });
        }
    }

    std::unique_ptr<History> m_history;
    Writer *m_front;
    QTimer *m_retry;
    std::deque<Writer::Job> m_queue; // tried in order; the first waits for the retry
    OpenResult m_opened;
    bool m_unavailable = false;
    QString m_current; // chosen when the file opened
    QHash<QString, Game> m_games; // by UUID: the games written, until their end is
    bool m_stuck = false;
    Trouble m_stuckBy = Trouble::Other;
    int m_failures = 0;
    QString m_error;
    Trouble m_trouble = Trouble::Other;
};

Writer::Writer(QString path, Callbacks callbacks)
    : m_path(std::move(path))
    , m_callbacks(std::move(callbacks))
    , m_thread(new QThread)
    , m_worker(new WriterWorker(m_path, this))
{
    m_thread->setObjectName(QStringLiteral("history writer"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

Writer::~Writer()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->finish(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

quint64 Writer::post(Job job)
{
    const quint64 request = ++m_requests;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, job = std::move(job)] { worker->enqueue(job); },
                              Qt::QueuedConnection);
    return request;
}

quint64 Writer::open(const QString &wantedPlayer, const QString &firstPlayer, qint64 now)
{
    return post([w = m_worker, wantedPlayer, firstPlayer, now] { return w->open(wantedPlayer, firstPlayer, now); });
}

quint64 Writer::startGame(GameRow row)
{
    return post([w = m_worker, row = std::move(row)] { return w->startGame(row); });
}

quint64 Writer::addAnswer(AnswerRow row)
{
    return post([w = m_worker, row = std::move(row)] { return w->addAnswer(row); });
}

quint64 Writer::endGame(GameEndRow row)
{
    return post([w = m_worker, row = std::move(row)] { return w->endGame(row); });
}

quint64 Writer::addPlayer(QString name, qint64 created)
{
    const quint64 request = m_requests + 1;
    return post([w = m_worker, name = std::move(name), created, request] { return w->addPlayer(name, created, request); });
}

quint64 Writer::forgetPlayer(QString name)
{
    const quint64 request = m_requests + 1;
    return post([w = m_worker, name = std::move(name), request] { return w->forgetPlayer(name, request); });
}

quint64 Writer::lookAtPlayers()
{
    const quint64 request = m_requests + 1;
    return post([w = m_worker, request] { return w->lookAtPlayers(request); });
}

void Writer::afterWrites(QObject *context, std::function<void()> then)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        m_worker,
        [front = this, guard, then = std::move(then)] {
            // Every request made before has been tried by now: written,
            // or waiting for the next try.
            QMetaObject::invokeMethod(
                front,
                [guard, then] {
                    if (guard)
                        then();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool Writer::waitForWrites(int timeoutMs)
{
    auto reached = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker, [reached] { reached->release(); }, Qt::QueuedConnection);
    const bool ok = reached->tryAcquire(1, timeoutMs);
    // The news sent before the barrier was reached.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return ok;
}

} // namespace history
