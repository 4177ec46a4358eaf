#include "history/writer.h"

#include "history/reading.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QSaveFile>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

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

// While the window waits to close, what is left is tried this often.
constexpr int SettlingRetryMs = 200;

const QString WaitingInfix = QStringLiteral(".waiting-");

QString keyOf(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

QJsonObject recordOf(const GameRow &row)
{
    return {{QStringLiteral("kind"), QStringLiteral("game")},
            {QStringLiteral("player"), row.player},
            {QStringLiteral("uuid"), row.game.uuid},
            {QStringLiteral("started"), row.game.started},
            {QStringLiteral("language"), row.game.language},
            {QStringLiteral("cards"), row.game.cardCount},
            {QStringLiteral("set"), row.game.setId}};
}

QJsonObject recordOf(const AnswerRow &row)
{
    const StoredAnswer &a = row.answer;
    return {{QStringLiteral("kind"), QStringLiteral("answer")},
            {QStringLiteral("game"), row.game},
            {QStringLiteral("uuid"), a.uuid},
            {QStringLiteral("answered"), a.answered},
            {QStringLiteral("language"), a.language},
            {QStringLiteral("cards"), a.cardCount},
            {QStringLiteral("picture"), a.picture},
            {QStringLiteral("right"), a.rightName},
            {QStringLiteral("chosen"), a.chosenName},
            {QStringLiteral("way"), a.way},
            {QStringLiteral("correct"), a.correct},
            {QStringLiteral("attempt"), a.attempt},
            {QStringLiteral("shown"), a.msShown},
            {QStringLiteral("set"), a.setId},
            {QStringLiteral("entry"), a.entryId}};
}

QJsonObject recordOf(const GameEndRow &row)
{
    const StoredGameEnd &e = row.end;
    QJsonObject record{{QStringLiteral("kind"), QStringLiteral("end")},
                       {QStringLiteral("game"), row.game},
                       {QStringLiteral("ended"), e.ended},
                       {QStringLiteral("shots"), e.shots},
                       {QStringLiteral("mistakes"), e.mistakes},
                       {QStringLiteral("score"), e.score},
                       {QStringLiteral("finished"), e.finished}};
    if (e.scoreHundredths)
        record.insert(QStringLiteral("hundredths"), *e.scoreHundredths);
    return record;
}

qint64 number(const QJsonObject &record, const char *key)
{
    return record.value(QLatin1String(key)).toInteger();
}

QString textOf(const QJsonObject &record, const char *key)
{
    return record.value(QLatin1String(key)).toString();
}

GameRow gameRowOf(const QJsonObject &r)
{
    return {textOf(r, "player"),
            StoredGame{textOf(r, "uuid"), number(r, "started"), textOf(r, "language"), int(number(r, "cards")),
                       textOf(r, "set")}};
}

AnswerRow answerRowOf(const QJsonObject &r)
{
    StoredAnswer a;
    a.uuid = textOf(r, "uuid");
    a.answered = number(r, "answered");
    a.language = textOf(r, "language");
    a.cardCount = int(number(r, "cards"));
    a.picture = int(number(r, "picture"));
    a.rightName = textOf(r, "right");
    a.chosenName = textOf(r, "chosen");
    a.way = textOf(r, "way");
    a.correct = r.value(QLatin1String("correct")).toBool();
    a.attempt = int(number(r, "attempt"));
    a.msShown = number(r, "shown");
    a.setId = textOf(r, "set");
    a.entryId = textOf(r, "entry");
    return {textOf(r, "game"), a};
}

GameEndRow endRowOf(const QJsonObject &r)
{
    StoredGameEnd e;
    e.ended = number(r, "ended");
    e.shots = int(number(r, "shots"));
    e.mistakes = number(r, "mistakes");
    e.score = textOf(r, "score");
    if (r.contains(QLatin1String("hundredths")))
        e.scoreHundredths = number(r, "hundredths");
    e.finished = r.value(QLatin1String("finished")).toBool();
    return {textOf(r, "game"), e};
}

} // namespace

QStringList Writer::waitingFiles(const QString &historyPath)
{
    const QFileInfo history(historyPath);
    const QDir folder = history.absoluteDir();
    QStringList files;
    for (const QString &name : folder.entryList({history.fileName() + WaitingInfix + QStringLiteral("*.json")},
                                                QDir::Files | QDir::Hidden, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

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

    // The last try; what is left goes into a waiting file. Then the
    // connection closes on this thread.
    void finish()
    {
        m_retry->stop();
        drain(false);
        keepWaiting();
        m_history.reset();
    }

    void settle(int withinMs, std::function<void(int)> done)
    {
        m_settleBy = QDeadlineTimer(withinMs);
        m_settled = std::move(done);
        m_retry->stop();
        drain();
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
        if (m_unavailable) {
            // Nothing can be written (a read-only file system): what is
            // there can still be shown and exported.
            Reading reading(m_history->path());
            QString why;
            if (reading.open(&why))
                report.players = reading.players(&why);
            const auto it = std::find_if(report.players.cbegin(), report.players.cend(),
                                         [&](const Player &p) { return keyOf(p.name) == keyOf(wanted); });
            if (it != report.players.cend())
                report.current = it->name;
            else if (!report.players.isEmpty())
                report.current = report.players.constFirst().name;
        }
        if (m_history->isOpen()) {
            report.players = m_history->players();
            if (!m_history->lastError().isEmpty())
                return retry(); // never a second "Player 1" beside players that could not be read
            const auto named = [&](const QString &name) {
                return std::find_if(report.players.cbegin(), report.players.cend(),
                                    [&](const Player &p) { return keyOf(p.name) == keyOf(name); });
            };
            if (!m_carriedIn) {
                // Rows that waited when a writer ended go in first, their
                // players with them.
                m_carriedIn = true;
                m_current = !wanted.isEmpty() && named(wanted) != report.players.cend() ? named(wanted)->name
                            : !report.players.isEmpty()                                ? report.players.constFirst().name
                                                                                         : firstPlayer;
                if (carryIn()) {
                    report.players = m_history->players();
                    if (!m_history->lastError().isEmpty())
                        return retry();
                }
            }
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
        if (m_carrying) {
            // Carried in before, and the program ended before the file went.
            if (const std::optional<std::pair<qint64, qint64>> written = gameNamed(row.game.uuid)) {
                m_games.insert(row.game.uuid, {written->first, written->second});
                return true;
            }
            if (!m_history->lastError().isEmpty())
                return retry();
        }
        const std::optional<qint64> id = m_history->startGame(player->id, row.game);
        if (!id)
            return retry();
        m_games.insert(row.game.uuid, {*id, player->id});
        return true;
    }

    bool addAnswer(const AnswerRow &row)
    {
        if (!m_history->isOpen())
            return true;
        if (m_carrying && !knowGame(row.game))
            return !m_history->lastError().isEmpty() ? retry() : true;
        const auto game = m_games.constFind(row.game);
        // No game row: its player was forgotten.
        if (game == m_games.cend())
            return true;
        if (m_carrying) {
            if (const std::optional<bool> there = answerWritten(row.answer.uuid); !there)
                return retry();
            else if (*there)
                return true;
        }
        return m_history->addAnswer(game->player, game->row, row.answer) || retry();
    }

    bool endGame(const GameEndRow &row)
    {
        if (!m_history->isOpen())
            return true;
        if (m_carrying && !knowGame(row.game))
            return !m_history->lastError().isEmpty() ? retry() : true;
        const auto game = m_games.constFind(row.game);
        if (game == m_games.cend())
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
        if (m_carrying)
            return true; // the open that carries in tells the players
        const QList<Player> players = m_history->players();
        if (!m_history->lastError().isEmpty())
            return true; // only a look: the next one may see more
        tell([players, request](Writer &w) { w.m_callbacks.players(players, request); });
        return true;
    }

    // A request as a waiting file keeps it, done again.
    bool replay(const QJsonObject &record)
    {
        const QString kind = textOf(record, "kind");
        if (kind == QLatin1String("game"))
            return startGame(gameRowOf(record));
        if (kind == QLatin1String("answer"))
            return addAnswer(answerRowOf(record));
        if (kind == QLatin1String("end"))
            return endGame(endRowOf(record));
        if (kind == QLatin1String("player"))
            return addPlayer(textOf(record, "name"), number(record, "created"), 0);
        if (kind == QLatin1String("forget"))
            return forgetPlayer(textOf(record, "name"), 0);
        return true;
    }

private:
    struct Game {
        qint64 row = 0;
        qint64 player = 0;
    };

    // The game's row and player when the file has it; nothing, with
    // lastError() empty, when it has not.
    std::optional<std::pair<qint64, qint64>> gameNamed(const QString &uuid)
    {
        QSqlQuery query(m_history->database());
        query.prepare(QStringLiteral("SELECT id, player_id FROM games WHERE uuid = :uuid"));
        query.bindValue(QStringLiteral(":uuid"), uuid);
        if (!query.exec() || !query.next()) {
            m_history->noteFailure(query);
            return std::nullopt;
        }
        return std::pair{query.value(0).toLongLong(), query.value(1).toLongLong()};
    }

    // Whether the answer is in the file; nothing when that cannot be read.
    std::optional<bool> answerWritten(const QString &uuid)
    {
        QSqlQuery query(m_history->database());
        query.prepare(QStringLiteral("SELECT 1 FROM answers WHERE uuid = :uuid"));
        query.bindValue(QStringLiteral(":uuid"), uuid);
        if (!query.exec()) {
            m_history->noteFailure(query);
            return std::nullopt;
        }
        return query.next();
    }

    // A carried-in row's game may have been written by the program that
    // left the rows waiting.
    bool knowGame(const QString &uuid)
    {
        if (m_games.contains(uuid))
            return true;
        if (const std::optional<std::pair<qint64, qint64>> written = gameNamed(uuid)) {
            m_games.insert(uuid, {written->first, written->second});
            return true;
        }
        return false;
    }

    // Every waiting file, in the order they were left. True when any rows
    // went in. A file goes once all of it is in; one that cannot be
    // written now stays for the next start.
    bool carryIn()
    {
        bool any = false;
        m_carrying = true;
        for (const QString &file : Writer::waitingFiles(m_history->path())) {
            // Two windows starting at once: one carries the file in.
            QLockFile lock(file + QStringLiteral(".lock"));
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0))
                continue;
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            QJsonParseError parsed{};
            const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parsed);
            in.close();
            if (parsed.error != QJsonParseError::NoError || !document.isArray()) {
                qWarning("progress history: %s cannot be read and is left as it is", qPrintable(file));
                continue;
            }
            bool whole = true;
            for (const QJsonValue &record : document.array()) {
                if (!replay(record.toObject())) {
                    whole = false;
                    break;
                }
                any = true;
            }
            if (whole)
                QFile::remove(file);
            else
                qWarning("progress history: %s is carried in at a later start: %s", qPrintable(file),
                         qPrintable(m_error));
        }
        m_carrying = false;
        return any;
    }

    // What could not be written goes into a new waiting file, flushed to
    // the disk; nothing when all was written.
    int keepWaiting()
    {
        QJsonArray records;
        for (const Writer::Job &job : m_queue) {
            if (job.record.isEmpty())
                continue;
            QJsonObject record = job.record;
            // The player chosen when the file opened, by name.
            if (textOf(record, "kind") == QLatin1String("game") && textOf(record, "player").isEmpty())
                record.insert(QStringLiteral("player"), m_current);
            records.append(record);
        }
        m_queue.clear();
        if (records.isEmpty())
            return 0;
        const QString file = m_history->path() + WaitingInfix
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly)
            || out.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0 || !out.commit()) {
            qWarning("progress history: %d answers, games or players could not be written and are lost: %s; %s",
                     int(records.size()), qPrintable(m_error), qPrintable(out.errorString()));
            return 0;
        }
        qWarning("progress history: %d answers, games or players wait in %s for the next start: %s",
                 int(records.size()), qPrintable(file), qPrintable(m_error));
        return int(records.size());
    }

    // While the window waits to close: done when all is written, or the
    // time is up and the rest is kept.
    void settleCheck()
    {
        if (!m_settled)
            return;
        if (!m_queue.empty() && !m_settleBy.hasExpired())
            return;
        m_retry->stop();
        const int kept = keepWaiting();
        tell([done = std::exchange(m_settled, {}), kept](Writer &) { done(kept); });
    }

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
        drainQueue(again);
        settleCheck();
    }

    void drainQueue(bool again)
    {
        while (!m_queue.empty()) {
            if (m_queue.front().run()) {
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
                const int wait = m_trouble == Trouble::Busy
                    ? BusyRetryMs
                    : std::min(LongestRetryMs, FirstRetryMs << std::min(m_failures - 1, 5));
                m_retry->start(m_settled ? std::min(wait, SettlingRetryMs) : wait);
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
    bool m_carriedIn = false;
    bool m_carrying = false; // rows of a waiting file: some may be in the file already
    std::function<void(int)> m_settled; // the window waits to close
    QDeadlineTimer m_settleBy;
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
    return post({[w = m_worker, wantedPlayer, firstPlayer, now] { return w->open(wantedPlayer, firstPlayer, now); }, {}});
}

quint64 Writer::startGame(GameRow row)
{
    QJsonObject record = recordOf(row);
    return post({[w = m_worker, row = std::move(row)] { return w->startGame(row); }, std::move(record)});
}

quint64 Writer::addAnswer(AnswerRow row)
{
    QJsonObject record = recordOf(row);
    return post({[w = m_worker, row = std::move(row)] { return w->addAnswer(row); }, std::move(record)});
}

quint64 Writer::endGame(GameEndRow row)
{
    QJsonObject record = recordOf(row);
    return post({[w = m_worker, row = std::move(row)] { return w->endGame(row); }, std::move(record)});
}

quint64 Writer::addPlayer(QString name, qint64 created)
{
    const quint64 request = m_requests + 1;
    QJsonObject record{{QStringLiteral("kind"), QStringLiteral("player")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("created"), created}};
    return post({[w = m_worker, name = std::move(name), created, request] { return w->addPlayer(name, created, request); },
                 std::move(record)});
}

quint64 Writer::forgetPlayer(QString name)
{
    const quint64 request = m_requests + 1;
    QJsonObject record{{QStringLiteral("kind"), QStringLiteral("forget")}, {QStringLiteral("name"), name}};
    return post({[w = m_worker, name = std::move(name), request] { return w->forgetPlayer(name, request); },
                 std::move(record)});
}

quint64 Writer::lookAtPlayers()
{
    const quint64 request = m_requests + 1;
    return post({[w = m_worker, request] { return w->lookAtPlayers(request); }, {}});
}

void Writer::settle(int withinMs, QObject *context, std::function<void(int kept)> done)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, withinMs, guard, done = std::move(done)] {
            worker->settle(withinMs, [guard, done](int kept) {
                if (guard)
                    done(kept);
            });
        },
        Qt::QueuedConnection);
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
