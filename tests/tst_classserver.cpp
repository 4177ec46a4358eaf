// The class server's schema on a real PostgreSQL: who may read and write
// what, the summaries the class view reads, applying it twice, and the
// teacher's export.
#include "support/pgserver.h"

#include "classroom/classview.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QScopeGuard>
#include <QUuid>

using testing::PgServer;

namespace {

// Builds one VALUES tuple in the column order insertAnswers names. Each arg call fills the
// lowest-numbered placeholders left: the first fills %1 to %4, then %5 is picture, %6 and %7 are
// chosen and correct, %8 is attempt. Language, card count, right name, way and ms_shown are fixed.
// For ("x", "1A", "Mia", 7, false, "t") it gives ('x', '1A', 'Mia', 't', 'English', 2, 7, 'Goose',
// 'Duck', 'drop', false, 1, 900). Values go in as written, between single quotes, so a value
// holding a quote becomes part of the SQL; the refusal rows rely on that.
QString answerRow(const QString &id, const QString &className, const QString &pupil, int picture, bool correct,
                  const QString &at, int attempt = 1, const QString &chosen = QStringLiteral("Duck"))
{
    return QStringLiteral("('%1', '%2', '%3', '%4', 'English', 2, %5, 'Goose', '%6', 'drop', %7, %8, 900)")
        .arg(id, className, pupil, at)
        .arg(picture)
        .arg(chosen, correct ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(attempt);
}

// Joins the tuples with ", " into one statement. ON CONFLICT DO NOTHING names no target, so a row
// whose id is already stored is skipped without an error. That is how a resent row can pass while
// adding nothing.
QString insertAnswers(const QStringList &rows)
{
    return QStringLiteral("INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture,"
                          " right_name, chosen_name, way, correct, attempt, ms_shown) VALUES %1"
                          " ON CONFLICT DO NOTHING")
        .arg(rows.join(QStringLiteral(", ")));
}

// %1 is the game id and %2 the class; the pupil is always Mia. One refusal row swaps the literal
// "now(), now()" for other times, so that text must stay exactly as written.
const QString GameInsert = QStringLiteral(
    "INSERT INTO strawmill.games (id, class, pupil, started, ended, language, card_count, finished) VALUES"
    " ('%1', '%2', 'Mia', now(), now(), 'English', 2, true) ON CONFLICT DO NOTHING");

} // namespace

// m_server and the rows it holds last for the whole run, and QTest calls the slots in the order
// they are declared. Later checks therefore depend on what earlier slots inserted. For example,
// the count of 2 in applyingTheSchemaAgainChangesNothing holds only because it runs straight after
// initTestCase.
class ClassServerTest : public QObject {
    Q_OBJECT

    PgServer m_server;

private slots:
    void initTestCase()
    {
        STRAWMILL_SET_UP_PG_SERVER(m_server);
        // The two logins with the machine role stand for two classroom computers; machine_b is the
        // other machine in the transaction test. The two teacher logins are tied to one class each
        // just below.
        QVERIFY(m_server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("machine_b"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("teacher_a"), QStringLiteral("strawmill_teacher")));
        QVERIFY(m_server.addLogin(QStringLiteral("teacher_b"), QStringLiteral("strawmill_teacher")));
        bool ok = false;
        // The mapping of teachers to classes is written as postgres, since neither a teacher nor a
        // machine may write class_teachers.
        m_server.psql(QStringLiteral("INSERT INTO strawmill.class_teachers VALUES ('teacher_a', '1A'), ('teacher_b', '2B')"),
                      QStringLiteral("postgres"), &ok);
        QVERIFY(ok);
        // Rows of both classes, sent by the machines' role.
        const QString sent = m_server.psql(
            insertAnswers({answerRow(QStringLiteral("00000000-0000-4000-8000-00000000000a"), QStringLiteral("1A"),
                                     QStringLiteral("Mia"), 7, false, QStringLiteral("2026-05-03 10:00:00+00")),
                           answerRow(QStringLiteral("00000000-0000-4000-8000-00000000000b"), QStringLiteral("2B"),
                                     QStringLiteral("Leo"), 7, true, QStringLiteral("2026-05-03 10:00:00+00"))})
                + QStringLiteral("; ") + GameInsert.arg(QStringLiteral("00000000-0000-4000-8000-0000000000aa"), QStringLiteral("1A"))
                + QStringLiteral("; ") + GameInsert.arg(QStringLiteral("00000000-0000-4000-8000-0000000000bb"), QStringLiteral("2B")),
            QStringLiteral("machine"), &ok);
        // All four statements travel in one call as the machine, joined by "; ". After this,
        // answers and games each hold one row for 1A and one for 2B.
        QVERIFY2(ok, qPrintable(sent));
    }

    // Applying the file again (a new version of the program, a second
    // administrator) must neither fail nor change a grant or a policy.
    void applyingTheSchemaAgainChangesNothing()
    {
        const QString before = m_server.dumpSchemaAndRoles();
        // Guards the comparison below from passing on a dump that holds no policies at all.
        QVERIFY(before.contains(QLatin1String("CREATE POLICY teachers_read")));
        QVERIFY2(m_server.applySchema(), qPrintable(m_server.error()));
        QCOMPARE(m_server.dumpSchemaAndRoles(), before);
        // The row count checks that applying the schema again kept the data, not only the
        // definitions.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.answers")), QStringLiteral("2"));
    }

    // Without FORCE a table's owner reads past every policy.
    void everyTableHoldsItsOwnerToThePolicies()
    {
        // Lists the regular tables (relkind 'r') of the schema that lack row security or do not
        // force it on their owner. The list is expected to come back empty, so the name of any
        // such table shows up in the failure.
        QCOMPARE(m_server.psql(QStringLiteral(
                     "SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'strawmill'::regnamespace"
                     " AND relkind = 'r' AND NOT (relrowsecurity AND relforcerowsecurity)")),
                 QString());
        // Rows exist at this point (two from initTestCase), so a count of 0 under the owner role
        // shows that the policies hide them from the owner too.
        QCOMPARE(m_server.psql(QStringLiteral("SET ROLE strawmill_owner; SELECT count(*) FROM strawmill.answers")),
                 QStringLiteral("0"));
    }

    // Rows run in the order listed. The second row repeats the first row's id, so it only passes
    // because the insert names no conflict target. Naming the target, or asking for RETURNING,
    // reads the table, and the test expects both to be refused. The allowed rows stay in the
    // shared data.
    void aMachineMayOnlyAdd_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        const QString fresh = insertAnswers({answerRow(QStringLiteral("00000000-0000-4000-8000-000000000c01"),
                                                       QStringLiteral("1A"), QStringLiteral("Mia"), 3, true,
                                                       QStringLiteral("2026-05-03 11:00:00+00"))});
        QTest::newRow("add an answer") << fresh << true;
        QTest::newRow("the same answer again") << fresh << true;
        QTest::newRow("add a game") << GameInsert.arg(QStringLiteral("00000000-0000-4000-8000-000000000c02"), QStringLiteral("1A")) << true;
        QTest::newRow("read answers") << "SELECT count(*) FROM strawmill.answers" << false;
        QTest::newRow("read games") << "SELECT count(*) FROM strawmill.games" << false;
        QTest::newRow("read the summaries") << "SELECT count(*) FROM strawmill.pupils" << false;
        QTest::newRow("read a pupil's animals") << "SELECT count(*) FROM strawmill.pupil_entries" << false;
        QTest::newRow("read the teachers") << "SELECT count(*) FROM strawmill.class_teachers" << false;
        QTest::newRow("read back what it adds") << fresh + " RETURNING pupil" << false;
        QTest::newRow("name the conflict") << QString(fresh).replace("ON CONFLICT", "ON CONFLICT (id)") << false;
        QTest::newRow("change an answer") << "UPDATE strawmill.answers SET correct = true" << false;
        QTest::newRow("remove answers") << "DELETE FROM strawmill.answers" << false;
        QTest::newRow("empty the table") << "TRUNCATE strawmill.answers" << false;
        QTest::newRow("make itself a teacher") << "INSERT INTO strawmill.class_teachers VALUES ('machine', '1A')" << false;
        QTest::newRow("write a summary") << "INSERT INTO strawmill.pupils VALUES ('1A', 'X', now(), 1)" << false;
        QTest::newRow("replace the summing up")
            << "CREATE OR REPLACE FUNCTION strawmill.add_up_answers() RETURNS trigger LANGUAGE sql AS 'SELECT NULL'" << false;
    }
    void aMachineMayOnlyAdd()
    {
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        bool ok = false;
        const QString output = m_server.psql(sql, QStringLiteral("machine"), &ok);
        // Each statement must succeed exactly when it is marked allowed.
        QVERIFY2(ok == allowed, qPrintable(output));
        // A refusal must be a privilege error. A statement that fails for another reason, such as
        // a typo, would not count as refused. "must be owner" is the error expected for replacing
        // the function.
        if (!allowed)
            QVERIFY2(output.contains(QLatin1String("permission denied")) || output.contains(QLatin1String("must be owner")),
                     qPrintable(output));
    }

    void aTeacherReadsTheirOwnClassOnly_data()
    {
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("classes");
        // The class column is read in each of the five tables; every table gets one row per
        // teacher.
        for (const QString table : {"answers", "games", "pupils", "pupil_entries", "class_teachers"}) {
            QTest::addRow("A, %s", qPrintable(table)) << "teacher_a" << table << "1A";
            QTest::addRow("B, %s", qPrintable(table)) << "teacher_b" << table << "2B";
        }
    }
    void aTeacherReadsTheirOwnClassOnly()
    {
        QFETCH(QString, teacher);
        QFETCH(QString, table);
        QFETCH(QString, classes);
        bool ok = false;
        // string_agg with DISTINCT joins the classes the teacher can see. Rows for both 1A and 2B
        // exist, so getting back only "1A" for teacher_a shows the other class is filtered out,
        // not merely empty.
        const QString seen = m_server.psql(
            QStringLiteral("SELECT string_agg(DISTINCT class, ',') FROM strawmill.%1").arg(table), teacher, &ok);
        QVERIFY2(ok, qPrintable(seen));
        QCOMPARE(seen, classes);
    }

    void aTeacherCannotWrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("add an answer") << insertAnswers({answerRow(QStringLiteral("00000000-0000-4000-8000-000000000d01"),
                                                                  QStringLiteral("1A"), QStringLiteral("Mia"), 3, true,
                                                                  QStringLiteral("2026-05-03 11:00:00+00"))});
        QTest::newRow("change an answer") << "UPDATE strawmill.answers SET correct = true";
        QTest::newRow("remove games") << "DELETE FROM strawmill.games";
        QTest::newRow("take another class") << "INSERT INTO strawmill.class_teachers VALUES ('teacher_a', '2B')";
    }
    void aTeacherCannotWrite()
    {
        QFETCH(QString, sql);
        // ok starts true, so the check holds only if psql actually reports a failure.
        bool ok = true;
        const QString output = m_server.psql(sql, QStringLiteral("teacher_a"), &ok);
        // Unlike the machine, a teacher's refusal must read "permission denied".
        QVERIFY2(!ok && output.contains(QLatin1String("permission denied")), qPrintable(output));
    }

    // The class view reads the summaries: a row that arrives twice counts
    // once, and an older answer that arrives late does not hide a newer one.
    void theSummariesFollowTheLatestFirstTry()
    {
        // Pads n to twelve digits for the last group of the id; id(5) ends in 000000000005. The
        // fixed ids make the resend below reuse the same keys.
        const auto id = [](int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
        const QString noon = QStringLiteral("2026-05-04 12:00:00+00");
        const QString morning = QStringLiteral("2026-05-04 09:00:00+00");
        bool ok = false;
        // Four batches for pupil Ada in 3C. Six distinct rows get stored: the resent id 1 and id 3
        // are skipped as conflicts. For picture 7 the noon first try (id 1, wrong) outranks both
        // the second attempt (id 2) and the older morning row (id 4). For picture 5 the noon id 3
        // (right) outranks the morning id 5. The 13:00 skip is counted and dated but leaves
        // picture 7 as it was.
        for (const QString &sql :
             {insertAnswers({answerRow(id(1), QStringLiteral("3C"), QStringLiteral("Ada"), 7, false, noon),
                             answerRow(id(2), QStringLiteral("3C"), QStringLiteral("Ada"), 7, true, noon, 2,
                                       QStringLiteral("Goose")),
                             answerRow(id(3), QStringLiteral("3C"), QStringLiteral("Ada"), 5, true, noon)}),
              // The same rows again, as after a reply that was lost.
              insertAnswers({answerRow(id(1), QStringLiteral("3C"), QStringLiteral("Ada"), 7, false, noon),
                             answerRow(id(3), QStringLiteral("3C"), QStringLiteral("Ada"), 5, true, noon)}),
              // From a machine that was offline since the morning.
              insertAnswers({answerRow(id(4), QStringLiteral("3C"), QStringLiteral("Ada"), 7, true, morning),
                             answerRow(id(5), QStringLiteral("3C"), QStringLiteral("Ada"), 5, false, morning)}),
              // A skip says nothing about what the child knows.
              insertAnswers({QStringLiteral("('%1', '3C', 'Ada', '2026-05-04 13:00:00+00', 'English', 2, 7, 'Goose',"
                                            " '', 'skip', false, 1, 900)").arg(id(6))})}) {
            const QString output = m_server.psql(sql, QStringLiteral("machine"), &ok);
            QVERIFY2(ok, qPrintable(output));
        }
        // 6 includes the skip, and last_played takes the skip's 13:00 even though it gives no
        // result.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT answers, last_played FROM strawmill.pupils WHERE class = '3C'")),
                 QStringLiteral("6|2026-05-04 13:00:00+00"));
        // The keys come out as the picture numbers. Both entries show the chosen name Duck from
        // the noon first tries, not Goose from the second attempt.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT string_agg(entry_key || ':' || correct || ':' || chosen_name, ',' ORDER BY entry_key)"
                                              " FROM strawmill.pupil_entries WHERE class = '3C'")),
                 QStringLiteral("5:true:Duck,7:false:Duck"));
    }

    // What a pupil can try with the machine's login, which every pupil
    // account of a classroom computer can read: each is refused, or lands
    // where it does no harm.
    void aPupilWithTheMachinesLoginIsRefused_data()
    {
        // refusal is text the error must contain: a constraint name, or "permission denied".
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        // Each row gets a fresh random id. A reused id would be skipped silently by ON CONFLICT DO
        // NOTHING, and the refusal would never be tested.
        const auto answer = [](const QString &pupil, const QString &at) {
            return insertAnswers({answerRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("1A"), pupil, 7,
                                            false, at)});
        };
        const QString today = QStringLiteral("2026-05-04 12:00:00+00");
        // The constraint names these rows expect show the times are checked by table constraints.
        QTest::newRow("an answer dated infinity") << answer("Mia", "infinity") << "answers_answered_finite";
        QTest::newRow("an answer dated -infinity") << answer("Mia", "-infinity") << "answers_answered_finite";
        QTest::newRow("a game that began at infinity")
            << QString(GameInsert.arg(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("1A")))
                   .replace(QStringLiteral("now(), now()"), QStringLiteral("'infinity', NULL"))
            << "games_times_finite";
        // The quote in the name ends the string literal, so the server builds the value itself: ''
        // || repeat('M', 1048576) || ''. A megabyte name is tested without sending one. The rows
        // below use the same trick with chr to put single characters into names.
        QTest::newRow("a name of a megabyte") << answer("' || repeat('M', 1048576) || '", today) << "answers_pupil_plain";
        QTest::newRow("a name of 61 letters") << answer(QString(61, QLatin1Char('M')), today) << "answers_pupil_plain";
        QTest::newRow("a bell in a name") << answer("Mi' || chr(7) || 'a", today) << "answers_pupil_plain";
        QTest::newRow("a new line in a name") << answer("Mi' || chr(10) || 'a", today) << "answers_pupil_plain";
        QTest::newRow("a zero-width space in a name") << answer("Mi' || chr(8203) || 'a", today) << "answers_pupil_plain";
        QTest::newRow("a right-to-left override in a name") << answer("Mi' || chr(8238) || 'a", today) << "answers_pupil_plain";
        QTest::newRow("a Hangul filler for a name") << answer("' || chr(12644) || '", today) << "answers_pupil_plain";
        QTest::newRow("a blank after a name") << answer("Mia ", today) << "answers_pupil_plain";
        QTest::newRow("two blanks inside a name") << answer("Mia  Rossi", today) << "answers_pupil_plain";
        QTest::newRow("a name written decomposed") << answer("Zoe' || chr(776) || '", today) << "answers_pupil_plain";
        QTest::newRow("an empty name") << answer("", today) << "answers_pupil_plain";
        // Here the statement itself names sent_by, and the row for games names received. Both are
        // expected to fail on privilege, not on a constraint.
        QTest::newRow("another machine named as the sender")
            << "INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture, right_name,"
               " chosen_name, way, correct, attempt, ms_shown, sent_by) VALUES (gen_random_uuid(), '1A', 'Mia', now(),"
               " 'English', 2, 7, 'Goose', 'Duck', 'drop', false, 1, 900, 'machine_b')"
            << "permission denied";
        QTest::newRow("a time of arrival of its own")
            << "INSERT INTO strawmill.games (id, class, pupil, started, ended, language, card_count, finished, received)"
               " VALUES (gen_random_uuid(), '1A', 'Mia', now(), now(), 'English', 2, true, '2099-01-01')"
            << "permission denied";
        // Each lock is wrapped in BEGIN and COMMIT, since LOCK works only inside a transaction
        // block.
        QTest::newRow("the table locked against the others")
            << "BEGIN; LOCK strawmill.answers IN SHARE MODE; COMMIT" << "permission denied";
        QTest::newRow("the summaries locked against the others")
            << "BEGIN; LOCK strawmill.pupils IN ROW SHARE MODE; COMMIT" << "permission denied";
    }
    void aPupilWithTheMachinesLoginIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        // The count is taken before and after, so a statement that reports an error after adding a
        // row still fails the test.
        const QString before = m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.answers"));
        bool ok = true;
        const QString output = m_server.psql(sql, QStringLiteral("machine"), &ok);
        // The output is cut to 300 characters, so an error echoing the megabyte name stays
        // readable.
        QVERIFY2(!ok && output.contains(refusal), qPrintable(output.left(300)));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.answers")), before);
    }

    // A date in 2099 (forged, or a classroom computer whose clock is far
    // ahead) is kept as sent, but read no later than its arrival: it pins
    // neither "last played" nor a mix-up that real answers could not clear.
    void aDateInTheFutureCountsAsItsArrival()
    {
        // Random ids keep Zed's rows apart from any row inserted earlier in the shared data.
        const auto id = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
        bool ok = false;
        QString output = m_server.psql(insertAnswers({answerRow(id(), QStringLiteral("1A"), QStringLiteral("Zed"), 7, false,
                                                                QStringLiteral("2099-12-31 12:00:00+00"))}),
                                       QStringLiteral("machine"), &ok);
        QVERIFY2(ok, qPrintable(output));
        // The 2099 answer is read as its arrival time, so last_played is now or up to an hour
        // before it, never in the future.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT last_played <= now() AND last_played > now() - interval '1 hour'"
                                              " FROM strawmill.pupils WHERE pupil = 'Zed'")),
                 QStringLiteral("t"));
        // The next real answer, a moment later, is the pupil's last first try.
        QTest::qWait(20);
        output = m_server.psql(insertAnswers({answerRow(id(), QStringLiteral("1A"), QStringLiteral("Zed"), 7, true,
                                                        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))}),
                               QStringLiteral("machine"), &ok);
        QVERIFY2(ok, qPrintable(output));
        // Had the 2099 date counted as sent, the earlier wrong answer would have stayed the
        // latest, and this would read false.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT string_agg(correct::text, ',') FROM strawmill.pupil_entries WHERE pupil = 'Zed'")),
                 QStringLiteral("true"));
        // Only the 2099 row has an answered time after its received time: the date is stored as
        // sent.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.answers WHERE pupil = 'Zed' AND answered > received")),
                 QStringLiteral("1"));
        // sent_by is filled in with the login that sent each row, so both of Zed's rows show
        // machine.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT DISTINCT sent_by FROM strawmill.answers WHERE pupil = 'Zed'")),
                 QStringLiteral("machine"));
    }

    // A pupil holds a transaction open with the machine's login, rows for
    // a pupil in it: every other machine's answers for that same pupil go
    // through meanwhile, and the server ends the idle transaction itself.
    void anOpenTransactionHoldsUpNoOtherMachine()
    {
        const QString name = QStringLiteral("holder");
        // Runs after the inner block has destroyed holder and held, so no handle to the connection
        // is left when it is removed.
        const auto cleanUp = qScopeGuard([&] { QSqlDatabase::removeDatabase(name); });
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            holder.setConnectOptions(m_server.connectOptions(QStringLiteral("machine")));
            QVERIFY(holder.open());
            // The insert inside this transaction is never committed, so the session stays idle in
            // transaction while it holds the row.
            QVERIFY(holder.transaction());
            QSqlQuery held(holder);
            QVERIFY2(held.exec(insertAnswers({answerRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("1A"),
                                                        QStringLiteral("Held"), 7, false, QStringLiteral("2026-05-04 12:00:00+00"))})),
                     qPrintable(held.lastError().text()));
            QElapsedTimer clock;
            clock.start();
            // Reads 1 while the holder's session is still idle in transaction.
            const QString heldOpen = QStringLiteral(
                "SELECT count(*) FROM pg_stat_activity WHERE usename = 'machine' AND state = 'idle in transaction'");
            int others = 0;
            // The loop runs until the server ends that session, or 60 s pass. In each round
            // machine_b adds an answer for the same pupil, which must finish within 3 s, then the
            // loop waits 2 s.
            while (clock.elapsed() < 60000 && m_server.psql(heldOpen) == QLatin1String("1")) {
                QElapsedTimer one;
                one.start();
                bool ok = false;
                const QString output = m_server.psql(
                    insertAnswers({answerRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("1A"),
                                             QStringLiteral("Held"), 7, true, QStringLiteral("2026-05-04 12:00:00+00"))}),
                    QStringLiteral("machine_b"), &ok);
                QVERIFY2(ok, qPrintable(output));
                QVERIFY2(one.elapsed() < 3000, qPrintable(QStringLiteral("another machine waited %1 ms").arg(one.elapsed())));
                ++others;
                QTest::qWait(2000);
            }
            // Leaving the loop before 45 s means the session ended on the server's side, not at
            // the loop's time limit.
            QVERIFY2(clock.elapsed() < 45000, "the server left the transaction open");
            // Each round takes at least 2 s, so more than five rounds means the transaction stayed
            // open over 10 s while the other inserts went through.
            QVERIFY(others > 5);
            // The commit fails because the server has already ended the transaction.
            QVERIFY(!holder.commit());
        }
        // The held rows went with the transaction; the others' are there.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT string_agg(DISTINCT sent_by, ',') FROM strawmill.answers WHERE pupil = 'Held'")),
                 QStringLiteral("machine_b"));
    }

    // However many connections a pupil opens with the machine's login, a
    // teacher still gets in.
    void aMachineLoginCannotTakeEveryConnection()
    {
        QStringList names;
        const auto cleanUp = qScopeGuard([&] {
            for (const QString &name : std::as_const(names))
                QSqlDatabase::removeDatabase(name);
        });
        int open = 0;
        QString refusal;
        // Twenty connections as machine; after the limit, each failure keeps its error text in
        // refusal.
        for (int i = 0; i < 20; ++i) {
            names.append(QStringLiteral("flood-%1").arg(i));
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), names.constLast());
            db.setConnectOptions(m_server.connectOptions(QStringLiteral("machine")));
            if (db.open())
                ++open;
            else
                refusal = db.lastError().text();
        }
        // Exactly three get in before the server refuses the rest.
        QCOMPARE(open, 3);
        QVERIFY2(refusal.contains(QLatin1String("too many connections for role")), qPrintable(refusal));
        bool ok = false;
        // Even with the machine's connections still open, a teacher can connect and run a query.
        QCOMPARE(m_server.psql(QStringLiteral("SELECT 1"), QStringLiteral("teacher_a"), &ok), QStringLiteral("1"));
        // database(name, false) returns the connection without opening it, so each one is closed
        // here before the guard removes it.
        for (const QString &name : std::as_const(names))
            QSqlDatabase::database(name, false).close();
    }

    // The teacher's export: names typed on the pupils' machines that start
    // like a formula are written as text.
    void theClassExportWritesFormulaLookingNamesAsText()
    {
        classroom::PupilProgress row;
        // Each text starts with a character a spreadsheet may read as a formula: @, =, - or +.
        row.className = QStringLiteral("@3C");
        row.pupil = QStringLiteral("=cmd|' /C calc'!A0");
        row.lastPlayed = 5;
        row.answers = 3;
        row.mixedUp = {{QStringLiteral("-Goose"), QStringLiteral("+Duck"), 5}};
        const QByteArray csv = classroom::classProgressCsv({row});
        // The expected time is formatted from the same epoch milliseconds in local time, so the
        // check holds in any time zone.
        const QString last = QDateTime::fromMSecsSinceEpoch(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The line must be the last in the file and follow a \r\n. Each value that begins with a
        // formula character gets a leading apostrophe. The +Duck inside the mixed-up text gets
        // none, because it is not at the start of its field. The pupil, the mixed-up text and the
        // time come out in double quotes.
        QVERIFY2(csv.endsWith((QStringLiteral("\r\n'@3C,\"'=cmd|' /C calc'!A0\",\"'-Goose (chose +Duck)\",1,\"") + last
                               + QStringLiteral("\",3\r\n")).toUtf8()),
                 csv.constData());
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ClassServerTest)
#include "tst_classserver.moc"
