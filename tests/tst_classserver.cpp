// The class server's schema on a real PostgreSQL: who may read and write
// what, the summaries the class view reads, applying it twice, and the
// teacher's export.
#include "support/pgserver.h"

#include "classroom/classview.h"

#include <QDateTime>
#include <QTest>

using testing::PgServer;

namespace {

QString answerRow(const QString &id, const QString &className, const QString &pupil, int picture, bool correct,
                  const QString &at, int attempt = 1, const QString &chosen = QStringLiteral("Duck"))
{
    return QStringLiteral("('%1', '%2', '%3', '%4', 'English', 2, %5, 'Goose', '%6', 'drop', %7, %8, 900)")
        .arg(id, className, pupil, at)
        .arg(picture)
        .arg(chosen, correct ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(attempt);
}

QString insertAnswers(const QStringList &rows)
{
    return QStringLiteral("INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture,"
                          " right_name, chosen_name, way, correct, attempt, ms_shown) VALUES %1"
                          " ON CONFLICT DO NOTHING")
        .arg(rows.join(QStringLiteral(", ")));
}

const QString GameInsert = QStringLiteral(
    "INSERT INTO strawmill.games (id, class, pupil, started, ended, language, card_count, finished) VALUES"
    " ('%1', '%2', 'Mia', now(), now(), 'English', 2, true) ON CONFLICT DO NOTHING");

} // namespace

class ClassServerTest : public QObject {
    Q_OBJECT

    PgServer m_server;

private slots:
    void initTestCase()
    {
        STRAWMILL_SET_UP_PG_SERVER(m_server);
        QVERIFY(m_server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine")));
        QVERIFY(m_server.addLogin(QStringLiteral("teacher_a"), QStringLiteral("strawmill_teacher")));
        QVERIFY(m_server.addLogin(QStringLiteral("teacher_b"), QStringLiteral("strawmill_teacher")));
        bool ok = false;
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
        QVERIFY2(ok, qPrintable(sent));
    }

    // Applying the file again (a new version of the program, a second
    // administrator) must neither fail nor change a grant or a policy.
    void applyingTheSchemaAgainChangesNothing()
    {
        const QString before = m_server.dumpSchemaAndRoles();
        QVERIFY(before.contains(QLatin1String("CREATE POLICY teachers_read")));
        QVERIFY2(m_server.applySchema(), qPrintable(m_server.error()));
        QCOMPARE(m_server.dumpSchemaAndRoles(), before);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*) FROM strawmill.answers")), QStringLiteral("2"));
    }

    // Without FORCE a table's owner reads past every policy.
    void everyTableHoldsItsOwnerToThePolicies()
    {
        QCOMPARE(m_server.psql(QStringLiteral(
                     "SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = 'strawmill'::regnamespace"
                     " AND relkind = 'r' AND NOT (relrowsecurity AND relforcerowsecurity)")),
                 QString());
        QCOMPARE(m_server.psql(QStringLiteral("SET ROLE strawmill_owner; SELECT count(*) FROM strawmill.answers")),
                 QStringLiteral("0"));
    }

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
        QVERIFY2(ok == allowed, qPrintable(output));
        if (!allowed)
            QVERIFY2(output.contains(QLatin1String("permission denied")) || output.contains(QLatin1String("must be owner")),
                     qPrintable(output));
    }

    void aTeacherReadsTheirOwnClassOnly_data()
    {
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("classes");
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
        bool ok = true;
        const QString output = m_server.psql(sql, QStringLiteral("teacher_a"), &ok);
        QVERIFY2(!ok && output.contains(QLatin1String("permission denied")), qPrintable(output));
    }

    // The class view reads the summaries: a row that arrives twice counts
    // once, and an older answer that arrives late does not hide a newer one.
    void theSummariesFollowTheLatestFirstTry()
    {
        const auto id = [](int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
        const QString noon = QStringLiteral("2026-05-04 12:00:00+00");
        const QString morning = QStringLiteral("2026-05-04 09:00:00+00");
        bool ok = false;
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
        QCOMPARE(m_server.psql(QStringLiteral("SELECT answers, last_played FROM strawmill.pupils WHERE class = '3C'")),
                 QStringLiteral("6|2026-05-04 13:00:00+00"));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT string_agg(entry_key || ':' || correct || ':' || chosen_name, ',' ORDER BY entry_key)"
                                              " FROM strawmill.pupil_entries WHERE class = '3C'")),
                 QStringLiteral("5:true:Duck,7:false:Duck"));
    }

    // The teacher's export: names typed on the pupils' machines that start
    // like a formula are written as text.
    void theClassExportWritesFormulaLookingNamesAsText()
    {
        classroom::PupilProgress row;
        row.className = QStringLiteral("@3C");
        row.pupil = QStringLiteral("=cmd|' /C calc'!A0");
        row.lastPlayed = 5;
        row.answers = 3;
        row.mixedUp = {{QStringLiteral("-Goose"), QStringLiteral("+Duck"), 5}};
        const QByteArray csv = classroom::classProgressCsv({row});
        const QString last = QDateTime::fromMSecsSinceEpoch(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(csv.endsWith((QStringLiteral("\r\n'@3C,\"'=cmd|' /C calc'!A0\",\"'-Goose (chose +Duck)\",1,\"") + last
                               + QStringLiteral("\",3\r\n")).toUtf8()),
                 csv.constData());
    }
};

QTEST_GUILESS_MAIN(ClassServerTest)
#include "tst_classserver.moc"
