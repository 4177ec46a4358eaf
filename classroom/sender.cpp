/*
 * Sends the history's unsent rows to the class server from a worker thread, while a second thread
 * only counts what waits. SendWorker runs pass() on a single-shot timer. Each pass opens the
 * current history, sends it in batches through Uplink and marks each batch sent, then, once, every
 * set-aside copy, and publishes a ClassState along the way. WaitCounter keeps an Outbox of its
 * own, so counts still come while the worker is stuck in a call. Sender merges both into m_state
 * on the caller's thread and passes on changes only.
 */
#include "classroom/sender.h"

#include "classroom/callwatch.h"
#include "classroom/outbox.h"
#include "classroom/sendworker.h"
#include "classroom/uplink.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace classroom {

namespace {

// Closing the window waits no longer than this for the sender: a call to
// the server is cut off at once, only a connect under way can take longer.
constexpr int ShutdownWaitMs = 1000;
// How many times one batch is offered while the server answers TryAgain, before it counts as
// refused.
constexpr int TriesOnConflict = 3;

// Ends a thread whose object was moved there; leaves both to the end of the
// program when the thread does not end in time (inside libpq or SQLite).
void stop(QThread *thread, QObject *object, void (*finish)(QObject *), QDeadlineTimer deadline)
{
    if (!thread->isRunning()) {
        delete object;
        delete thread;
        return;
    }
    thread->requestInterruption();
    // finish runs on the object's own thread, where it releases what was made there and quits the
    // event loop. If the wait times out, object and thread stay allocated, since a QThread may not
    // be destroyed while it runs.
    QMetaObject::invokeMethod(object, [object, finish] { finish(object); }, Qt::QueuedConnection);
    if (!thread->wait(deadline)) {
        qWarning("class server: the %s thread did not stop in time; it is left to the end of the program",
                 qPrintable(thread->objectName()));
        return;
    }
    delete object;
    delete thread;
}

} // namespace

// The threads have no parent, so stop() in the destructor ends them. The worker shares m_watch
// with this object so that a call can be aborted from the caller's thread.
Sender::Sender(SenderOptions options, QObject *parent)
    : QObject(parent)
    , m_watch(std::make_shared<CallWatch>())
    , m_thread(new QThread)
    , m_countThread(new QThread)
    , m_counter(new WaitCounter(options.historyPath))
{
    m_worker = new SendWorker(std::move(options), m_watch);
    m_thread->setObjectName(QStringLiteral("strawmill-class"));
    m_worker->moveToThread(m_thread);
    m_countThread->setObjectName(QStringLiteral("strawmill-class-count"));
    m_counter->moveToThread(m_countThread);
    connect(m_worker, &SendWorker::stateChanged, this, &Sender::update);
    // Counts from the counter change only the two numbers. Kind, reason and detail stay as the
    // worker last published them.
    connect(m_counter, &WaitCounter::counted, this, [this](qint64 answers, qint64 games) {
        ClassState state = m_state;
        state.answers = answers;
        state.games = games;
        update(state);
    });
}

Sender::~Sender()
{
    // A call under way is cut off now; the worker then sees the request to
    // stop and goes.
    m_thread->requestInterruption();
    m_watch->abort();
    // One deadline covers both threads, so closing waits ShutdownWaitMs in all rather than once
    // per thread.
    const QDeadlineTimer deadline(ShutdownWaitMs);
    stop(m_thread, m_worker, [](QObject *o) { static_cast<SendWorker *>(o)->finish(); }, deadline);
    stop(m_countThread, m_counter, [](QObject *o) { static_cast<WaitCounter *>(o)->finish(); }, deadline);
}

void Sender::update(ClassState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void Sender::start()
{
    // A second start() does nothing. begin() is queued so that it runs on the worker's thread once
    // that thread's loop is up.
    if (m_thread->isRunning())
        return;
    m_thread->start();
    m_countThread->start();
    QMetaObject::invokeMethod(m_worker, &SendWorker::begin, Qt::QueuedConnection);
}

void Sender::sendNow()
{
    QMetaObject::invokeMethod(m_worker, &SendWorker::sendNow, Qt::QueuedConnection);
}

void Sender::recount()
{
    // Both are asked. The counter answers even while the worker is blocked on the server, and the
    // worker either refreshes its counts or makes a pass.
    QMetaObject::invokeMethod(m_counter, &WaitCounter::count, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_worker, &SendWorker::recount, Qt::QueuedConnection);
}

WaitCounter::WaitCounter(QString historyPath)
    : m_path(std::move(historyPath))
{
}

WaitCounter::~WaitCounter() = default;

void WaitCounter::count()
{
    // The outbox is made on first use, on this thread. Opening is tried again on each count until
    // it works, and a failure emits nothing.
    if (!m_outbox) {
        auto outbox = std::make_unique<Outbox>(m_path);
        if (!outbox->open())
            return; // the sender tells why
        m_outbox = std::move(outbox);
    }
    if (const auto waiting = m_outbox->waiting())
        Q_EMIT counted(waiting->answers, waiting->games);
}

void WaitCounter::finish()
{
    m_outbox.reset();
    QThread::currentThread()->quit();
}

SendWorker::SendWorker(SenderOptions options, std::shared_ptr<CallWatch> watch)
    : m_options(std::move(options))
    , m_watch(std::move(watch))
{
}

SendWorker::~SendWorker() = default;

bool SendWorker::stopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void SendWorker::begin()
{
    // Timer and Uplink are made here, on the worker's thread, not in the constructor. The timer
    // takes the worker as parent and so fires on this thread.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SendWorker::pass);
    m_uplink = std::make_unique<Uplink>(m_options.connectOptions, m_watch, m_options.callTimeout);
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
    // Clearing the back-off makes the next failure wait firstRetry again, instead of twice the
    // last pause.
    m_inPause = false;
    m_retry = std::chrono::milliseconds(0);
    pass();
}

void SendWorker::recount()
{
    // Outside a pause, a recount is simply a pass. During a pause only the counts are refreshed
    // and the failure kind and reason are kept, so the server is not tried before the timer fires.
    // With no outbox open yet, nothing happens.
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
    // Told every time, even when this thread's view is unchanged: the
    // counter may have changed the counts the caller shows meanwhile. The
    // Sender passes on changes only.
    m_state = state;
    Q_EMIT stateChanged(state);
}

void SendWorker::schedule(std::chrono::milliseconds after)
{
    m_timer->start(after);
}

// Builds a fresh state of the given kind with the current counts. UpToDate becomes Waiting while
// anything waits or contact is unconfirmed: counts of 0 answers and 3 games publish Waiting with
// games 3. Failure kinds carry the last time the server was reached and the uplink's reason and
// error. If counting fails, the numbers stay zero.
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
    if (kind == ClassState::Kind::UpToDate && !m_confirmed && state.kind == ClassState::Kind::UpToDate)
        state.kind = ClassState::Kind::Waiting; // not said until the server has answered
    if (kind == ClassState::Kind::Unreached || kind == ClassState::Kind::Refused
        || kind == ClassState::Kind::LoginRefused) {
        state.since = m_lastReached;
        state.reason = m_uplink->reason();
        state.detail = m_uplink->lastError();
    } else if (kind == ClassState::Kind::NoHistory && m_outbox) {
        state.detail = m_outbox->lastError();
    }
    publish(state);
}

void SendWorker::reached()
{
    m_confirmed = true;
    m_lastReached = QDateTime::currentDateTimeUtc();
}

// Once contact is confirmed, no call is made. Otherwise a connect decides, and any outcome but
// Stored or LoginRefused counts as unreachable. The kind goes to m_failure for failedAt().
bool SendWorker::confirmReached()
{
    if (m_confirmed)
        return true;
    switch (m_uplink->connect()) {
    case Uplink::Outcome::Stored:
        reached();
        return true;
    case Uplink::Outcome::LoginRefused:
        m_failure = ClassState::Kind::LoginRefused;
        return false;
    default:
        m_failure = ClassState::Kind::Unreached;
        return false;
    }
}

// Clears confirmation, so the next up-to-date state waits for the server again, and publishes the
// failure. The pause starts at firstRetry and doubles up to longestRetry: with the defaults that
// is 5, 10, 20, 40, 80, 160, then 300 seconds every time after. m_inPause keeps recount() from
// trying the server meanwhile.
void SendWorker::failedAt(ClassState::Kind kind)
{
    m_confirmed = false;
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
    // Passes started by sendNow() or recount() cancel the scheduled one, so it does not run as
    // well.
    m_timer->stop();
    if (!openOutbox()) {
        // The window opens (or makes) the history a moment after it starts.
        schedule(m_options.poll);
        return;
    }
    // Its result is not checked. Rows left without a UUID are skipped by unsentAnswers() and wait
    // for a later pass.
    m_outbox->fillMissingIds();
    const auto waiting = m_outbox->waiting();
    // The short path is taken only when nothing waits and the aside files are done. m_asideDone
    // starts false, so the first pass always goes through sendAll() and sendAside().
    if (waiting && waiting->answers == 0 && waiting->games == 0 && m_asideDone) {
        if (!confirmReached()) {
            if (!stopping())
                failedAt(m_failure);
            return;
        }
        m_retry = std::chrono::milliseconds(0);
        m_inPause = false;
        // A connection unused for longer than idleClose is closed. The first idle pass only starts
        // that clock.
        if (m_uplink->isConnected() && m_lastUse.isValid()
            && m_lastUse.msecsTo(QDateTime::currentDateTimeUtc()) > m_options.idleClose.count())
            m_uplink->disconnect();
        if (!m_lastUse.isValid())
            m_lastUse = QDateTime::currentDateTimeUtc();
        countWaiting(ClassState::Kind::UpToDate);
        schedule(m_options.poll);
        return;
    }
    switch (sendAll(*m_outbox)) {
    case Result::Stopped:
        return;
    case Result::Failed:
        if (!stopping())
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
    if (!confirmReached()) {
        if (!stopping())
            failedAt(m_failure);
        return;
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

// Reads and stores batches until both tables give no more rows. Each batch takes answers first and
// fills the rest of batchRows with games: with 500 rows a batch and 320 answers read, at most 180
// games join them, while 500 answers leave games for a later round. The cursors move past every
// stored batch, marked or not. For an aside file a failed read is no failure: it sets m_cut and
// ends that table.
SendWorker::Result SendWorker::sendAll(Outbox &outbox)
{
    const bool aside = &outbox != m_outbox.get();
    qint64 afterAnswer = 0;
    qint64 afterGame = 0;
    bool answersLeft = true;
    bool gamesLeft = true;
    // m_cut covers one call only, and sendAside() reads it right after.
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
            switch (outcome) {
            case Uplink::Outcome::Refused:
            case Uplink::Outcome::TryAgain:
                m_failure = ClassState::Kind::Refused;
                m_lastReached = QDateTime::currentDateTimeUtc(); // it answered
                break;
            case Uplink::Outcome::LoginRefused:
                m_failure = ClassState::Kind::LoginRefused;
                break;
            default:
                m_failure = ClassState::Kind::Unreached;
            }
            return Result::Failed;
        }
        reached();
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
        // Only the current history's counts are published, because an aside file's rows are not
        // among them.
        if (!aside)
            countWaiting(ClassState::Kind::Waiting);
    }
    return Result::Done;
}

// Goes through the aside files not yet finished. A file that cannot be opened, or that is sent to
// its end, is recorded as finished and never read again. A failure or stop returns at once,
// leaving m_asideDone false, so the next pass restarts that file from its first row.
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
