// What the game tells the progress history, and when.
#include "support/fakes.h"
#include "support/history.h"

#include "game/answering.h"

#include <QSqlRecord>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

// Clicks the card first, then moves the pointer with the left button held to 10 units inside the
// top left corner of the current animal's picture and releases there, so the drop lands on the
// picture whatever its size.
void dropOnPicture(Rig &rig, int card)
{
    const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
    rig.form1.Label_Click(card);
    rig.form1.Form_MouseMove(game::LeftButton, picture.left + 10, picture.top + 10);
    rig.form1.Form_MouseUp();
}

// Clicks the card before double-clicking it, the same pair of events that a real double click
// gives.
void doubleClick(Rig &rig, int card)
{
    rig.form1.Label_Click(card);
    rig.form1.Label_DblClick(card);
}

// One row of a query, by column name.
QVariantMap row(const QSqlDatabase &db, const QString &sql)
{
    // The query runs once; if it fails or returns no rows, the map stays empty, and callers then
    // get null QVariants from value().
    QSqlQuery query(db);
    query.exec(sql);
    QVariantMap values;
    // Only the first row is read; any further rows are ignored.
    if (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            values.insert(record.fieldName(i), query.value(i));
    }
    return values;
}

} // namespace

// Plays games through the rig's form handlers, then checks the recorder's logs of answers,
// results, games and call order, or the SQLite file written by a real history keeper.
class RecordingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Runs once before the first test; m_home lasts as long as the test object, so the directory
    // given to isolateHome stays for every test.
    void initTestCase() { isolateHome(m_home); }

    // One row for each pairing of a right or wrong card with a drop or a double-click.
    void theAnswerIsHandedToTheWriterBeforeTheFeedback_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("right drop") << true << true;
        QTest::newRow("wrong drop") << false << true;
        QTest::newRow("right double-click") << true << false;
        QTest::newRow("wrong double-click") << false << false;
    }
    void theAnswerIsHandedToTheWriterBeforeTheFeedback()
    {
        // The program may end during the swell or the sad face: the answer
        // is with the writer's thread by then.
        QFETCH(bool, right);
        QFETCH(bool, byDrop);
        Rig rig;
        // Three animals, so one answer never finishes the game.
        rig.start({4, 9, 12});
        // Clearing the logs after start makes every index below count from the answer, with none
        // of the calls made while starting.
        rig.recorder.calls.clear();
        rig.recorder.pausesAt.clear();
        // The test takes card 1 as the right card and card 2 as a wrong one.
        const int card = right ? 1 : 2;
        // The caption is read before the answer is given, so it names the card that was chosen.
        const QString chosen = rig.form.Label(card).caption();
        byDrop ? dropOnPicture(rig, card) : doubleClick(rig, card);

        // indexOf from the answer's position finds the first store after it; the check then
        // requires that store to come straight after the answer.
        const qsizetype answer = rig.recorder.calls.indexOf(QStringLiteral("answer"));
        const qsizetype store = rig.recorder.calls.indexOf(QStringLiteral("store"), answer);
        QVERIFY(answer >= 0 && store == answer + 1);
        // pausesAt is read here as the number of pauses seen when each call was logged: 0 for both
        // the answer and its store means both came before any pause, while the next check proves
        // that the feedback did pause.
        QCOMPARE(rig.recorder.pausesAt.at(answer), 0);
        QCOMPARE(rig.recorder.pausesAt.at(store), 0);
        QVERIFY(!rig.pause.pauses.isEmpty());
        QCOMPARE(rig.recorder.answers.size(), 1);
        const ui::AnswerEvent &event = rig.recorder.answers.first();
        QCOMPARE(event.right, right);
        QCOMPARE(event.way, byDrop ? ui::AnswerWay::Drop : ui::AnswerWay::DoubleClick);
        QCOMPARE(event.chosenName, chosen);
    }

    // Card 2 is a wrong one, so one keyboard answer is logged and it is not right.
    void aKeyAnswerIsRecordedAsOneByKeyboard()
    {
        Rig rig;
        rig.start({4, 9, 12});
        rig.form1.Label_KeyAnswer(2);
        QCOMPARE(rig.recorder.answers.size(), 1);
        QCOMPARE(rig.recorder.answers.first().way, ui::AnswerWay::Keyboard);
        QVERIFY(!rig.recorder.answers.first().right);
        // Unlike a drop or a double-click, this store is logged with the full pause count, after
        // all of the feedback's pauses.
        QCOMPARE(rig.recorder.pausesAt.at(rig.recorder.calls.lastIndexOf(QStringLiteral("store"))),
                 rig.pause.pauses.size());
    }

    // how picks the way the game is left: 0 a new Start, 1 the Italian menu item, 2 the window
    // closing.
    void aGameEndsAbandonedWhenLeftUnfinished_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("a new Start") << 0;
        QTest::newRow("another language") << 1;
        QTest::newRow("the window closes") << 2;
    }
    void aGameEndsAbandonedWhenLeftUnfinished()
    {
        QFETCH(int, how);
        Rig rig;
        rig.start({4, 9, 12});
        dropOnPicture(rig, 2); // one wrong drop: 1 shot, 1 mistake
        // Each case leaves the game unfinished in a different way.
        switch (how) {
        case 0: rig.form1.menuChosen(MenuId::Start); break;
        case 1: rig.form1.menuChosen(MenuId::Italian); break;
        case 2: rig.form1.Form_Unload(); break;
        }
        // One wrong drop out of one shot scores (1 − 1) / 1 × 100 = 0, so the score is "0" with 0
        // hundredths, not an empty score.
        QCOMPARE(rig.recorder.results.size(), 1);
        const ui::GameResult &result = rig.recorder.results.first();
        QVERIFY(!result.finished);
        QCOMPARE(result.shots, 1);
        QCOMPARE(result.mistakes, 1);
        QCOMPARE(result.score, QStringLiteral("0"));
        QCOMPARE(result.scoreHundredths, std::optional<qint64>(0));
        // The abandoned game is written before the next one begins.
        const qsizetype end = rig.recorder.calls.indexOf(QStringLiteral("end"));
        // The store that follows the end proves the abandoned result is written, not just handed
        // over.
        QVERIFY(rig.recorder.calls.indexOf(QStringLiteral("store"), end) > end);
        // A new Start or a language change begins a second game, so two are logged; closing the
        // window begins none.
        QCOMPARE(rig.recorder.games.size(), how == 2 ? 1 : 2);
        // The second game carries the language just chosen.
        if (how == 1)
            QCOMPARE(rig.recorder.games.last().language, QStringLiteral("Italian"));
    }

    void nothingIsAbandonedWithoutARunningGame_data()
    {
        QTest::addColumn<bool>("finishFirst");
        QTest::newRow("before any game") << false;
        QTest::newRow("after a finished game") << true;
    }
    // With no running game, closing, changing language and releasing the mouse must add no result;
    // after a finished game its one result stays the only one.
    void nothingIsAbandonedWithoutARunningGame()
    {
        QFETCH(bool, finishFirst);
        Rig rig;
        if (finishFirst) {
            // Two animals, and two right double-clicks on card 1 finish the game.
            rig.start({4, 9});
            doubleClick(rig, 1);
            doubleClick(rig, 1);
            QCOMPARE(rig.recorder.results.size(), 1);
            QVERIFY(rig.recorder.results.first().finished);
            // These double-clicks add no shots, so the finished result has an empty score and no
            // hundredths.
            QCOMPARE(rig.recorder.results.first().score, QString()); // no shots, no score line
            QVERIFY(!rig.recorder.results.first().scoreHundredths);
        }
        rig.form1.Form_Unload();
        rig.form1.menuChosen(MenuId::Italian);
        rig.form1.Form_MouseUp(); // prints the report again after a finished game
        // The release after the finished game adds no second result.
        QCOMPARE(rig.recorder.results.size(), finishFirst ? 1 : 0);
    }

    // A Start with one animal is refused with one message, and the running game is not abandoned:
    // no result, and still only the first game.
    void aStartRefusedForTooFewAnimalsLeavesTheGameRunning()
    {
        Rig rig;
        rig.start({4, 9, 12});
        rig.start({4});
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QVERIFY(rig.recorder.results.isEmpty());
        QCOMPARE(rig.recorder.games.size(), 1);
    }

    // A real keeper writes to a file in a temporary directory; its clock is the manual one, so
    // every stored time is Epoch plus time.now at the moment of the call.
    void aWholeGameIsKeptRowByRow()
    {
        QTemporaryDir dir;
        ManualClock time;
        ScriptedDialogs keeperDialogs;
        history::Keeper keeper(dir.filePath(QStringLiteral("history.sqlite")), keeperDialogs, time.clock());
        Rig rig(QStringLiteral("StrawmillExtra.txt"), &keeper);
        const game::Game &g = rig.game();

        // The game starts at 1000, the start time checked in the games row.
        time.now = 1000;
        rig.start({4, 9}); // 9 first, then 4, as the draws of 0 place them
        QCOMPARE(g.CurrentAnimal, 9);
        const QString wrong = rig.form.Label(2).caption();
        // The wrong drop at 1800 is shown for 1800 − 1000 = 800 ms, attempt 1.
        time.now = 1800;
        dropOnPicture(rig, 2);
        // The right double-click at 5000 is attempt 2 on the same horse and gets 5000 − 1000 =
        // 4000 ms, counted from when the picture appeared, not from the wrong drop.
        time.now = 5000;
        doubleClick(rig, 1);
        QCOMPARE(g.CurrentAnimal, 4);
        // Double-clicking the picture at 6000 skips the egg: way "skip", an empty chosen name, and
        // 6000 − 5000 = 1000 ms.
        time.now = 6000;
        rig.form1.Image1_DblClick(4);
        // The right drop at 6500 is a first attempt, 500 ms after the skip, and it empties the
        // list.
        time.now = 6500;
        dropOnPicture(rig, 1);
        QVERIFY(g.AnimalList.isEmpty());
        // The writer runs on its own thread; waiting for it makes every row land in the file
        // before the file is read.
        QVERIFY(keeper.waitForWriter());
        QVERIFY(keeperDialogs.messages.isEmpty());

        // Look opens the file through a connection of its own, apart from the keeper's.
        const Look look(keeper.path());
        const QSqlDatabase db = look.db();
        const qint64 player = keeper.current()->id;
        QCOMPARE(keeper.current()->name, QStringLiteral("Player 1"));
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "SELECT player_id, answered, language, card_count, picture, right_name, chosen_name, way, correct,"
            " attempt, ms_shown FROM answers ORDER BY id")));
        const QString horse = g.AnimalNames[9];
        const QString egg = g.AnimalNames[4];
        // Values are compared as strings, so integers from the query match the int and string
        // literals alike.
        const QList<QVariantList> expected = {
            {player, ManualClock::Epoch + 1800, "English", 2, 9, horse, wrong, "drop", 0, 1, 800},
            {player, ManualClock::Epoch + 5000, "English", 2, 9, horse, horse, "double-click", 1, 2, 4000},
            {player, ManualClock::Epoch + 6000, "English", 2, 4, egg, "", "skip", 0, 1, 1000},
            {player, ManualClock::Epoch + 6500, "English", 2, 4, egg, egg, "drop", 1, 1, 500},
        };
        for (const QVariantList &want : expected) {
            QVERIFY(query.next());
            for (int i = 0; i < want.size(); ++i)
                QCOMPARE(query.value(i).toString(), want.at(i).toString());
        }
        // Exactly four answer rows, no more.
        QVERIFY(!query.next());

        // row() takes the first games row; this game is the only one.
        const QVariantMap game = row(db, QStringLiteral("SELECT * FROM games"));
        QCOMPARE(game.value("player_id").toLongLong(), player);
        QCOMPARE(game.value("started").toLongLong(), ManualClock::Epoch + 1000);
        QCOMPARE(game.value("ended").toLongLong(), ManualClock::Epoch + 6500);
        QCOMPARE(game.value("language").toString(), QStringLiteral("English"));
        QCOMPARE(game.value("card_count").toInt(), 2);
        QCOMPARE(game.value("shots").toInt(), 2);
        QCOMPARE(game.value("mistakes").toInt(), 1);
        // Only the two drops count as shots, one of them wrong: (2 − 1) / 2 × 100 = 50, which is
        // 5000 hundredths; ended is the last answer's time, 6500.
        QCOMPARE(game.value("score").toString(), QStringLiteral("50"));
        QCOMPARE(game.value("score_hundredths").toInt(), 5000);
        QCOMPARE(game.value("finished").toInt(), 1);
        // All four answers are linked to this game's id.
        QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM answers WHERE game_id = %1")
                                .arg(game.value("id").toLongLong())).value(0).toInt(), 4);
    }

    // The language a parent reads in the exported rows: the Extra list is
    // "Extra", not the caption of the menu item that loads it.
    void eachLanguageIsStoredByItsName_data()
    {
        QTest::addColumn<MenuId>("item");
        QTest::addColumn<QString>("stored");
        QTest::newRow("English") << MenuId::English << "English";
        QTest::newRow("Italian") << MenuId::Italian << "Italian";
        QTest::newRow("River Plate Spanish") << MenuId::RiverPlatan << "River Plate Spanish";
        QTest::newRow("Extra") << MenuId::LoadExtra << "Extra";
    }
    void eachLanguageIsStoredByItsName()
    {
        QFETCH(MenuId, item);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        ScriptedDialogs keeperDialogs;
        history::Keeper keeper(dir.filePath(QStringLiteral("history.sqlite")), keeperDialogs);
        Rig rig(dir.filePath(QStringLiteral("StrawmillExtra.txt")), &keeper);
        rig.form1.menuChosen(MenuId::SaveExtra); // an Extra list to load
        rig.form1.menuChosen(item);
        QVERIFY(rig.form.menus[item].checked);
        rig.start({4, 9});
        doubleClick(rig, 2);
        rig.form1.Form_Unload();
        QVERIFY(keeper.waitForWriter());
        QVERIFY(rig.dialogs.messages.isEmpty() && keeperDialogs.messages.isEmpty());

        const Look look(keeper.path());
        const QSqlDatabase db = look.db();
        QCOMPARE(column(db, QStringLiteral("SELECT language FROM games")), QVariantList{stored});
        QCOMPARE(column(db, QStringLiteral("SELECT language FROM answers")), QVariantList{stored});
    }

    // Another program holds the file locked: the answers wait in memory, no
    // message is shown, and closing gives them one last try.
    void answersWaitingForALockGetALastTryAtTheEnd()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        ScriptedDialogs keeperDialogs;
        auto keeper = std::make_unique<history::Keeper>(path, keeperDialogs);
        keeper->open();
        QVERIFY(keeper->waitForWriter());
        auto holder = std::make_unique<Look>(path);
        QSqlQuery lock(holder->db());
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        {
            Rig rig(QStringLiteral("StrawmillExtra.txt"), keeper.get());
            rig.start({4, 9});
            doubleClick(rig, 2);
            doubleClick(rig, 1);
            rig.form1.Form_Unload();
        }
        QVERIFY(keeper->waitForWriter()); // tried once, and refused
        QCOMPARE(Look(path).column(QStringLiteral("SELECT count(*) FROM answers")).value(0).toInt(), 0);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        lock.finish();
        holder.reset();
        keeper.reset();
        const Look look(path);
        QCOMPARE(look.column(QStringLiteral("SELECT count(*) FROM answers")).value(0).toInt(), 2);
        QCOMPARE(look.column(QStringLiteral("SELECT finished FROM games")), QVariantList{0});
        QVERIFY(keeperDialogs.messages.isEmpty());
    }

    void aFailedWriteShowsOneMessageAndTheGameGoesOn()
    {
        QTemporaryDir dir;
        ScriptedDialogs keeperDialogs;
        const QString file = dir.filePath(QStringLiteral("history.sqlite"));
        history::Keeper keeper(file, keeperDialogs);
        Rig rig(QStringLiteral("StrawmillExtra.txt"), &keeper);
        keeper.open();
        QVERIFY(keeper.waitForWriter());
        {
            // Another program takes the table away under the game's feet.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vandal"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP TABLE answers")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("vandal"));

        rig.start({4, 9});
        doubleClick(rig, 2);
        doubleClick(rig, 1);
        doubleClick(rig, 1);
        QVERIFY(keeper.waitForWriter());
        QCOMPARE(keeperDialogs.messages.size(), 1);
        QVERIFY(keeperDialogs.messages.first().text.contains(QStringLiteral("could not be saved")));
        QVERIFY(rig.game().AnimalList.isEmpty());
        QCOMPARE(rig.game().Mistakes, 1);
        QVERIFY(!rig.form.printed.lines().empty()); // the report is there
    }
};

QTEST_GUILESS_MAIN(RecordingTest)
#include "tst_recording.moc"
