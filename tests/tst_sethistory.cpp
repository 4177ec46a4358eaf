// The history per picture set: each set's answers, figures and export kept
// apart; what was kept before sets is the farm animals'; the class server
// learns the set and entry of each answer.
#include "support/classfixture.h"
#include "support/history.h"
#include "support/pgserver.h"

#include "classroom/sender.h"
#include "history/csv.h"
#include "history/history.h"
#include "history/progress.h"

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace testing;
using history::History;
using namespace std::chrono_literals;

namespace {

// The fruit set's id. The same text appears as a literal in the CSV and server expectations below,
// so changing it means changing those as well.
const QString Fruit = QStringLiteral("fruit-bowl");

// Builds one stored answer with a fixed language, two cards, the "drop" way, a first attempt and
// 900 ms shown. Only set, entry, picture, names and time vary. The answer counts as correct only
// when the right and chosen names match, so Goose/Duck is a miss and Goose/Goose a hit. An empty
// set and entry is how the farm animals' answers are stored.
history::StoredAnswer answer(const QString &set, const QString &entry, int picture, const QString &right,
                             const QString &chosen, qint64 at)
{
    history::StoredAnswer a;
    a.answered = at;
    a.language = QStringLiteral("English");
    a.cardCount = 2;
    a.picture = picture;
    a.rightName = right;
    a.chosenName = chosen;
    a.way = QStringLiteral("drop");
    a.correct = right == chosen;
    a.attempt = 1;
    a.msShown = 900;
    a.setId = set;
    a.entryId = entry;
    return a;
}

// A game of each: the farm animals' goose missed once, the fruit's pear
// (entry 3, shown as picture 2) missed as "Apple".
void playBoth(History &h, qint64 mia)
{
    // The two games differ in their last member: empty for the farm animals, Fruit for the fruit
    // set. Both handles must be set, since answers are added against them and fruit is
    // dereferenced to end its game.
    const auto farm = h.startGame(mia, {QString(), 100, QStringLiteral("English"), 2, QString()});
    const auto fruit = h.startGame(mia, {QString(), 200, QStringLiteral("English"), 2, Fruit});
    QVERIFY(farm && fruit);
    // Two farm answers for picture 7 with no set or entry: a miss (Duck), then a hit. Both are
    // first attempts, so the figures later show the goose shown twice and mixed up with Duck.
    QVERIFY(h.addAnswer(mia, farm, answer(QString(), QString(), 7, QStringLiteral("Goose"), QStringLiteral("Duck"), 110)));
    QVERIFY(h.addAnswer(mia, farm, answer(QString(), QString(), 7, QStringLiteral("Goose"), QStringLiteral("Goose"), 120)));
    // Entry 3 is shown as picture 2, so the entry id and the picture number differ. The figures
    // and the export can then be checked for which of the two they report.
    QVERIFY(h.addAnswer(mia, fruit, answer(Fruit, QStringLiteral("3"), 2, QStringLiteral("Pear"), QStringLiteral("Apple"), 210)));
    QVERIFY(h.addAnswer(mia, fruit, answer(Fruit, QStringLiteral("3"), 2, QStringLiteral("Pear"), QStringLiteral("Pear"), 220)));
    QVERIFY(h.addAnswer(mia, fruit, answer(Fruit, QStringLiteral("1"), 1, QStringLiteral("Apple"), QStringLiteral("Apple"), 230)));
    // Only the fruit game is ended. The farm game stays open, which is why finishedGames finds
    // none for the farm animals.
    history::StoredGameEnd end;
    end.ended = 300;
    end.shots = 3;
    end.mistakes = 1;
    end.finished = true;
    QVERIFY(h.endGame(*fruit, end));
}

// Exports one player's answers for one set into an in-memory buffer. On failure it returns a text
// holding the error, so a QCOMPARE prints the reason instead of an empty string. setName is
// optional and, when given, replaces the set's id in the set column.
QString csv(History &h, qint64 player, const QString &set, const QString &setName = {})
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    if (!history::exportAnswers(h, player, out, &error, set, setName))
        return QStringLiteral("(failed: %1)").arg(error);
    // The first three bytes the export writes come before the header. They are dropped so the
    // tests can match from "player," on.
    return QString::fromUtf8(out.data().mid(3));
}

} // namespace

// m_dir is shared by every test function. Each function opens its own database file name inside
// it, so no history is carried from one test to the next.
class SetHistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void eachSetHasItsOwnFiguresAndExport()
    {
        History h(m_dir.filePath(QStringLiteral("apart.sqlite")));
        QCOMPARE(h.open().outcome, history::Opened::Ready);
        // addPlayer's result is dereferenced directly; an empty result here would crash the test
        // rather than fail it.
        const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
        playBoth(h, mia);

        // Without a set id, only the farm animals' figures come back. Their answers were stored
        // with no entry, yet the row's entry id is "7", the picture number. Shown is 2, from the
        // two first attempts.
        const QList<history::AnimalProgress> farm = history::animalProgress(h, mia);
        QCOMPARE(farm.size(), 1);
        QCOMPARE(farm.first().entryId, QStringLiteral("7"));
        QCOMPARE(farm.first().name, QStringLiteral("Goose"));
        QCOMPARE(farm.first().mixedUpWith, QStringLiteral("Duck"));
        QCOMPARE(farm.first().shown, 2);

        // Two rows for the fruit set, entries 3 and 1. Entry 3 leads because it was missed once,
        // and it keeps picture 2 beside its entry id. Entry 1 was never missed, so it has no
        // mix-up.
        const QList<history::AnimalProgress> fruit = history::animalProgress(h, mia, Fruit);
        QCOMPARE(fruit.size(), 2);
        QCOMPARE(fruit.first().entryId, QStringLiteral("3")); // missed first
        QCOMPARE(fruit.first().picture, 2);
        QCOMPARE(fruit.first().mixedUpWith, QStringLiteral("Apple"));
        QCOMPARE(fruit.last().entryId, QStringLiteral("1"));
        QVERIFY(fruit.last().mixedUpWith.isEmpty());
        // A set id with no answers gives an empty list, not an error.
        QVERIFY(history::animalProgress(h, mia, QStringLiteral("another-set")).isEmpty());

        // Only the fruit game was finished.
        QVERIFY(history::finishedGames(h, mia).isEmpty());
        QCOMPARE(history::finishedGames(h, mia, Fruit).size(), 1);

        // Each export has its own set's answers, the picture column naming the entry.
        const QString farmCsv = csv(h, mia, QString::fromLatin1(sets::BuiltInId));
        // Three line ends: the header plus the two farm answers. The export ends each row with
        // CRLF.
        QCOMPARE(farmCsv.count(QStringLiteral("\r\n")), 3);
        QVERIFY(farmCsv.contains(QStringLiteral(",English,2,7,Goose,Duck,drop,no,")));
        QVERIFY(!farmCsv.contains(QStringLiteral("Pear")));
        const QString fruitCsv = csv(h, mia, Fruit);
        // Four line ends: the header plus the three fruit answers.
        QCOMPARE(fruitCsv.count(QStringLiteral("\r\n")), 4);
        // The picture column holds the entry id, 3, not picture number 2.
        QVERIFY(fruitCsv.contains(QStringLiteral(",English,2,3,Pear,Apple,drop,no,")));
        QVERIFY(!fruitCsv.contains(QStringLiteral("Goose")));
        // The set on every row, in a last column: the others keep their places.
        QVERIFY(farmCsv.startsWith(QStringLiteral("player,time,language,cards,picture,\"right name\",\"name chosen\",how,right,"
                                                  "try,\"ms since shown\",game,set\r\n")));
        // Given the built-in id, the farm rows carry the set's name, quoted because it contains a
        // space (as the header's "right name" is).
        QCOMPARE(farmCsv.count(QStringLiteral(",\"Farm animals\"\r\n")), 2);
        // With no name given, the fruit rows carry the bare id, unquoted.
        QCOMPARE(fruitCsv.count(QStringLiteral(",fruit-bowl\r\n")), 3);
        // A given set name replaces the id, and it is quoted because it contains a comma.
        QCOMPARE(csv(h, mia, Fruit, QStringLiteral("Fruit, the bowl")).count(QStringLiteral(",\"Fruit, the bowl\"\r\n")), 3);

        // The farm animals' rows carry no set, as before there were sets.
        QCOMPARE(column(h.database(), QStringLiteral("SELECT count(*) FROM answers WHERE set_id IS NULL AND entry_id IS NULL"))
                     .value(0).toInt(), 2);
        // Only the fruit game stored a set id; the farm game's is null.
        QCOMPARE(column(h.database(), QStringLiteral("SELECT DISTINCT set_id FROM games WHERE set_id IS NOT NULL")),
                 QVariantList{Fruit});
    }

    // A history kept before picture sets: its rows are the farm animals',
    // its figures unchanged, and the next answers add up with them.
    void aHistoryFromBeforeSetsIsTheFarmAnimals()
    {
        // The file is written by a first History, which closes at the end of the inner scope, then
        // reopened at this path by a second History so that the reopening migrates it.
        const QString path = m_dir.filePath(QStringLiteral("older.sqlite"));
        QList<history::AnimalProgress> before;
        {
            History h(path);
            QCOMPARE(h.open().outcome, history::Opened::Ready);
            const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
            playBoth(h, mia);
            // Back to version 4: the columns and totals of sets taken out, by picture as then.
            QSqlQuery query(h.database());
            // Rewrites the file into the older layout. The set rows go first, because once the set
            // columns are dropped they could no longer be told from farm rows. Then the set
            // columns and per-set totals are removed, totals and mix-ups are rebuilt keyed by
            // picture from the remaining answers, the older trigger is restored and user_version
            // is set to 4. Each failing statement is reported with its own SQL.
            for (const char *sql : {
                     "DELETE FROM answers WHERE set_id IS NOT NULL", "DELETE FROM games WHERE set_id IS NOT NULL",
                     "DROP TRIGGER answers_add_up", "DROP TABLE animal_totals", "DROP TABLE mixups",
                     "ALTER TABLE answers DROP COLUMN set_id", "ALTER TABLE answers DROP COLUMN entry_id",
                     "ALTER TABLE games DROP COLUMN set_id",
                     "CREATE TABLE animal_totals (player_id INTEGER NOT NULL, picture INTEGER NOT NULL,"
                     " shown INTEGER NOT NULL, right_first INTEGER NOT NULL, last_seen INTEGER NOT NULL,"
                     " last_name TEXT NOT NULL, PRIMARY KEY (player_id, picture)) WITHOUT ROWID",
                     "CREATE TABLE mixups (player_id INTEGER NOT NULL, picture INTEGER NOT NULL,"
                     " chosen_name TEXT NOT NULL, times INTEGER NOT NULL,"
                     " PRIMARY KEY (player_id, picture, chosen_name)) WITHOUT ROWID",
                     "INSERT INTO animal_totals SELECT player_id, picture, sum(attempt = 1),"
                     " sum(attempt = 1 AND correct), max(answered), right_name FROM answers GROUP BY player_id, picture",
                     "INSERT INTO mixups SELECT player_id, picture, chosen_name, count(*) FROM answers"
                     " WHERE correct = 0 AND way <> 'skip' GROUP BY player_id, picture, chosen_name",
                     "CREATE TRIGGER answers_add_up AFTER INSERT ON answers BEGIN"
                     " INSERT INTO animal_totals (player_id, picture, shown, right_first, last_seen, last_name)"
                     "  VALUES (NEW.player_id, NEW.picture, NEW.attempt = 1, NEW.attempt = 1 AND NEW.correct,"
                     "  NEW.answered, NEW.right_name)"
                     "  ON CONFLICT (player_id, picture) DO UPDATE SET"
                     "  shown = shown + excluded.shown, right_first = right_first + excluded.right_first,"
                     "  last_seen = max(last_seen, excluded.last_seen);"
                     " INSERT INTO mixups (player_id, picture, chosen_name, times)"
                     "  SELECT NEW.player_id, NEW.picture, NEW.chosen_name, 1 WHERE NEW.correct = 0 AND NEW.way <> 'skip'"
                     "  ON CONFLICT (player_id, picture, chosen_name) DO UPDATE SET times = times + 1;"
                     " END",
                     "PRAGMA user_version = 4"})
                QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text() + ": " + sql));
        }
        // Opening the older file must upgrade it: it must report Ready and leave user_version at
        // 5.
        History h(path);
        const history::OpenResult opened = h.open();
        QVERIFY2(opened.outcome == history::Opened::Ready, qPrintable(opened.reason));
        QCOMPARE(column(h.database(), QStringLiteral("PRAGMA user_version")).value(0).toInt(), 5);
        // The first player is the only one, Mia, added before the downgrade.
        const qint64 mia = h.players().first().id;
        QList<history::AnimalProgress> rows = history::animalProgress(h, mia);
        // The migrated figures match those from before: one row for entry 7, shown 2, mixed up
        // with Duck. Only the two farm answers remain, because the fruit rows were deleted in the
        // downgrade.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().entryId, QStringLiteral("7"));
        QCOMPARE(rows.first().shown, 2);
        QCOMPARE(rows.first().mixedUpWith, QStringLiteral("Duck"));
        QCOMPARE(column(h.database(), QStringLiteral("SELECT count(*) FROM answers")).value(0).toInt(), 2);

        // A new answer to the goose adds to the same row.
        QVERIFY(h.addAnswer(mia, std::nullopt,
                            answer(QString::fromLatin1(sets::BuiltInId), QStringLiteral("7"), 7, QStringLiteral("Goose"),
                                   QStringLiteral("Swan"), 400)));
        rows = history::animalProgress(h, mia);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().shown, 3);
        QCOMPARE(rows.first().missed(), 2);
        // The built-in export includes the new answer, with its entry in the picture column.
        QVERIFY(csv(h, mia, QString::fromLatin1(sets::BuiltInId)).contains(QStringLiteral(",7,Goose,Swan,")));
    }

    // The class server keeps the set and entry of a set's answers, and the
    // farm animals as no set, as before; each picture one row of the pupil's summary.
    void theClassServerLearnsEachAnswersSetAndEntry()
    {
        // A PostgreSQL server for the test, set up by the macro, with a "machine" login that the
        // sender connects as.
        PgServer server;
        STRAWMILL_SET_UP_PG_SERVER(server);
        QVERIFY(server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine")));
        const QString path = m_dir.filePath(QStringLiteral("class.sqlite"));
        {
            // The history is written and closed before the sender reads the same file at
            // o.historyPath.
            History h(path);
            QCOMPARE(h.open().outcome, history::Opened::Ready);
            playBoth(h, *h.addPlayer(QStringLiteral("Mia"), 1));
        }
        // Short poll and retry times keep the wait for the upload brief.
        classroom::SenderOptions o;
        o.historyPath = path;
        o.className = QStringLiteral("1A");
        o.connectOptions = server.connectOptions(QStringLiteral("machine"));
        o.poll = 100ms;
        o.firstRetry = 200ms;
        o.longestRetry = 1s;
        {
            // The sender lives only in this scope, so it has stopped before the server's tables
            // are read.
            classroom::Sender sender(o);
            sender.start();
            // Polls until the sender reports UpToDate with no answers or games left to send. On
            // timeout, the sender's detail text is the failure message.
            QVERIFY2(eventually([&] {
                         const classroom::ClassState &s = sender.state();
                         return s.kind == classroom::ClassState::Kind::UpToDate && s.answers == 0 && s.games == 0;
                     }),
                     qPrintable(sender.state().detail));
        }
        // Ordered by answer time, 110 to 230. The farm answers arrive with null set and entry
        // (shown as "-") and keep picture 7. The fruit answers carry set, entry and picture.
        QCOMPARE(server.psql(QStringLiteral("SELECT coalesce(set_id, '-'), coalesce(entry_id, '-'), picture, chosen_name"
                                            " FROM strawmill.answers ORDER BY answered")),
                 QStringLiteral("-|-|7|Duck\n-|-|7|Goose\nfruit-bowl|3|2|Apple\nfruit-bowl|3|2|Pear\nfruit-bowl|1|1|Apple"));
        // The farm game is sent with no set id; the fruit game carries its set id.
        QCOMPARE(server.psql(QStringLiteral("SELECT coalesce(set_id, '-') FROM strawmill.games ORDER BY started")),
                 QStringLiteral("-\nfruit-bowl"));
        // One summary row per set and entry: the farm's prints a blank set key with entry 7. Fruit
        // entry 3 appears once, although it was answered twice.
        QCOMPARE(server.psql(QStringLiteral("SELECT set_key, entry_key FROM strawmill.pupil_entries ORDER BY 1, 2")),
                 QStringLiteral("|7\nfruit-bowl|1\nfruit-bowl|3"));
    }
};

// A GUI-less test main, so the tests run without a display.
QTEST_GUILESS_MAIN(SetHistoryTest)
#include "tst_sethistory.moc"
