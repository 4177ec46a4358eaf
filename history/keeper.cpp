#include "history/keeper.h"

#include "history/playername.h"
#include "ui/platform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>

namespace history {

namespace {

const QString Title = QStringLiteral("Progress history");
const QString FirstPlayer = QStringLiteral("Player 1");
const QString PlayerKey = QStringLiteral("player");

QSettings settings()
{
    return QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill"));
}

Keeper::Clock realClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return {[] { return QDateTime::currentMSecsSinceEpoch(); }, [timer] { return timer->elapsed(); }};
}

} // namespace

QString wayName(ui::AnswerWay way)
{
    switch (way) {
    case ui::AnswerWay::Drop: return QStringLiteral("drop");
    case ui::AnswerWay::DoubleClick: return QStringLiteral("double-click");
    case ui::AnswerWay::Keyboard: return QStringLiteral("keyboard");
    case ui::AnswerWay::Skip: return QStringLiteral("skip");
    }
    return QString();
}

Keeper::Keeper(QString path, ui::Dialogs &dialogs)
    : Keeper(std::move(path), dialogs, realClock())
{
}

Keeper::Keeper(QString path, ui::Dialogs &dialogs, Clock clock)
    : m_history(std::move(path))
    , m_dialogs(dialogs)
    , m_clock(std::move(clock))
{
}

Keeper::~Keeper() = default;

QString Keeper::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

void Keeper::open()
{
    if (m_triedOpen)
        return;
    m_triedOpen = true;
    const OpenResult result = m_history.open();
    switch (result.outcome) {
    case Opened::Ready:
        break;
    case Opened::MovedAside:
        m_dialogs.message(QStringLiteral("The progress history could not be read (%1), so a new one has been started."
                                         "\r\rThe old file is kept as\r%2")
                              .arg(result.reason, QDir::toNativeSeparators(result.movedTo)),
                          Title);
        break;
    case Opened::Unavailable:
        m_dialogs.message(QStringLiteral("The progress history cannot be kept this time:\r%1\r\rThe game goes on "
                                         "without it.")
                              .arg(result.reason),
                          Title);
        return;
    }
    ensurePlayer();
}

void Keeper::ensurePlayer()
{
    if (!m_history.isOpen())
        return;
    const QString wanted = settings().value(PlayerKey).toString();
    std::optional<Player> player = wanted.isEmpty() ? std::nullopt : m_history.playerNamed(wanted);
    if (!player) {
        const QList<Player> all = m_history.players();
        if (!all.isEmpty()) {
            player = all.first();
        } else if (const auto id = m_history.addPlayer(FirstPlayer, m_clock.wallMs())) {
            player = Player{*id, FirstPlayer};
        } else if (!(player = m_history.playerNamed(FirstPlayer))) { // another window may have just made it
            writeFailed();
            return;
        }
    }
    remember(*player);
}

void Keeper::remember(const Player &player)
{
    m_current = player;
    QSettings s = settings();
    s.setValue(PlayerKey, player.name);
}

QList<Player> Keeper::players()
{
    open();
    return m_history.players();
}

std::optional<Player> Keeper::current()
{
    open();
    return m_current;
}

QString Keeper::currentName() const
{
    if (m_current)
        return m_current->name;
    const QString saved = settings().value(PlayerKey).toString();
    return saved.isEmpty() ? FirstPlayer : saved;
}

void Keeper::choose(qint64 player)
{
    for (const Player &p : players()) {
        if (p.id == player)
            remember(p);
    }
}

QString Keeper::addPlayer(const QString &name)
{
    QStringList names;
    for (const Player &p : players())
        names.append(p.name);
    const QString problem = playerNameProblem(name, names);
    if (!problem.isEmpty())
        return problem;
    const auto id = m_history.addPlayer(name, m_clock.wallMs());
    if (!id)
        return QStringLiteral("The player could not be saved: %1").arg(m_history.lastError());
    remember({*id, name.trimmed()});
    return QString();
}

bool Keeper::forgetCurrent()
{
    open();
    if (!m_current || !m_history.forgetPlayer(m_current->id))
        return false;
    if (m_gamePlayer == m_current->id) {
        // The running game went with its player; nothing more of it is kept.
        m_game.reset();
        m_gamePlayer.reset();
    }
    m_current.reset();
    settings().remove(PlayerKey);
    ensurePlayer();
    return true;
}

void Keeper::gameStarted(const ui::GameEvent &game)
{
    const qint64 started = m_clock.wallMs();
    m_pending.push_back([this, game, started] {
        m_game.reset();
        m_gamePlayer.reset();
        if (!m_current)
            return true;
        m_game = m_history.startGame(m_current->id, started, game.language, game.cardCount);
        if (!m_game)
            return false;
        m_gamePlayer = m_current->id;
        return true;
    });
}

void Keeper::animalShown()
{
    m_shownAt = m_clock.elapsedMs();
    m_attempt = 0;
}

void Keeper::answered(const ui::AnswerEvent &answer)
{
    StoredAnswer stored;
    stored.answered = m_clock.wallMs();
    stored.msShown = m_clock.elapsedMs() - m_shownAt;
    stored.language = answer.language;
    stored.cardCount = answer.cardCount;
    stored.picture = answer.picture;
    stored.rightName = answer.rightName;
    stored.chosenName = answer.chosenName;
    stored.way = wayName(answer.way);
    stored.correct = answer.right;
    stored.attempt = ++m_attempt;
    m_pending.push_back([this, stored] {
        if (!m_gamePlayer)
            return true; // no game row: its player was forgotten, or it could not be written
        return m_history.addAnswer(*m_gamePlayer, m_game, stored);
    });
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
    m_pending.push_back([this, end] {
        const std::optional<qint64> game = m_game;
        m_game.reset();
        m_gamePlayer.reset();
        return !game || m_history.endGame(*game, end);
    });
}

void Keeper::store()
{
    open();
    std::vector<std::function<bool()>> pending;
    pending.swap(m_pending);
    if (!m_history.isOpen())
        return;
    bool ok = true;
    for (const auto &write : pending)
        ok = write() && ok;
    if (!ok)
        writeFailed();
}

void Keeper::writeFailed()
{
    qWarning("progress history: %s", qPrintable(m_history.lastError()));
    if (m_warnedWrite)
        return;
    m_warnedWrite = true;
    m_dialogs.message(QStringLiteral("The progress history could not be saved:\r%1\r\rThe game goes on; this is "
                                     "not shown again until the next start.")
                          .arg(m_history.lastError()),
                      Title);
}

} // namespace history
