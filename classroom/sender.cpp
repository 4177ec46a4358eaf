#include "classroom/sender.h"

#include "classroom/outbox.h"
#include "classroom/sendworker.h"
#include "classroom/uplink.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

namespace classroom {

namespace {

// Longer than a connect can take (the timeout is a few seconds), so that a
// connect under way at the end normally finishes first.
constexpr int ShutdownWaitMs = 8000;
constexpr int TriesOnConflict = 3;

} // namespace

Sender::Sender(SenderOptions options, QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_worker(new SendWorker(std::move(options)))
{
    m_thread->setObjectName(QStringLiteral("strawmill-class"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SendWorker::stateChanged, this, [this](const ClassState &state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    });
}

Sender::~Sender()
{
    if (!m_thread->isRunning()) {
        delete m_worker;
        delete m_thread;
        return;
    }
    m_thread->requestInterruption();
    QMetaObject::invokeMethod(m_worker, &SendWorker::finish, Qt::QueuedConnection);
    if (!m_thread->wait(ShutdownWaitMs)) {
        // Still inside libpq: leave the thread to the end of the process
        // rather than pull its connection away under it.
        qWarning("class server: the sender did not stop in time; it is left to the end of the program");
        return;
    }
    delete m_worker;
    delete m_thread;
}

void Sender::start()
{
    if (m_thread->isRunning())
        return;
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &SendWorker::begin, Qt::QueuedConnection);
}

void Sender::sendNow()
{
    QMetaObject::invokeMethod(m_worker, &SendWorker::sendNow, Qt::QueuedConnection);
}

void Sender::recount()
{
    QMetaObject::invokeMethod(m_worker, &SendWorker::recount, Qt::QueuedConnection);
}

SendWorker::SendWorker(SenderOptions options)
    : m_options(std::move(options))
{
}

SendWorker::~SendWorker() = default;

bool SendWorker::stopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void SendWorker::begin()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SendWorker::pass);
    m_uplink = std::make_unique<Uplink>(m_options.connectOptions);
    pass();
}

void SendWorker::finish()
{
    if (m_timer)
        m_timer->stop();
    m_uplink.reset();
    m_outbox.reset();
    QThread::currentThread()->quit();
}

void SendWorker::sendNow()
{
    m_inPause = false;
    m_retry = std::chrono::milliseconds(0);
    pass();
}

void SendWorker::recount()
{
    if (!m_inPause) {
        pass();
        return;
    }
    if (m_outbox) {
        if (const auto waiting = m_outbox->waiting()) {
            ClassState state = m_state;
            state.answers = waiting->answers;
            state.games = waiting->games;
            publish(state);
        }
    }
}

void SendWorker::publish(ClassState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void SendWorker::schedule(std::chrono::milliseconds after)
{
    m_timer->start(after);
}

void SendWorker::countWaiting(ClassState::Kind kind)
{
    const auto waiting = m_outbox ? m_outbox->waiting() : std::nullopt;
    ClassState state;
    state.kind = kind;
    if (waiting) {
        state.answers = waiting->answers;
        state.games = waiting->games;
        if (kind == ClassState::Kind::UpToDate && (waiting->answers > 0 || waiting->games > 0))
            state.kind = ClassState::Kind::Waiting;
    }
    if (kind == ClassState::Kind::Unreached || kind == ClassState::Kind::Refused) {
        // The first failure of a run of them is the time to tell.
        const bool same = m_state.kind == kind && m_state.since.isValid();
        state.since = same ? m_state.since : QDateTime::currentDateTimeUtc();
        state.detail = m_uplink->lastError();
    } else if (kind == ClassState::Kind::NoHistory && m_outbox) {
        state.detail = m_outbox->lastError();
    }
    publish(state);
}

void SendWorker::failedAt(ClassState::Kind kind)
{
    const ClassState before = m_state;
    countWaiting(kind);
    // One line for each new trouble, not one for every retry.
    if (before.kind != m_state.kind || before.detail != m_state.detail)
        qWarning("class server: %s", qPrintable(m_state.detail));
    m_retry = m_retry.count() == 0 ? m_options.firstRetry : std::min(m_retry * 2, m_options.longestRetry);
    m_inPause = true;
    schedule(m_retry);
}

bool SendWorker::openOutbox()
{
    if (m_outbox)
        return true;
    auto outbox = std::make_unique<Outbox>(m_options.historyPath);
    if (!outbox->open()) {
        ClassState state;
        state.kind = ClassState::Kind::NoHistory;
        state.detail = outbox->lastError();
        publish(state);
        return false;
    }
    m_outbox = std::move(outbox);
    return true;
}

void SendWorker::pass()
{
    m_timer->stop();
    if (!openOutbox()) {
        // The window opens (or makes) the history a moment after it starts.
        schedule(m_options.poll);
        return;
    }
    m_outbox->fillMissingIds();
    const auto waiting = m_outbox->waiting();
    if (waiting && waiting->answers == 0 && waiting->games == 0 && m_asideDone) {
        m_retry = std::chrono::milliseconds(0);
        m_inPause = false;
        if (m_uplink->isConnected() && m_lastUse.msecsTo(QDateTime::currentDateTimeUtc()) > m_options.idleClose.count())
            m_uplink->disconnect();
        countWaiting(ClassState::Kind::UpToDate);
        schedule(m_options.poll);
        return;
    }
    switch (sendAll(*m_outbox)) {
    case Result::Stopped:
        return;
    case Result::Failed:
        failedAt(m_failure);
        return;
    case Result::Done:
        break;
    }
    if (!m_asideDone) {
        sendAside();
        if (stopping())
            return;
        if (!m_asideDone) {
            failedAt(m_failure);
            return;
        }
    }
    m_retry = std::chrono::milliseconds(0);
    m_inPause = false;
    countWaiting(ClassState::Kind::UpToDate);
    schedule(m_options.poll);
}

Uplink::Outcome SendWorker::store(const QList<OutgoingAnswer> &answers, const QList<OutgoingGame> &games)
{
    // A connection that was open may have been closed by a server that
    // restarted since: one fresh connection before calling it unreachable.
    const bool wasConnected = m_uplink->isConnected();
    Uplink::Outcome outcome = Uplink::Outcome::TryAgain;
    for (int tries = 0; tries < TriesOnConflict && outcome == Uplink::Outcome::TryAgain; ++tries)
        outcome = m_uplink->store(m_options.className, answers, games);
    if (outcome == Uplink::Outcome::Unreached && wasConnected && !stopping())
        outcome = m_uplink->store(m_options.className, answers, games);
    return outcome;
}

SendWorker::Result SendWorker::sendAll(Outbox &outbox)
{
    const bool aside = &outbox != m_outbox.get();
    qint64 afterAnswer = 0;
    qint64 afterGame = 0;
    bool answersLeft = true;
    bool gamesLeft = true;
    m_cut = false;
    while (answersLeft || gamesLeft) {
        if (stopping())
            return Result::Stopped;
        QList<OutgoingAnswer> answers;
        QList<OutgoingGame> games;
        if (answersLeft) {
            const auto read = outbox.unsentAnswers(afterAnswer, m_options.batchRows);
            if (!read && !aside) {
                m_failure = ClassState::Kind::NoHistory;
                return Result::Failed;
            }
            m_cut = m_cut || !read || outbox.readWasCut();
            if (read)
                answers = *read;
            answersLeft = read && !read->isEmpty();
        }
        if (gamesLeft && answers.size() < m_options.batchRows) {
            const auto read = outbox.unsentGames(afterGame, m_options.batchRows - static_cast<int>(answers.size()));
            if (!read && !aside) {
                m_failure = ClassState::Kind::NoHistory;
                return Result::Failed;
            }
            m_cut = m_cut || !read || outbox.readWasCut();
            if (read)
                games = *read;
            gamesLeft = read && !read->isEmpty();
        }
        if (answers.isEmpty() && games.isEmpty())
            break;
        const Uplink::Outcome outcome = store(answers, games);
        if (outcome != Uplink::Outcome::Stored) {
            m_failure = outcome == Uplink::Outcome::Refused ? ClassState::Kind::Refused : ClassState::Kind::Unreached;
            return Result::Failed;
        }
        m_lastUse = QDateTime::currentDateTimeUtc();
        QList<qint64> answerIds;
        QList<qint64> gameIds;
        for (const OutgoingAnswer &a : std::as_const(answers))
            answerIds.append(a.localId);
        for (const OutgoingGame &g : std::as_const(games))
            gameIds.append(g.localId);
        if (!answers.isEmpty())
            afterAnswer = answers.constLast().localId;
        if (!games.isEmpty())
            afterGame = games.constLast().localId;
        // Not marked (the file locked for longer than the busy timeout):
        // they go again later and the server keeps them once.
        if (!outbox.markSent(answerIds, gameIds, QDateTime::currentMSecsSinceEpoch()))
            qWarning("class server: rows sent could not be marked: %s", qPrintable(outbox.lastError()));
        if (!aside)
            countWaiting(ClassState::Kind::Waiting);
    }
    return Result::Done;
}

void SendWorker::sendAside()
{
    for (const QString &file : m_outbox->asideFiles()) {
        Outbox aside(file, Outbox::Mode::Aside);
        if (!aside.open()) {
            // Not a history with the class columns, or nothing SQLite can
            // read: nothing of it can go from here.
            qWarning("class server: %s cannot be read for its unsent rows: %s", qPrintable(file),
                     qPrintable(aside.lastError()));
            m_outbox->markAsideFinished(file, QDateTime::currentMSecsSinceEpoch());
            continue;
        }
        switch (sendAll(aside)) {
        case Result::Stopped:
        case Result::Failed:
            return;
        case Result::Done:
            break;
        }
        if (m_cut)
            qWarning("class server: %s is damaged; the rows before the damage were sent", qPrintable(file));
        m_outbox->markAsideFinished(file, QDateTime::currentMSecsSinceEpoch());
    }
    m_asideDone = true;
}

} // namespace classroom
