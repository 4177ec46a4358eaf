// Sending the local history to a real PostgreSQL: each row once, whatever
// happens to the server or the network in between.
#include "support/classfixture.h"
#include "support/heartbeat.h"
#include "support/pgserver.h"

#include "classroom/sender.h"
#include "classroom/settings.h"
#include "classroom/state.h"
#include "history/history.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace testing;
using classroom::ClassState;
using Kind = classroom::ClassState::Kind;
using namespace std::chrono_literals;

namespace {

classroom::SenderOptions options(const QString &history, const QString &connect)
{
    classroom::SenderOptions o;
    o.historyPath = history;
    o.className = QStringLiteral("1A");
    o.connectOptions = connect;
    o.poll = 100ms;
    o.firstRetry = 200ms;
    o.longestRetry = 1s;
    return o;
}


bool reaches(classroom::Sender &sender, Kind kind, int timeoutMs = 60000)
{
    return eventually([&] {
        const ClassState &s = sender.state();
        return s.kind == kind && (kind != Kind::UpToDate || (s.answers == 0 && s.games == 0));
    }, timeoutMs);
}

// The program's own connect options (keepalives and all), to a server
// reached through 127.0.0.1.
QString overLoopback(int port, const QString &role)
{
    return classroom::connectOptions(QStringLiteral("unused"), 5)
        .replace(QStringLiteral("service=unused"),
                 QStringLiteral("host=127.0.0.1;port=%1;dbname=strawmill;user=%2").arg(port).arg(role));
}

// Waits for `done`, checking on the way that the line never says "up to
// date" while a row of the history is not on the server.
bool neverUpToDateWhileRowsWait(classroom::Sender &sender, PgServer &server, const QString &history,
                                const std::function<bool()> &done, int timeoutMs, QString *wrong)
{
    return eventually([&] {
        if (classroom::stateLine(sender.state(), QDateTime::currentDateTime()) == QLatin1String("Class: up to date")
            && !serverIds(server, QStringLiteral("answers")).contains(localIds(history, QStringLiteral("answers")))) {
            *wrong = QStringLiteral("up to date while answers wait");
            return true;
        }
        return done();
    }, timeoutMs) && wrong->isEmpty();
}

void execLocal(const QString &path, const QString &sql)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(sql));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
}


// A server that hangs up on every connection at once, as one that is
// starting up or turns the machine away does; it notes when each came.
class HangingUp {
public:
    explicit HangingUp(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 64) == 0;
        m_clock.start();
        if (m_listening)
            m_thread = std::thread([this] { takeAll(); });
    }
    ~HangingUp()
    {
        ::shutdown(m_fd, SHUT_RDWR); // wakes the accept()
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
        QFile::remove(m_path);
    }
    HangingUp(const HangingUp &) = delete;
    HangingUp &operator=(const HangingUp &) = delete;

    bool listening() const { return m_listening; }
    // When each connection came, in ms from the start.
    QList<qint64> times() const
    {
        const std::lock_guard lock(m_mutex);
        return m_times;
    }

private:
    void takeAll()
    {
        for (;;) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            {
                const std::lock_guard lock(m_mutex);
                m_times.append(m_clock.elapsed());
            }
            ::close(client);
        }
    }

    QString m_path;
    int m_fd = -1;
    bool m_listening = false;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    QList<qint64> m_times;
    std::thread m_thread;
};

} // namespace

class ClassSendTest : public QObject {
    Q_OBJECT

    PgServer m_server;
    QTemporaryDir m_dir;
    int m_files = 0;

    QString newHistory() { return m_dir.filePath(QStringLiteral("history-%1.sqlite").arg(++m_files)); }
    // Each INSERT takes a tenth of a second, so that a batch is under way
    // long enough to be caught in the middle.
    bool slowInserts(bool slow)
    {
        bool ok = false;
        m_server.psql(slow ? QStringLiteral("CREATE FUNCTION strawmill.slowly() RETURNS trigger LANGUAGE plpgsql"
                                            " AS 'BEGIN PERFORM pg_sleep(0.1); RETURN NULL; END';"
                                            "CREATE TRIGGER slowly BEFORE INSERT ON strawmill.answers"
                                            " FOR EACH STATEMENT EXECUTE FUNCTION strawmill.slowly()")
                           : QStringLiteral("DROP TRIGGER slowly ON strawmill.answers; DROP FUNCTION strawmill.slowly()"),
                      QStringLiteral("postgres"), &ok);
        return ok;
    }
    void emptyServer() { m_server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries, strawmill.pupil_games")); }

private slots:
    void initTestCase()
    {
        STRAWMILL_SET_UP_PG_SERVER(m_server);
        QVERIFY(m_server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("machine_b"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("machine_c"), QStringLiteral("strawmill_machine")));
    }
    void init()
    {
        // A test that stopped the server and failed before it started it
        // again leaves it stopped: the next one begins with it running.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        emptyServer();
    }

    void theClassLineSaysWhereSendingIs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("games");
        QTest::addColumn<QDateTime>("since");
        QTest::addColumn<QString>("line");
        const QDateTime now(QDate(2026, 5, 4), QTime(11, 5));
        QTest::newRow("nothing waits") << int(Kind::UpToDate) << 0 << 0 << QDateTime() << "Class: up to date";
        QTest::newRow("answers wait") << int(Kind::Waiting) << 37 << 2 << QDateTime() << "Class: 37 answers waiting";
        QTest::newRow("one answer") << int(Kind::Waiting) << 1 << 0 << QDateTime() << "Class: 1 answer waiting";
        QTest::newRow("a game's end only") << int(Kind::Waiting) << 0 << 1 << QDateTime() << "Class: 1 game waiting";
        QTest::newRow("unreached today") << int(Kind::Unreached) << 37 << 0 << QDateTime(now.date(), QTime(10, 42))
                                         << "Class: server not reached since 10:42";
        QTest::newRow("unreached since yesterday") << int(Kind::Unreached) << 3 << 0
                                                   << QDateTime(QDate(2026, 5, 3), QTime(16, 7))
                                                   << "Class: server not reached since 3 May 16:07";
        QTest::newRow("never reached") << int(Kind::Unreached) << 3 << 0 << QDateTime() << "Class: server never reached";
    }
    void theClassLineSaysWhereSendingIs()
    {
        QFETCH(int, kind);
        QFETCH(int, answers);
        QFETCH(int, games);
        QFETCH(QDateTime, since);
        QFETCH(QString, line);
        ClassState state;
        state.kind = Kind(kind);
        state.answers = answers;
        state.games = games;
        state.since = since;
        QCOMPARE(classroom::stateLine(state, QDateTime(QDate(2026, 5, 4), QTime(11, 5))), line);
    }

    // Whatever else a service name holds would become settings of the
    // connection of its own.
    void onlyPlainServiceNamesAreUsed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("the default") << "strawmill-class" << true;
        QTest::newRow("dots and digits") << "school.2b_pcs" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("another setting after a space") << "strawmill-class sslmode=disable" << false;
        QTest::newRow("a semicolon, which QPSQL turns into a space") << "x;host=evil.example" << false;
        QTest::newRow("a quote") << "x'" << false;
        QTest::newRow("an equals sign") << "x=y" << false;
    }
    void onlyPlainServiceNamesAreUsed()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(classroom::isServiceName(name), valid);
    }

    // A history from before the class feature: every row it has gets an id
    // of its own and is waiting to be sent.
    void anOlderHistoryGivesEveryRowItsOwnId()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 3, 10));
        for (const char *sql : {"DROP INDEX answers_no_uuid", "DROP INDEX games_no_uuid", "DROP INDEX answers_unsent",
                                "DROP INDEX games_unsent", "DROP TABLE class_aside_sent",
                                "ALTER TABLE answers DROP COLUMN uuid", "ALTER TABLE answers DROP COLUMN sent",
                                "ALTER TABLE games DROP COLUMN uuid", "ALTER TABLE games DROP COLUMN sent",
                                "PRAGMA user_version = 3"})
            execLocal(path, QString::fromLatin1(sql));
        {
            history::History h(path);
            QCOMPARE(h.open().outcome, history::Opened::Ready);
            QSqlQuery query(h.database());
            QVERIFY(query.exec(QStringLiteral("SELECT count(*), count(DISTINCT uuid), count(sent) FROM answers")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 30);
            QCOMPARE(query.value(1).toInt(), 30);
            QCOMPARE(query.value(2).toInt(), 0);
        }
        const QRegularExpression version4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        for (const QString &table : {QStringLiteral("answers"), QStringLiteral("games")}) {
            for (const QString &id : localIds(path, table))
                QVERIFY2(version4.match(id).hasMatch(), qPrintable(id));
        }
        QCOMPARE(localIds(path, QStringLiteral("games")).size(), 3);
    }

    // Through a libpq service file, as a school sets it up: every row once,
    // marked sent, and a second sender (the next start) sends nothing again.
    void everyRowReachesTheServerOnce()
    {
        const QString path = newHistory();
        // A name is data, never SQL; PostgreSQL text cannot hold a NUL.
        const QString pupil = QStringLiteral("O'Brien\"); DROP TABLE strawmill.answers;--");
        QVERIFY(writeGames(path, pupil, 3, 12));
        const QString services = m_server.writeServiceFile({QStringLiteral("strawmill-class")}, {QStringLiteral("machine")});
        qputenv("PGSERVICEFILE", QFile::encodeName(services));
        {
            classroom::Sender sender(options(path, classroom::connectOptions(QStringLiteral("strawmill-class"), 5)));
            sender.start();
            QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        }
        qunsetenv("PGSERVICEFILE");
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
        QCOMPARE(serverIds(m_server, QStringLiteral("games")), localIds(path, QStringLiteral("games")));
        QCOMPARE(localIds(path, QStringLiteral("answers"), true).size(), 36);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT DISTINCT pupil FROM strawmill.answers")), pupil);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id), count(DISTINCT game_id) FROM strawmill.answers")),
                 QStringLiteral("36|36|3"));

        // A reply lost after the server's commit: the rows are there but not
        // marked here. They go again and are stored once.
        execLocal(path, QStringLiteral("UPDATE answers SET sent = NULL WHERE id % 2 = 0"));
        classroom::Sender again(options(path, m_server.connectOptions(QStringLiteral("machine"))));
        again.start();
        QVERIFY2(reaches(again, Kind::UpToDate), qPrintable(again.state().detail));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers")),
                 QStringLiteral("36|36"));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT answers FROM strawmill.pupils")), QStringLiteral("36"));
        QCOMPARE(localIds(path, QStringLiteral("answers"), true).size(), 36);
    }

    // A name the server's checks would refuse (typed with a stray control
    // character, pasted with invisible ones, far too long) goes as the
    // check allows it: otherwise its batch, and every row after it, would
    // wait for ever.
    void namesTheServerWouldRefuseGoCleaned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a bell") << QStringLiteral("Mi\x07" "a") << QStringLiteral("Mia");
        QTest::newRow("a zero-width space") << QStringLiteral("Mi\u200Ba") << QStringLiteral("Mia");
        QTest::newRow("a right-to-left override") << QStringLiteral("\u202EMia") << QStringLiteral("Mia");
        QTest::newRow("blanks around and doubled") << QStringLiteral(" Mia \t Rossi\u00A0") << QStringLiteral("Mia Rossi");
        QTest::newRow("decomposed") << QStringLiteral("Zoe\u0308") << QStringLiteral("Zo\u00EB");
        QTest::newRow("a hundred letters") << QString(100, QLatin1Char('M')) << QString(60, QLatin1Char('M'));
        QTest::newRow("nothing visible") << QStringLiteral("\u200B\u3164") << QStringLiteral("?");
    }
    void namesTheServerWouldRefuseGoCleaned()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const QString path = newHistory();
        QVERIFY(writeGames(path, typed, 1, 3));
        classroom::Sender sender(options(path, m_server.connectOptions(QStringLiteral("machine"))));
        sender.start();
        QVERIFY2(reaches(sender, Kind::UpToDate, 30000), qPrintable(sender.state().detail));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT DISTINCT pupil FROM strawmill.answers")), stored);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT DISTINCT pupil FROM strawmill.games")), stored);
    }

    // A game still being played waits until it ends; its answers do not.
    void aGameGoesOnceItHasEnded()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 2));
        execLocal(path, QStringLiteral("UPDATE games SET ended = NULL, started = %1").arg(QDateTime::currentMSecsSinceEpoch()));
        classroom::Sender sender(options(path, m_server.connectOptions(QStringLiteral("machine"))));
        sender.start();
        QVERIFY(eventually([&] { return serverIds(m_server, QStringLiteral("answers")).size() == 2; }));
        QVERIFY(eventually([&] { return sender.state().kind == Kind::UpToDate; }));
        QCOMPARE(serverIds(m_server, QStringLiteral("games")).size(), 0);
        execLocal(path, QStringLiteral("UPDATE games SET ended = started + 60000"));
        QVERIFY(eventually([&] { return serverIds(m_server, QStringLiteral("games")).size() == 1; }));
        // A game the program was stopped in never gets its end: a day
        // later it goes as it is, so that no row stays behind.
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 1));
        execLocal(path, QStringLiteral("UPDATE games SET ended = NULL, started = %1 WHERE sent IS NULL")
                            .arg(QDateTime::currentMSecsSinceEpoch() - 25 * 3600 * 1000LL));
        QVERIFY(eventually([&] { return serverIds(m_server, QStringLiteral("games")).size() == 2; }));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.games WHERE ended IS NULL AND finished IS NULL")),
                 QStringLiteral("1"));
    }

    // Fast shutdown cuts off the transaction under way: its rows stay
    // unsent here, nothing marked sent is missing there, and after the
    // restart every row is on the server exactly once.
    void theServerStoppedInTheMiddleOfABatch()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 20, 500));
        // Each statement takes a while, so the stop falls inside a batch.
        bool ok = false;
        m_server.psql(QStringLiteral(
            "CREATE FUNCTION strawmill.slowly() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN PERFORM pg_sleep(0.1); RETURN NULL; END';"
            "CREATE TRIGGER slowly BEFORE INSERT ON strawmill.answers FOR EACH STATEMENT EXECUTE FUNCTION strawmill.slowly()"),
            QStringLiteral("postgres"), &ok);
        QVERIFY(ok);
        classroom::SenderOptions o = options(path, m_server.connectOptions(QStringLiteral("machine")));
        o.firstRetry = 600s; // nothing until the test says so
        classroom::Sender sender(o);
        sender.start();
        QVERIFY(eventually([&] { return serverIds(m_server, QStringLiteral("answers")).size() >= 1000; }));
        const QString inBatch = QStringLiteral(
            "SELECT count(*) FROM pg_stat_activity WHERE usename = 'machine' AND state = 'active'");
        QVERIFY(eventually([&] { return m_server.psql(inBatch) == QLatin1String("1"); }));
        QVERIFY(m_server.stop());
        QVERIFY(reaches(sender, Kind::Unreached, 30000));
        const QSet<QString> marked = localIds(path, QStringLiteral("answers"), true);
        QVERIFY(marked.size() < 10000);

        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        const QSet<QString> stored = serverIds(m_server, QStringLiteral("answers"));
        QVERIFY(stored.contains(marked));
        QVERIFY(stored.size() % 500 == 0); // whole batches only
        m_server.psql(QStringLiteral("DROP TRIGGER slowly ON strawmill.answers; DROP FUNCTION strawmill.slowly()"));
        sender.sendNow();
        QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers")),
                 QStringLiteral("10000|10000"));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
        QCOMPARE(serverIds(m_server, QStringLiteral("games")).size(), 20);
    }

    // A server that takes the connection and never answers holds only the
    // sender's thread, for the connect timeout; the rows wait, then go.
    void aServerThatNeverAnswers()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 10));
        QVERIFY(m_server.stop());
        auto silent = std::make_unique<SilentSocket>(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(silent->listening());
        classroom::SenderOptions o = options(path, m_server.connectOptions(QStringLiteral("machine")).replace(
                                                       QStringLiteral("connect_timeout=5"), QStringLiteral("connect_timeout=2")));
        o.firstRetry = 600s;
        classroom::Sender sender(o);

        // This thread keeps answering while the sender waits on the socket.
        QElapsedTimer clock;
        clock.start();
        Heartbeat probe;
        probe.start();
        sender.start();
        QVERIFY(reaches(sender, Kind::Unreached, 20000));
        probe.stop();
        QVERIFY2(clock.elapsed() >= 1900, "the connect timeout was not waited for");
        QVERIFY2(probe.longestMs() < 100,
                 qPrintable(QStringLiteral("the caller's thread stalled for %1 ms").arg(probe.longestMs())));
        QVERIFY(localIds(path, QStringLiteral("answers"), true).isEmpty());
        QCOMPARE(classroom::stateLine(sender.state(), QDateTime::currentDateTime()),
                 QStringLiteral("Class: server never reached"));

        silent.reset();
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        sender.sendNow();
        QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
    }

    // The server takes every row of a batch and then refuses the COMMIT (a
    // check deferred to the end, a full disk): it holds none of them, so
    // none is marked sent here. Once it takes them, every row goes once.
    void aCommitTheServerRefusesMarksNothingSent()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 2, 10));
        bool ok = false;
        m_server.psql(QStringLiteral(
            "CREATE FUNCTION strawmill.refuse_commit() RETURNS trigger LANGUAGE plpgsql AS"
            " 'BEGIN RAISE EXCEPTION ''no room left'' USING ERRCODE = ''disk_full''; END';"
            "CREATE CONSTRAINT TRIGGER refuse_commit AFTER INSERT ON strawmill.answers DEFERRABLE INITIALLY DEFERRED"
            " FOR EACH ROW EXECUTE FUNCTION strawmill.refuse_commit()"),
            QStringLiteral("postgres"), &ok);
        QVERIFY(ok);
        classroom::SenderOptions o = options(path, m_server.connectOptions(QStringLiteral("machine")));
        o.firstRetry = 600s; // nothing until the test says so
        classroom::Sender sender(o);
        sender.start();
        QVERIFY2(reaches(sender, Kind::Refused, 30000), qPrintable(sender.state().detail));
        QVERIFY2(sender.state().detail.contains(QStringLiteral("no room left")), qPrintable(sender.state().detail));
        QCOMPARE(sender.state().answers, qint64(20));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")).size(), 0);
        QCOMPARE(localIds(path, QStringLiteral("answers"), true).size(), 0);
        QCOMPARE(localIds(path, QStringLiteral("games"), true).size(), 0);

        m_server.psql(QStringLiteral("DROP TRIGGER refuse_commit ON strawmill.answers; DROP FUNCTION strawmill.refuse_commit()"),
                      QStringLiteral("postgres"), &ok);
        QVERIFY(ok);
        sender.sendNow();
        QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
        QCOMPARE(localIds(path, QStringLiteral("answers"), true).size(), 20);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers")),
                 QStringLiteral("20|20"));
    }

    // A server that hangs up at once is tried again after a pause that
    // doubles each time up to the longest, not every moment: thirty
    // machines must not hammer a school's server that is down.
    void theRetryPauseDoublesUpToTheLongest()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 5));
        QVERIFY(m_server.stop());
        auto server = std::make_unique<HangingUp>(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(server->listening());
        classroom::SenderOptions o = options(path, m_server.connectOptions(QStringLiteral("machine")));
        o.firstRetry = 200ms;
        o.longestRetry = 1600ms;
        classroom::Sender sender(o);
        sender.start();
        QVERIFY(eventually([&] { return server->times().size() >= 7; }, 30000));
        const QList<qint64> times = server->times();
        QCOMPARE(sender.state().kind, Kind::Unreached);
        QVERIFY(localIds(path, QStringLiteral("answers"), true).isEmpty());
        // 200, 400, 800, 1600 ms, then 1600 ms each time. A timer may fire
        // up to 5 % early; a busy machine only makes a pause longer.
        const QList<qint64> pauses = {200, 400, 800, 1600, 1600, 1600};
        for (qsizetype i = 0; i < pauses.size(); ++i) {
            const qint64 waited = times.at(i + 1) - times.at(i);
            QVERIFY2(waited >= pauses.at(i) * 9 / 10,
                     qPrintable(QStringLiteral("pause %1: %2 ms, not %3").arg(i + 1).arg(waited).arg(pauses.at(i))));
            if (i >= 4)
                QVERIFY2(waited < 2 * pauses.at(i),
                         qPrintable(QStringLiteral("pause %1: %2 ms, past the longest").arg(i + 1).arg(waited)));
        }

        server.reset();
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        sender.sendNow();
        QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
    }

    // A link that goes silent in the middle of a batch (a cable pulled, a
    // router gone: the connection stays open and nothing comes back). The
    // sender gives up on it within half a minute, tells the truth in the
    // meantime, and sends every row once after the link is back.
    void aLinkThatGoesSilentMidBatch()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 20, 500));
        QVERIFY(slowInserts(true));
        SilentLinkProxy link(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(link.port() > 0);
        classroom::SenderOptions o = options(path, overLoopback(link.port(), QStringLiteral("machine")));
        // The program's own call timeout, 20 s.
        auto sender = std::make_unique<classroom::Sender>(o);
        sender->start();
        QVERIFY(eventually([&] { return serverIds(m_server, QStringLiteral("answers")).size() >= 1000; }));
        const QString inBatch = QStringLiteral(
            "SELECT count(*) FROM pg_stat_activity WHERE usename = 'machine' AND state = 'active'");
        QVERIFY(eventually([&] { return m_server.psql(inBatch) == QLatin1String("1"); }));
        link.silence();
        QElapsedTimer silent;
        silent.start();

        // A child plays on meanwhile; the menu opens.
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 53));
        sender->recount();
        QVERIFY2(eventually([&] { return sender->state().answers >= 53; }, 5000),
                 qPrintable(classroom::stateLine(sender->state(), QDateTime::currentDateTime())));
        QString wrong;
        QVERIFY2(neverUpToDateWhileRowsWait(*sender, m_server, path,
                                            [&] { return sender->state().kind == Kind::Unreached; }, 40000, &wrong),
                 qPrintable(wrong));
        QVERIFY2(silent.elapsed() < 30000, qPrintable(QStringLiteral("gave up after %1 ms").arg(silent.elapsed())));
        QVERIFY(classroom::stateLine(sender->state(), QDateTime::currentDateTime())
                    .startsWith(QLatin1String("Class: server not reached since ")));

        link.resume();
        QVERIFY(slowInserts(false));
        sender->sendNow();
        QVERIFY2(neverUpToDateWhileRowsWait(*sender, m_server, path, [&] {
                     return sender->state().kind == Kind::UpToDate && sender->state().answers == 0
                         && sender->state().games == 0;
                 }, 120000, &wrong),
                 qPrintable(wrong + sender->state().detail));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers")),
                 QStringLiteral("10053|10053"));
        QCOMPARE(serverIds(m_server, QStringLiteral("answers")), localIds(path, QStringLiteral("answers")));
        QCOMPARE(serverIds(m_server, QStringLiteral("games")), localIds(path, QStringLiteral("games")));
        QCOMPARE(localIds(path, QStringLiteral("answers"), true).size(), 10053);
    }

    // Closing the window while the sender waits on a silent link: the
    // call is cut off, and the sender is gone within a second.
    void closingDuringASilentCallTakesUnderASecond()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 4, 500));
        SilentLinkProxy link(m_server.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
        QVERIFY(link.port() > 0);
        QVERIFY(slowInserts(true));
        const auto fast = qScopeGuard([this] { slowInserts(false); });
        auto sender = std::make_unique<classroom::Sender>(options(path, overLoopback(link.port(), QStringLiteral("machine_c"))));
        sender->start();
        QVERIFY(eventually([&] { return !serverIds(m_server, QStringLiteral("answers")).isEmpty(); }));
        link.silence();
        QTest::qWait(3000); // inside a call that will never be answered
        QElapsedTimer closing;
        closing.start();
        sender.reset();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing.elapsed())));
        QVERIFY(serverIds(m_server, QStringLiteral("answers")).contains(localIds(path, QStringLiteral("answers"), true)));
    }

    // Every state of the Player menu's line, each brought about for real.
    void theClassLineTellsWhatHappened_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("line"); // a pattern
        QTest::newRow("nothing to send, server there") << "server" << 0 << "^Class: up to date$";
        QTest::newRow("nothing to send, the service points nowhere") << "nowhere" << 0 << "^Class: server never reached$";
        QTest::newRow("rows, the service points nowhere") << "nowhere" << 5 << "^Class: server never reached$";
        QTest::newRow("reached, then the server stopped")
            << "stopped" << 5 << "^Class: server not reached since \\d\\d:\\d\\d$";
        QTest::newRow("a wrong password")
            << "password" << 5 << "^Class: login refused \\(check the service's user and its password or certificate\\)$";
        QTest::newRow("a login the server does not know")
            << "nologin" << 5 << "^Class: login refused \\(check the service's user and its password or certificate\\)$";
        QTest::newRow("a login without the right to add")
            << "noright" << 5 << "^Class: server refused the answers: the login may not add answers$";
        QTest::newRow("a lock held too long")
            << "locked" << 5 << "^Class: server refused the answers: a lock held elsewhere did not come free in time$";
        QTest::newRow("the schema not applied")
            << "noschema" << 5 << "^Class: server refused the answers: its class schema is missing or older than this program$";
    }
    void theClassLineTellsWhatHappened()
    {
        QFETCH(QString, situation);
        QFETCH(int, rows);
        QFETCH(QString, line);
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), rows > 0 ? 1 : 0, rows));
        QString role = QStringLiteral("machine");
        QString extra;
        QTemporaryDir nowhere;
        bool ok = false;
        QSqlDatabase holder;
        const auto cleanUp = qScopeGuard([&] {
            QSqlDatabase::database(QStringLiteral("holder"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        if (situation == QLatin1String("password")) {
            QFile hba(m_server.folder() + QStringLiteral("/data/pg_hba.conf"));
            QVERIFY(hba.open(QIODevice::ReadOnly));
            const QByteArray rules = hba.readAll();
            hba.close();
            if (!rules.startsWith("local all pc_password")) {
                QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
                hba.write("local all pc_password scram-sha-256\n" + rules);
                hba.close();
            }
            m_server.psql(QStringLiteral("DROP ROLE IF EXISTS pc_password; CREATE ROLE pc_password LOGIN PASSWORD 'the-right-one'"
                                         " IN ROLE strawmill_machine; SELECT pg_reload_conf()"), QStringLiteral("postgres"), &ok);
            QVERIFY(ok);
            role = QStringLiteral("pc_password");
            extra = QStringLiteral(";password=a-wrong-one");
        } else if (situation == QLatin1String("nologin")) {
            role = QStringLiteral("pc_unknown");
        } else if (situation == QLatin1String("noright")) {
            m_server.psql(QStringLiteral("DROP ROLE IF EXISTS pc_noright; CREATE ROLE pc_noright LOGIN"), QStringLiteral("postgres"), &ok);
            QVERIFY(ok);
            role = QStringLiteral("pc_noright");
        } else if (situation == QLatin1String("locked")) {
            // The superuser holds the table as for a long maintenance.
            holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("holder"));
            holder.setConnectOptions(m_server.connectOptions(QStringLiteral("postgres")));
            QVERIFY(holder.open());
            QVERIFY(holder.transaction());
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("LOCK strawmill.answers IN ACCESS EXCLUSIVE MODE")));
        } else if (situation == QLatin1String("noschema")) {
            m_server.psql(QStringLiteral("DROP DATABASE IF EXISTS empty"), QStringLiteral("postgres"), &ok, QStringLiteral("postgres"));
            m_server.psql(QStringLiteral("CREATE DATABASE empty"), QStringLiteral("postgres"), &ok, QStringLiteral("postgres"));
            QVERIFY(ok);
        }
        QString connect = m_server.connectOptions(role) + extra;
        if (situation == QLatin1String("nowhere"))
            connect.replace(m_server.socketDir(), nowhere.path());
        if (situation == QLatin1String("noschema"))
            connect.replace(QStringLiteral("dbname=strawmill"), QStringLiteral("dbname=empty"));
        classroom::SenderOptions o = options(path, connect);
        classroom::Sender sender(o);
        sender.start();
        if (situation == QLatin1String("stopped")) {
            QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
            QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, rows));
            QVERIFY(m_server.stop());
            sender.sendNow();
        }
        const QRegularExpression expected(line);
        QVERIFY2(eventually([&] {
                     return expected.match(classroom::stateLine(sender.state(), QDateTime::currentDateTime())).hasMatch();
                 }, 30000),
                 qPrintable(classroom::stateLine(sender.state(), QDateTime::currentDateTime()) + QStringLiteral(" / ")
                            + sender.state().detail));
        // The reason, for whoever looks after the machines.
        if (situation != QLatin1String("server"))
            QVERIFY(!sender.state().detail.isEmpty());
        if (rows > 0 && situation != QLatin1String("stopped"))
            QVERIFY(localIds(path, QStringLiteral("answers"), true).isEmpty());
    }

    // A history that was set aside as damaged keeps its unsent rows: the
    // sender reads what it can of every "*.broken-*" file beside the
    // history, read-only; the rows after the damage, sqlite3's .dump
    // brings into a file of that name, which goes at the next start.
    void aSetAsideHistoryKeepsItsUnsentRows()
    {
        const QString path = newHistory();
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 8, 250));
        const QSet<QString> before = localIds(path, QStringLiteral("answers"));
        QCOMPARE(before.size(), 2000);
        // Garbage over one of the answers' pages, in the middle of the table.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'answers'"
                                                                      " AND pagetype = 'leaf' ORDER BY pageno")});
        QVERIFY(sqlite.waitForFinished());
        const QStringList pages = QString::fromLatin1(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(pages.size() > 10);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((pages.at(pages.size() / 2).toLongLong() - 1) * 4096 + 8));
            file.write(QByteArray(4000, '\x5a'));
        }
        const QString aside = history::asideName(path, QDate::currentDate());
        QVERIFY(QFile::rename(path, aside));
        QVERIFY(writeGames(path, QStringLiteral("Mia"), 1, 5)); // the new history

        {
            classroom::Sender sender(options(path, m_server.connectOptions(QStringLiteral("machine"))));
            sender.start();
            QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        }
        const QSet<QString> first = serverIds(m_server, QStringLiteral("answers"));
        QVERIFY(first.contains(localIds(path, QStringLiteral("answers"))));
        const qsizetype fromAside = (first - localIds(path, QStringLiteral("answers"))).size();
        QVERIFY2(fromAside >= 500 && fromAside < 2000, qPrintable(QString::number(fromAside)));

        // The rest, through sqlite3's dump (which reads on from the far end
        // of a damaged table) into a file named as the sender looks for.
        const QString recovered = aside + QStringLiteral("-recovered");
        QProcess recover;
        recover.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(
                                                 "sqlite3 \"$0\" .dump | sed 's/^ROLLBACK; -- due to errors$/COMMIT;/'"
                                                 " | sqlite3 \"$1\""),
                                             aside, recovered});
        QVERIFY(recover.waitForFinished() && recover.exitCode() == 0);
        {
            classroom::Sender sender(options(path, m_server.connectOptions(QStringLiteral("machine"))));
            sender.start();
            QVERIFY2(reaches(sender, Kind::UpToDate), qPrintable(sender.state().detail));
        }
        const QSet<QString> all = serverIds(m_server, QStringLiteral("answers"));
        QVERIFY(all.contains(localIds(recovered, QStringLiteral("answers"))));
        // Only the rows of the page that was overwritten are lost.
        QVERIFY2((before - all).size() < 100, qPrintable(QString::number((before - all).size())));
        QVERIFY(QFile::exists(aside)); // never removed
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) = count(DISTINCT id) FROM strawmill.answers")), QStringLiteral("t"));
    }
};

QTEST_GUILESS_MAIN(ClassSendTest)
#include "tst_classsend.moc"
