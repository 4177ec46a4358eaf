/*
 * Stands between the game and the history file: game events become rows at once, are queued as
 * closures, and reach the Writer only when store() runs, so no game step waits on the file. The
 * Writer answers through the callbacks set up in the constructor: opened() takes the file's
 * players and the chosen one, playersRead() replaces the list and drops the adds and forgets it
 * covers, and writeFailed() marks writing stopped and warns once. The players shown are the file's
 * list minus pending forgets plus pending adds, with names compared trimmed and case-folded. The
 * chosen player's name is kept in lasting settings for the next start.
 */
#include "history/keeper.h"

#include "history/playername.h"
#include "history/writer.h"
#include "ui/lastingsettings.h"
#include "ui/platform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace history {

namespace {

const QString Title = QStringLiteral("Progress history");
const QString FirstPlayer = QStringLiteral("Player 1");
const QString PlayerKey = QStringLiteral("player");

// The timer is shared so that the elapsed lambda keeps it alive after this returns; wall time
// stamps rows, while the steady count measures how long a picture was shown, so a wall clock
// change does not skew that.
Keeper::Clock realClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return {[] { return QDateTime::currentMSecsSinceEpoch(); }, [timer] { return timer->elapsed(); }};
}

} // namespace

// The text stored in the answer's way column; a value not listed gives an empty string.
QString wayName(ui::AnswerWay way)
{
    switch (way) {
    case ui::AnswerWay::Drop: return QStringLiteral("drop");
    case ui::AnswerWay::DoubleClick: return QStringLiteral("double-click");
    case ui::AnswerWay::Keyboard: return QStringLiteral("keyboard");
    case ui::AnswerWay::Skip: return QStringLiteral("skip");
    case ui::AnswerWay::Scanning: return QStringLiteral("scanning");
    case ui::AnswerWay::Dwell: return QStringLiteral("dwell");
    }
    return QString();
}

Keeper::Keeper(QString path, ui::Dialogs &dialogs)
    : Keeper(std::move(path), dialogs, realClock())
{
}

// The callbacks capture this; m_writer is reset in the destructor, before the other members go.
Keeper::Keeper(QString path, ui::Dialogs &dialogs, Clock clock)
    : m_path(std::move(path))
    , m_dialogs(dialogs)
    , m_clock(std::move(clock))
{
    Writer::Callbacks callbacks;
    callbacks.opened = [this](const OpenReport &report) { opened(report); };
    callbacks.players = [this](const QList<Player> &players, quint64 request) { playersRead(players, request); };
    callbacks.failed = [this](const QString &error, Trouble trouble) { writeFailed(error, trouble); };
    callbacks.writingAgain = [this] {
        m_stopped = false;
        qWarning("progress history: written again");
    };
    m_writer = std::make_unique<Writer>(m_path, std::move(callbacks));
}

// store() runs before the reset because the queued closures call m_writer.
Keeper::~Keeper()
{
    // Noted but not handed over yet: the window closed during the feedback.
    if (!m_pending.empty())
        store();
    // What cannot be written now waits in a file for the next start.
    m_writer.reset();
}

QString Keeper::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

void Keeper::open()
{
    // Set before the call, so an open that ended Unavailable is not tried again by this Keeper.
    if (m_triedOpen)
        return;
    m_triedOpen = true;
    // The saved name goes with "Player 1" as the fallback; the report's current is the player that
    // comes back.
    m_writer->open(ui::LastingSettings::value(PlayerKey).toString(), FirstPlayer, m_clock.wallMs());
}

void Keeper::opened(const OpenReport &report)
{
    const OpenResult &result = report.result;
    // Busy is handled like Ready: the Keeper counts as open and later writes wait for the lock to
    // pass.
    switch (result.outcome) {
    case Opened::Ready:
    case Opened::Busy:
        break;
    case Opened::MovedAside:
        // With 0 kept answers and 0 kept games, the shorter message is shown instead.
        if (result.keptAnswers > 0 || result.keptGames > 0) {
            m_dialogs.message(QStringLiteral("The progress history is damaged (%1). A new one has been started with "
                                             "the %2 answers and %3 games that could still be read."
                                             "\r\rThe old file is kept as\r%4")
                                  .arg(result.reason)
                                  .arg(result.keptAnswers)
                                  .arg(result.keptGames)
                                  .arg(QDir::toNativeSeparators(result.movedTo)),
                              Title);
        } else {
            m_dialogs.message(QStringLiteral("The progress history could not be read (%1), so a new one has been "
                                             "started.\r\rThe old file is kept as\r%2")
                                  .arg(result.reason, QDir::toNativeSeparators(result.movedTo)),
                              Title);
        }
        break;
    case Opened::Unavailable:
        m_dialogs.message(QStringLiteral("The progress history cannot be kept this time:\r%1\r\rThe game goes on "
                                         "without it.")
                              .arg(result.reason),
                          Title);
        // Read only: the progress kept before can still be shown and exported.
        m_filePlayers = report.players;
        // m_open stays false, and the name is not saved to settings, so the next start tries again
        // with the old one.
        if (!m_current && !report.current.isEmpty())
            m_current = report.current;
        Q_EMIT changed();
        return;
    }
    m_open = true;
    m_filePlayers = report.players;
    // A game begun before the file was open is the chosen player's.
    if (m_game && m_gamePlayer.isEmpty())
        m_gamePlayer = report.current;
    // A player chosen or added while the file was opening is not overridden.
    if (!m_current)
        remember(report.current);
    Q_EMIT changed();
}

void Keeper::playersRead(const QList<Player> &players, quint64 request)
{
    m_filePlayers = players;
    // Everything asked before this read is in it.
    const auto done = [request](const Pending &p) { return p.request <= request; };
    m_adding.removeIf(done);
    m_forgetting.removeIf(done);
    Q_EMIT changed();
}

void Keeper::remember(const QString &name)
{
    m_current = name;
    ui::LastingSettings::setValue(PlayerKey, name);
}

QList<Player> Keeper::players()
{
    open();
    const auto key = [](const QString &name) { return name.trimmed().toCaseFolded(); };
    QList<Player> list;
    for (const Player &p : std::as_const(m_filePlayers)) {
        const bool forgotten = std::any_of(m_forgetting.cbegin(), m_forgetting.cend(),
                                           [&](const Pending &f) { return key(f.name) == key(p.name); });
        // A forget not yet confirmed hides the player even though the file still lists them.
        if (!forgotten)
            list.append(p);
    }
    for (const Pending &added : std::as_const(m_adding)) {
        if (std::none_of(list.cbegin(), list.cend(), [&](const Player &p) { return key(p.name) == key(added.name); }))
            list.append({0, added.name}); // its row is not written yet
    }
    return list;
}

std::optional<Player> Keeper::current()
{
    open();
    if (!m_current)
        return std::nullopt;
    // An exact name match gives the file's id; a chosen name missing from the list still comes
    // back with id 0.
    for (const Player &p : players()) {
        if (p.name == *m_current)
            return p;
    }
    return Player{0, *m_current};
}

QString Keeper::currentName() const
{
    if (m_current)
        return *m_current;
    const QString saved = ui::LastingSettings::value(PlayerKey).toString();
    // Before any choice, the saved name, or "Player 1" when none was saved.
    return saved.isEmpty() ? FirstPlayer : saved;
}

void Keeper::choose(const QString &name)
{
    for (const Player &p : players()) {
        // An exact, case-sensitive match; an unknown name changes nothing and emits nothing.
        if (p.name == name) {
            remember(p.name);
            Q_EMIT changed();
        }
    }
}

QString Keeper::addPlayer(const QString &name)
{
    QStringList names;
    for (const Player &p : players())
        names.append(p.name);
    // The new name is checked against the merged list, pending adds included.
    const QString problem = playerNameProblem(name, names);
    if (!problem.isEmpty())
        return problem;
    store(); // what was noted before goes first
    const QString trimmed = name.trimmed();
    // The request number lets playersRead() drop this entry once a read covers it.
    m_adding.append({trimmed, m_writer->addPlayer(trimmed, m_clock.wallMs())});
    remember(trimmed);
    Q_EMIT changed();
    return QString();
}

bool Keeper::forgetCurrent()
{
    const std::optional<Player> gone = current();
    if (!gone)
        return false;
    store();
    const auto key = [](const QString &name) { return name.trimmed().toCaseFolded(); };
    // A pending add of the same name would otherwise make the forgotten player show again.
    m_adding.removeIf([&](const Pending &p) { return key(p.name) == key(gone->name); });
    m_forgetting.append({gone->name, m_writer->forgetPlayer(gone->name)});
    // With m_game reset, later answers and the game's end are not queued.
    if (m_game && key(m_gamePlayer) == key(gone->name)) {
        // The running game went with its player; nothing more of it is kept.
        m_game.reset();
        m_gamePlayer.clear();
    }
    m_current.reset();
    ui::LastingSettings::remove(PlayerKey);
    const QList<Player> left = players();
    // The first remaining player becomes current; with none left, "Player 1" is added so there is
    // always one to choose.
    if (!left.isEmpty()) {
        remember(left.constFirst().name);
    } else {
        m_adding.append({FirstPlayer, m_writer->addPlayer(FirstPlayer, m_clock.wallMs())});
        remember(FirstPlayer);
    }
    Q_EMIT changed();
    return true;
}

void Keeper::lookAgain()
{
    // Nothing is asked while the file is not open, including after an Unavailable open.
    if (m_open)
        m_writer->lookAtPlayers();
}

void Keeper::afterWrites(QObject *context, std::function<void()> then)
{
    // Queuing first makes `then` come after everything noted so far.
    store();
    m_writer->afterWrites(context, std::move(then));
}

bool Keeper::waitForWriter(int timeoutMs)
{
    store();
    return m_writer->waitForWrites(timeoutMs);
}

void Keeper::gameStarted(const ui::GameEvent &game)
{
    GameRow row;
    row.player = m_current.value_or(QString());
    // The UUID is made here so answers can name the game before its row is written.
    row.game.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.game.started = m_clock.wallMs();
    row.game.language = game.language;
    row.game.cardCount = game.cardCount;
    row.game.setId = game.setId;
    m_game = row.game.uuid;
    // Empty when no player has been chosen yet; opened() fills it in.
    m_gamePlayer = row.player;
    // The row is captured by value, so later events do not change it.
    m_pending.push_back([this, row] { m_writer->startGame(row); });
}

void Keeper::animalShown()
{
    m_shownAt = m_clock.elapsedMs();
    // Shown at elapsed 10000 and answered at 13500 gives msShown 3500 and attempt 1; a second
    // answer to the same picture gets attempt 2, still timed from 10000.
    m_attempt = 0;
}

void Keeper::answered(const ui::AnswerEvent &answer)
{
    StoredAnswer stored;
    stored.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    stored.answered = m_clock.wallMs();
    stored.msShown = m_clock.elapsedMs() - m_shownAt;
    stored.language = answer.language;
    stored.cardCount = answer.cardCount;
    stored.picture = answer.picture;
    stored.setId = answer.setId;
    stored.entryId = answer.entryId;
    stored.rightName = answer.rightName;
    stored.chosenName = answer.chosenName;
    stored.way = wayName(answer.way);
    stored.correct = answer.right;
    stored.attempt = ++m_attempt;
    // The attempt is counted before this return, so numbering goes on even when the answer is
    // dropped.
    if (!m_game)
        return; // no game: its player was forgotten
    m_pending.push_back([this, row = AnswerRow{*m_game, stored}] { m_writer->addAnswer(row); });
}

void Keeper::gameEnded(const ui::GameResult &result)
{
    StoredGameEnd end;
    end.ended = m_clock.wallMs();
    end.shots = result.shots;
    end.mistakes = result.mistakes;
    end.score = result.score;
    end.scoreHundredths = result.scoreHundredths;
    end.finished = result.finished;
    if (m_game)
        m_pending.push_back([this, row = GameEndRow{*m_game, end}] { m_writer->endGame(row); });
    // Cleared in every case, so answers after the end are not kept.
    m_game.reset();
    m_gamePlayer.clear();
}

void Keeper::store()
{
    open();
    std::vector<std::function<void()>> pending;
    // Swapping empties m_pending before any closure runs, and the closures run in the order they
    // were noted.
    pending.swap(m_pending);
    for (const auto &post : pending)
        post();
}

void Keeper::settle(int withinMs, QObject *context, std::function<void(int kept)> done)
{
    store();
    m_writer->settle(withinMs, context, std::move(done));
}

void Keeper::writeFailed(const QString &error, Trouble trouble)
{
    // Set for every kind of trouble; writingAgain clears it.
    m_stopped = true;
    qWarning("progress history: %s", qPrintable(error));
    // Another program's lock passes: what waits is written then.
    if (trouble == Trouble::Busy || m_warnedWrite)
        return;
    m_warnedWrite = true;
    m_dialogs.message(QStringLiteral("The progress history could not be saved:\r%1\r\rThe game goes on. What could "
                                     "not be saved is tried again until Strawmill is closed; this is not shown again "
                                     "until the next start.")
                          .arg(error),
                      Title);
}

} // namespace history
