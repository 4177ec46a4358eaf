// The history file: schema versions, damaged files, players, figures and export.
#include "support/fakes.h"
#include "support/forkedchild.h"
#include "support/history.h"

#include "history/csv.h"
#include "history/history.h"
#include "history/playername.h"
#include "history/progress.h"
#include "history/schema.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <csignal>

#include <unistd.h>

using namespace testing;
using history::History;

namespace {

// The first release's file, made by hand the way it wrote it.
void writeVersion1(const QString &path)
{
    // The connection gets a name of its own so that it cannot clash with any other connection the
    // test holds, and so that it can be removed by that name once the file is written.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery query(db);
    // The statements run in order: the three version-1 tables, their rows, and last the
    // user_version mark. A failing statement stops the test with SQLite's reason. The score texts
    // are what the upgrade has to turn into hundredths: '66.67' becomes 6667, '.62' becomes 62,
    // and the game with a NULL score keeps no figure.
    for (const char *sql : {
             "CREATE TABLE players (id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,"
             " created INTEGER NOT NULL)",
             "CREATE TABLE games (id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL REFERENCES players(id),"
             " started INTEGER NOT NULL, ended INTEGER, language TEXT NOT NULL, card_count INTEGER NOT NULL,"
             " shots INTEGER, mistakes INTEGER, score TEXT, finished INTEGER)",
             "CREATE TABLE answers (id INTEGER PRIMARY KEY, player_id INTEGER NOT NULL REFERENCES players(id),"
             " game_id INTEGER REFERENCES games(id), answered INTEGER NOT NULL, language TEXT NOT NULL,"
             " card_count INTEGER NOT NULL, picture INTEGER NOT NULL, right_name TEXT NOT NULL,"
             " chosen_name TEXT NOT NULL, way TEXT NOT NULL, correct INTEGER NOT NULL, attempt INTEGER NOT NULL,"
             " ms_shown INTEGER NOT NULL)",
             "INSERT INTO players VALUES (1, 'Mia', 'mia', 10)",
             "INSERT INTO games VALUES (1, 1, 100, 200, 'English', 2, 3, 1, '66.67', 1)",
             "INSERT INTO games VALUES (2, 1, 300, 400, 'English', 2, 160, 159, '.62', 1)",
             "INSERT INTO games VALUES (3, 1, 500, 600, 'English', 2, 0, 0, NULL, 1)",
             "INSERT INTO answers VALUES (1, 1, 1, 150, 'English', 2, 7, 'Goose', 'Duck', 'drop', 0, 1, 900)",
             "INSERT INTO answers VALUES (2, 1, 1, 160, 'English', 2, 7, 'Goose', 'Goose', 'drop', 1, 2, 900)",
             "INSERT INTO answers VALUES (3, 1, 1, 170, 'English', 2, 3, 'Duck', 'Duck', 'drop', 1, 1, 900)",
             "PRAGMA user_version = 1",
         })
        QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text()));
    // Qt's removeDatabase warns and cuts off any query or QSqlDatabase copy still using the
    // connection. So the query is finished and the handle closed and cleared first, and the
    // removal comes last.
    query.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
}

// Reads the schema version through the column helper and takes its first value. An empty result
// gives a default QVariant, and so 0.
int version(History &h)
{
    return column(h.database(), QStringLiteral("PRAGMA user_version")).value(0).toInt();
}

// Builds one stored answer with everything but the asked-for fields fixed: English, two cards,
// 1000 ms on show. A skip stores no chosen name and is never right. Any other way is right only
// when the chosen name equals the right one, so (7, Goose, Duck, 1, 150) is a wrong drop.
history::StoredAnswer answer(int picture, const QString &right, const QString &chosen, int attempt, qint64 at,
                             const QString &way = QStringLiteral("drop"))
{
    history::StoredAnswer a;
    a.answered = at;
    a.language = QStringLiteral("English");
    a.cardCount = 2;
    a.picture = picture;
    a.rightName = right;
    a.chosenName = way == QLatin1String("skip") ? QString() : chosen;
    a.way = way;
    a.correct = way != QLatin1String("skip") && chosen == right;
    a.attempt = attempt;
    a.msShown = 1000;
    return a;
}

// Two children's games as a history of a few hundred KB, the first half
// of the rows already taken by the class server.
void writeGames(const QString &path, int games)
{
    // A fresh history with two players. The games are written inside a single transaction, so the
    // 3000 answers of 150 games go to disk in one commit.
    History h(path);
    QCOMPARE(h.open().outcome, history::Opened::Ready);
    const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
    const qint64 leo = *h.addPlayer(QStringLiteral("Leo"), 1);
    const QStringList animals = {"Bull", "Cow", "Duck", "Goose", "Horse", "Pig", "Sheep", "Goat"};
    QVERIFY(h.database().transaction());
    for (int g = 0; g < games; ++g) {
        // g % 3 is zero for games 0, 3, 6 and so on, so the second player gets one game in three:
        // 50 of 150, and the first player 100.
        const qint64 player = g % 3 ? mia : leo;
        // Each game starts 100000 after the one before. Its answers come 1000 apart and it ends
        // 20000 after its start, so no two games' times overlap.
        const qint64 at = 1000000 + g * 100000;
        const auto game = h.startGame(player, at, QStringLiteral("English"), 3);
        for (int i = 0; i < 20; ++i) {
            // The right name walks the eight animals. The wrong one is the next animal round the
            // list: for g = 0 and i = 0, Bull is shown and Cow chosen.
            const QString right = animals.at((g + i) % animals.size());
            // Only i = 0, 4, 8, 12 and 16 give a wrong name, which is five per game and matches
            // the five mistakes stored at the end.
            const QString chosen = i % 4 ? right : animals.at((g + i + 1) % animals.size());
            // The picture number runs 1 to 8 with the same rotation as the names, and every answer
            // is a first attempt.
            QVERIFY(h.addAnswer(player, game, answer(1 + (g + i) % 8, right, chosen, 1, at + i * 1000)));
        }
        history::StoredGameEnd end;
        end.ended = at + 20000;
        end.shots = 20;
        end.mistakes = 5;
        end.score = QStringLiteral("75");
        // The score goes in both as text and as hundredths, 75 and 7500, the two forms the
        // version-1 upgrade derives one from the other.
        end.scoreHundredths = 7500;
        end.finished = true;
        QVERIFY(h.endGame(*game, end));
    }
    // Nothing written in the loop is on disk until this commit succeeds.
    QVERIFY(h.database().commit());
    QSqlQuery query(h.database());
    // Marks the first half of the answers as already sent. With 3000 rows, max(id) / 2 is 1500 in
    // SQLite's integer division, so ids 1 to 1500 get 5001 to 6500 and the rest keep the mark they
    // were written with. This gives the salvage checks both kinds of row to carry over.
    QVERIFY(query.exec(QStringLiteral("UPDATE answers SET sent = 5000 + id WHERE id <= (SELECT max(id) / 2 FROM answers)")));
    // The same for games: of 150, ids 1 to 75 are marked as sent.
    QVERIFY(query.exec(QStringLiteral("UPDATE games SET sent = 5000 + id WHERE id <= (SELECT max(id) / 2 FROM games)")));
}

// 40 bytes turned over in the middle of the file, as a failing disk or a
// stray write does.
QByteArray damageTheMiddle(const QString &path)
{
    // A file that cannot be opened for reading and writing gives an empty array, which each caller
    // checks with isEmpty.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = file.readAll();
    // Inverts every bit of the 40 bytes starting at the middle. In a 300000-byte file that is
    // bytes 150000 to 150039.
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i)
        bytes[i] = char(~bytes[i]);
    // The whole file is written back from its start at the same length, so only those 40 bytes
    // change. The damaged bytes are returned so that the copy set aside can be compared byte for
    // byte.
    file.seek(0);
    file.write(bytes);
    return bytes;
}

// Every row of the table by UUID: its `sent` mark, as far as it can be read.
QHash<QString, QVariant> sentByUuid(const QString &path, const QString &table)
{
    QHash<QString, QVariant> rows;
    // Look opens the file apart from the History under test.
    const Look look(path);
    QSqlQuery query(look.db());
    // NOT INDEXED makes SQLite scan the table itself rather than an index. A failing query makes
    // next() false, so the hash comes back empty. Rows sharing a UUID keep the last one read.
    query.exec(QStringLiteral("SELECT uuid, sent FROM %1 NOT INDEXED").arg(table));
    while (query.next())
        rows.insert(query.value(0).toString(), query.value(1));
    return rows;
}

// Every row of the damaged table that a search by its id finds with a
// UUID that is one, by UUID with its `sent` mark: exactly what a salvage
// can read, wherever the damage is. Read only, as the salvage reads.
QHash<QString, QVariant> readableById(const QString &path, const QString &table, qint64 largestId)
{
    QHash<QString, QVariant> rows;
    // A fresh UUID in the connection name lets the function be called any number of times without
    // reusing a connection that is still registered.
    const QString name = QStringLiteral("by-id-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opened read-only, so that the probe itself cannot repair or change the damaged file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT uuid, sent FROM %1 WHERE id = :id").arg(table));
            // Each id is looked up on its own. A lookup that fails or lands on damage loses only
            // that id, not the ones after it, as a scan would. Example: with largestId 3000 there
            // are 3000 separate searches.
            for (qint64 id = 1; id <= largestId; ++id) {
                query.bindValue(QStringLiteral(":id"), id);
                // A UUID text garbled by the damage parses as a null QUuid and is left out, just
                // as a row whose search fails is.
                if (query.exec() && query.next() && !QUuid::fromString(query.value(0).toString()).isNull())
                    rows.insert(query.value(0).toString(), query.value(1));
                // finish() releases the statement before it is bound and run again.
                query.finish();
            }
        }
        // Closing inside the block, and letting db go out of scope, leaves nothing using the
        // connection when it is removed below.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The offsets worked out in overwritePage and lastIdOutOfOrder are right only for a file with
// pages of this size.
constexpr qint64 PageSize = 4096;

// The table's leaf pages in the order of their ids (sqlite3's dbstat).
QList<qint64> leafPages(const QString &path, const QString &table)
{
    QList<qint64> pages;
    const Look look(path);
    QSqlQuery query(look.db());
    // dbstat is a virtual table that SQLite only has when built with it. Without it the query
    // fails and the list is empty, which the caller's check for more than 20 pages reports.
    // Sorting by path follows the tree from left to right, which for a table's leaves is the order
    // of their ids.
    query.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' ORDER BY path").arg(table));
    while (query.next())
        pages.append(query.value(0).toLongLong());
    return pages;
}

// Garbage over a page past its first eight bytes: its cells cannot be found.
bool overwritePage(QFile &file, qint64 page)
{
    // Pages are numbered from 1. For page 5 the write starts at 4 * 4096 + 8 = 16392 and fills
    // 4088 bytes with 0xff. The 8-byte leaf header is kept, so the page still looks like a leaf
    // with its cell count, but its cell pointers point nowhere usable.
    return file.seek((page - 1) * PageSize + 8) && file.write(QByteArray(PageSize - 8, '\xff')) == PageSize - 8;
}

// Gives the last row of a table's leaf page the id of its first, as a
// damaged cell does: the page's ids go back at its end. False unless both
// ids take two bytes, so that nothing else on the page moves.
bool lastIdOutOfOrder(QFile &file, qint64 page)
{
    // The whole page is read first, so every later offset is counted within the bytes read, while
    // the write goes to the same offset in the file.
    const qint64 start = (page - 1) * PageSize;
    if (!file.seek(start))
        return false;
    const QByteArray bytes = file.read(PageSize);
    // A short read, or a first byte other than the one SQLite's file format gives a table leaf
    // page, means this is not a page to alter.
    if (bytes.size() != PageSize || uchar(bytes.at(0)) != 0x0D)
        return false;
    const auto u8 = [&bytes](qint64 at) { return int(uchar(bytes.at(at))); };
    // The cell count is the big-endian two bytes at offsets 3 and 4 of the leaf header. With fewer
    // than three cells, the first and last cells would be next to each other or the same.
    const int cells = u8(3) << 8 | u8(4);
    if (cells < 3)
        return false;
    // The cell pointer array starts right after the 8-byte leaf header, with one big-endian
    // two-byte offset per cell.
    const auto cellAt = [&](int cell) { return u8(8 + 2 * cell) << 8 | u8(9 + 2 * cell); };
    // A cell: its payload's size, then its id, each a varint.
    const auto idOffset = [&](int cell) {
        int at = cellAt(cell);
        // In a varint every byte but the last has its top bit set, so this skips the payload-size
        // varint. The byte after its last one is where the id begins.
        while (u8(at) & 0x80)
            ++at;
        return at + 1;
    };
    const int first = idOffset(0);
    const int last = idOffset(cells - 1);
    // Both ids must be varints of exactly two bytes: top bit set on the first byte, clear on the
    // second. Ids from 128 to 16383 are like this. Example: the first id 200 is copied over the
    // last id 260, so the last cell claims 200 and no byte on the page moves.
    if (!(u8(first) & 0x80) || (u8(first + 1) & 0x80) || !(u8(last) & 0x80) || (u8(last + 1) & 0x80))
        return false;
    // Only the two id bytes are written, taken from the copy read before.
    return file.seek(start + last) && file.write(bytes.mid(first, 2)) == 2;
}

// The answer the salvage ends with, from a child process given a minute:
// a salvage that never ends is stopped by the alarm.
struct Salvage {
    // The defaults mean nothing was heard from the child: ended stays false unless the helper sets
    // it, and -1 stays until a well-formed report is read.
    bool ended = false;
    int outcome = -1;
    qint64 keptAnswers = -1;
};

Salvage salvageInChild(const QString &path)
{
    Salvage seen;
    // The lambda is what reportFromChild runs. It hands back the open outcome as a number and the
    // count of answers kept, separated by one blank.
    const QByteArray report = reportFromChild(
        [&] {
            ::alarm(60);
            History h(path);
            const history::OpenResult result = h.open();
            return QByteArray::number(int(result.outcome)) + ' ' + QByteArray::number(result.keptAnswers);
        },
        &seen.ended);
    // Anything other than exactly two fields, such as an empty report from a child that was
    // stopped, leaves the -1 values, and the caller's comparisons then fail.
    const QList<QByteArray> fields = report.split(' ');
    if (fields.size() == 2) {
        seen.outcome = fields.at(0).toInt();
        seen.keptAnswers = fields.at(1).toLongLong();
    }
    return seen;
}

} // namespace

// The temporary folder lives as long as the test object. Every slot therefore runs with the home
// that initTestCase hands to isolateHome.
class HistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { isolateHome(m_home); }

    void aMissingFolderAndAnEmptyFileGetTheWholeSchema_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no folder yet") << false;
        QTest::newRow("an empty file") << true;
    }
    // The nested folders do not exist in the first row. In the second row a zero-byte file stands
    // where the history goes, and it must be taken as a new file to fill, not as damage.
    void aMissingFolderAndAnEmptyFileGetTheWholeSchema()
    {
        QFETCH(bool, emptyFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deep/er/history.sqlite"));
        if (emptyFile) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        History h(path);
        QCOMPARE(h.open().outcome, history::Opened::Ready);
        QCOMPARE(version(h), history::SchemaVersion);
        // The history is expected to be in WAL mode from the start.
        QCOMPARE(column(h.database(), QStringLiteral("PRAGMA journal_mode")).value(0).toString(), QStringLiteral("wal"));
        QVERIFY(h.addPlayer(QStringLiteral("Mia"), 1).has_value());
        // No file set aside in either row: an empty file is not treated as damage.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.broken*")}, QDir::AllEntries).size(), 0);
    }

    void version1IsBroughtUpToDateKeepingItsRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        writeVersion1(path);
        History h(path);
        // Opening a version-1 file runs the upgrade steps up to the current SchemaVersion.
        QCOMPARE(h.open().outcome, history::Opened::Ready);
        QCOMPARE(version(h), history::SchemaVersion);
        const QVariantList scores = column(h.database(), QStringLiteral("SELECT score_hundredths FROM games ORDER BY id"));
        QCOMPARE(scores.size(), 3);
        QCOMPARE(scores[0].toInt(), 6667);
        QCOMPARE(scores[1].toInt(), 62);
        QVERIFY(scores[2].isNull()); // no score line, no point on the chart
        QCOMPARE(h.players().size(), 1);
        // The totals start from the rows already there, and go on from them.
        history::StoredAnswer again;
        again.answered = 700;
        again.picture = 7;
        again.rightName = QStringLiteral("Goose");
        again.chosenName = QStringLiteral("Duck");
        again.way = QStringLiteral("drop");
        // The added answer puts one more showing and one more mix-up with Duck on picture 7, on
        // top of the one of each the version-1 rows already give. Hence 2 and 2, with 700 as the
        // latest time.
        QVERIFY(h.addAnswer(1, 1, again));
        const QList<history::AnimalProgress> rows = history::animalProgress(h, 1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].picture, 7);
        QCOMPARE(rows[0].shown, 2);
        QCOMPARE(rows[0].rightFirst, 0);
        QCOMPARE(rows[0].mixedUpWith, QStringLiteral("Duck"));
        QCOMPARE(rows[0].mixedUpCount, 2);
        QCOMPARE(rows[0].lastSeen, 700);
        // Picture 3 keeps its single version-1 showing, named right at the first try.
        QCOMPARE(rows[1].shown, 1);
        QCOMPARE(rows[1].rightFirst, 1);
        // Only game 1 has answers to work its figure out from.
        QCOMPARE(history::finishedGames(h, 1).size(), 1);
        QCOMPARE(history::finishedGames(h, 1).at(0).animals, 2);
        // The upgrade also adds the index named answers_by_player.
        QVERIFY(!column(h.database(), QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'answers_by_player'"))
                     .isEmpty());
    }

    void aReadableFileThatCannotBeBroughtUpToDateIsLeftAlone_data()
    {
        QTest::addColumn<QString>("sql");
        // The two rows fail in different ways: a version number beyond what the code knows, and a
        // table already there with the name an upgrade step wants to create.
        QTest::newRow("from a newer version") << "PRAGMA user_version = 99";
        QTest::newRow("a step that cannot run") << "CREATE TABLE animal_totals (x)";
    }
    void aReadableFileThatCannotBeBroughtUpToDateIsLeftAlone()
    {
        QFETCH(QString, sql);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        writeVersion1(path);
        {
            // The file is edited through a connection of its own, which is closed and removed
            // before the Keeper opens the file.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(sql));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
        ScriptedDialogs dialogs;
        history::Keeper keeper(path, dialogs);
        keeper.open();
        // The Keeper works through a writer. waitForWriter is what makes isOpen and the messages
        // final here.
        QVERIFY(keeper.waitForWriter());
        QVERIFY(!keeper.isOpen());
        // A file that reads but cannot be brought up to date gets exactly one message and is
        // neither moved nor rebuilt.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.broken*")}, QDir::AllEntries).size(), 0);
        // The file as it was: Mia is still there.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QCOMPARE(column(db, QStringLiteral("SELECT name FROM players")).value(0).toString(), QStringLiteral("Mia"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
    }

    void anUnreadableFileIsMovedAsideAndANewOneBegun_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("earlier"); // files set aside before on the same day
        QTest::newRow("a text file") << QByteArray("Mia 12 goose duck\n") << false << 0;
        // A 4096-byte file that starts with SQLite's header text but has 0xff for everything after
        // it.
        QTest::newRow("a damaged header") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff') << false << 0;
        QTest::newRow("a folder in its place") << QByteArray() << true << 0;
        // Two files were already set aside today, so the new one must take the next free suffix,
        // -3.
        QTest::newRow("the third of the day") << QByteArray("Mia 12 goose duck\n") << false << 2;
    }
    void anUnreadableFileIsMovedAsideAndANewOneBegun()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        QFETCH(int, earlier);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // The set-aside name is the file name with .broken- and today's date in ISO form.
        const QString aside = QStringLiteral("history.sqlite.broken-") + QDate::currentDate().toString(Qt::ISODate);
        QStringList before;
        for (int n = 1; n <= earlier; ++n) {
            // The first file of a day has no suffix. Later ones carry -2, -3 and so on.
            before.append(n == 1 ? aside : aside + QStringLiteral("-%1").arg(n));
            QFile old(dir.filePath(before.last()));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        if (folder) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ScriptedDialogs dialogs;
        history::Keeper keeper(path, dialogs);
        // open() is called twice. The single message and single set-aside file checked below show
        // that the second call does not move anything aside again.
        keeper.open();
        keeper.open();
        QVERIFY(keeper.waitForWriter());
        QCOMPARE(dialogs.messages.size(), 1);

        // The first free name of the day: the date, then -2, -3 and so on.
        const QString kept = earlier == 0 ? aside : aside + QStringLiteral("-%1").arg(earlier + 1);
        // Sorted by name, the earlier files come first and the new one last, so the list must be
        // exactly those earlier names followed by the kept name.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.broken-*")}, QDir::AllEntries, QDir::Name),
                 QStringList(before) << kept);
        QVERIFY(dialogs.messages.first().text.contains(kept));
        if (folder) {
            QVERIFY(QFileInfo::exists(dir.filePath(kept) + QStringLiteral("/inside")));
        } else {
            QFile old(dir.filePath(kept));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), content);
        }
        QVERIFY(keeper.isOpen());
        // After moving the bad file aside, the Keeper starts a new file with a first player of its
        // own.
        QCOMPARE(keeper.current()->name, QStringLiteral("Player 1"));
    }

    // Damage inside a file whose header is fine: the check on opening finds
    // it, the file is set aside byte for byte, and the new history holds
    // every row that could still be read, with its UUID and its mark of
    // having reached the class server, so none goes twice and none is
    // forgotten; the one message says how many were kept.
    void aDamagedFileIsSetAsideAndWhatCanBeReadIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // 150 games of 20 answers each is 3000 answers. The file grows past 200 KiB, so the middle
        // of it lies in table pages rather than in the header.
        writeGames(path, 150);
        const QHash<QString, QVariant> answersBefore = sentByUuid(path, QStringLiteral("answers"));
        const QHash<QString, QVariant> gamesBefore = sentByUuid(path, QStringLiteral("games"));
        QCOMPARE(answersBefore.size(), 3000);
        QVERIFY2(QFileInfo(path).size() > 200 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
        const QByteArray damaged = damageTheMiddle(path);
        QVERIFY(!damaged.isEmpty());
        // quick_check has to see the damage; otherwise the Keeper would have nothing to find.
        QVERIFY(Look(path).column(QStringLiteral("PRAGMA quick_check")).value(0).toString() != QLatin1String("ok"));
        const QHash<QString, QVariant> readable = readableById(path, QStringLiteral("answers"), 3000);
        // More than 2000 of the 3000 answers must still be reachable by id, so the count check
        // below rests on a large salvage.
        QVERIFY2(readable.size() > 2000, qPrintable(QString::number(readable.size())));

        ScriptedDialogs dialogs;
        history::Keeper keeper(path, dialogs);
        keeper.open();
        QVERIFY(keeper.waitForWriter());
        QVERIFY(keeper.isOpen());
        QStringList kept = QDir(dir.path()).entryList({QStringLiteral("history.sqlite.broken-*")}, QDir::Files);
        // The WAL and shared-memory files that may sit beside the set-aside file are left out, so
        // that exactly one set-aside database file is counted.
        kept.removeIf([](const QString &name) { return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")); });
        QVERIFY2(kept.size() == 1, qPrintable(kept.join(QLatin1Char(' '))));
        QFile old(dir.filePath(kept.first()));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY2(old.readAll() == damaged, "the file set aside was changed");

        const QHash<QString, QVariant> answersAfter = sentByUuid(path, QStringLiteral("answers"));
        const QHash<QString, QVariant> gamesAfter = sentByUuid(path, QStringLiteral("games"));
        // Every answer a search by its id finds in the damaged file, and no other.
        QCOMPARE(answersAfter.size(), readable.size());
        // More than 100 of the 150 games must survive, each with its sent mark unchanged.
        QVERIFY(gamesAfter.size() > 100);
        for (auto it = answersAfter.cbegin(); it != answersAfter.cend(); ++it) {
            QVERIFY2(answersBefore.contains(it.key()), "an answer that was not there before");
            QVERIFY2(readable.contains(it.key()), "an answer kept that cannot be read");
            QCOMPARE(it.value(), answersBefore.value(it.key()));
        }
        for (auto it = gamesAfter.cbegin(); it != gamesAfter.cend(); ++it)
            QCOMPARE(it.value(), gamesBefore.value(it.key()));
        QCOMPARE(dialogs.messages.size(), 1);
        const QString text = dialogs.messages.first().text;
        // The message must carry the exact counts of the rows kept and the name of the file set
        // aside.
        QVERIFY2(text.contains(QStringLiteral("the %1 answers and %2 games that could still be read")
                                   .arg(answersAfter.size()).arg(gamesAfter.size())), qPrintable(text));
        QVERIFY(text.contains(kept.first()));

        const Look look(path);
        QCOMPARE(look.column(QStringLiteral("PRAGMA quick_check")).value(0).toString(), QStringLiteral("ok"));
        // The figures follow from the rows kept.
        QCOMPARE(look.column(QStringLiteral("SELECT sum(shown) FROM animal_totals")).value(0).toInt(),
                 look.column(QStringLiteral("SELECT count(*) FROM answers WHERE attempt = 1")).value(0).toInt());
        // Both players come through, in the order of their ids.
        QCOMPARE(look.column(QStringLiteral("SELECT name FROM players ORDER BY id")),
                 (QVariantList{QStringLiteral("Mia"), QStringLiteral("Leo")}));
        // Everything the class server could read of the old file is here:
        // the sender need not read it again.
        QCOMPARE(look.column(QStringLiteral("SELECT file FROM class_aside_sent")), QVariantList{kept.first()});
    }

    // Damage where the salvage must step over it: a page of answers that
    // cannot be read at the start, in the middle or at the end of the
    // table, and one whose last row has an id out of order (it goes back)
    // just before an unreadable page. The salvage ends, and keeps exactly
    // the answers that can be read, the first one past the damage too.
    void theSalvageKeepsEveryReadableAnswerAndEnds_data()
    {
        // The page to overwrite is chosen by its place among the answers table's leaf pages.
        QTest::addColumn<int>("unreadable"); // which leaf page: 0 the first, 1 the middle, 2 the last
        QTest::addColumn<bool>("outOfOrder"); // the page before it ends with an id that goes back
        QTest::newRow("the first page unreadable") << 0 << false;
        QTest::newRow("a page in the middle unreadable") << 1 << false;
        QTest::newRow("the last page unreadable") << 2 << false;
        QTest::newRow("an id out of order just before an unreadable page") << 1 << true;
    }
    void theSalvageKeepsEveryReadableAnswerAndEnds()
    {
        QFETCH(int, unreadable);
        QFETCH(bool, outOfOrder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        writeGames(path, 150);
        const QHash<QString, QVariant> answersBefore = sentByUuid(path, QStringLiteral("answers"));
        QCOMPARE(answersBefore.size(), 3000);
        const QList<qint64> pages = leafPages(path, QStringLiteral("answers"));
        QVERIFY2(pages.size() > 20, "no dbstat in this SQLite");
        // Picks the first leaf, the middle one, or the last one. With 40 leaf pages the indexes
        // would be 0, 20 and 39.
        const qsizetype index = unreadable == 0 ? 0 : unreadable == 1 ? pages.size() / 2 : pages.size() - 1;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Only the middle row uses the id out of order, so index - 1 is always a page that
            // exists.
            if (outOfOrder)
                QVERIFY(lastIdOutOfOrder(file, pages.at(index - 1)));
            QVERIFY(overwritePage(file, pages.at(index)));
        }
        const QHash<QString, QVariant> readable = readableById(path, QStringLiteral("answers"), 3000);
        // One page of answers, and with an id out of order its last row too.
        QVERIFY2(readable.size() < 3000 && readable.size() > 2900, qPrintable(QString::number(readable.size())));

        // The salvage runs in a child process, so one that never ends is stopped by its alarm and
        // cannot hang the run.
        const Salvage salvage = salvageInChild(path);
        QVERIFY2(salvage.ended, "the salvage did not end within a minute");
        QCOMPARE(salvage.outcome, int(history::Opened::MovedAside));
        // The count the salvage reports must equal what the id-by-id probe could read, no more and
        // no less.
        QCOMPARE(salvage.keptAnswers, qint64(readable.size()));
        const QHash<QString, QVariant> kept = sentByUuid(path, QStringLiteral("answers"));
        QCOMPARE(kept.size(), readable.size());
        // Every readable answer is kept with the sent mark it had before the damage.
        for (auto it = readable.cbegin(); it != readable.cend(); ++it) {
            QVERIFY2(kept.contains(it.key()), "a readable answer was not kept");
            QCOMPARE(kept.value(it.key()), answersBefore.value(it.key()));
        }
    }

    // An export that cannot read every row of a damaged file fails with
    // the reason and leaves no file behind.
    void anExportThatCannotReadEveryRowFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        writeGames(path, 150);
        // The same damage as in the salvage checks, this time met by the export, not by opening
        // the file.
        QVERIFY(!damageTheMiddle(path).isEmpty());
        const QString file = dir.filePath(QStringLiteral("mia.csv"));
        QString error;
        QVERIFY(!history::exportAnswers(path, QStringLiteral("Mia"), file, &error));
        QVERIFY2(error.contains(QStringLiteral("not every answer could be read")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(file));
        // No file with csv in its name is left in the folder, hidden ones included, so a partial
        // or temporary export file would fail this.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("csv")), QStringList());
    }

    // Another program holding the file locked is no damage: the file stays
    // where it is, and opens once the lock is gone.
    void aLockedFileIsNeverSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        // In the version-1 file's journal mode, an exclusive transaction keeps readers out too.
        writeVersion1(path); // not in WAL: the lock keeps readers out too
        auto holder = std::make_unique<Look>(path);
        QSqlQuery lock(holder->db());
        // The exclusive transaction stays open with an insert not yet committed, and the History
        // opened below meets it.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(lock.exec(QStringLiteral("INSERT INTO players VALUES (2, 'Leo', 'leo', 20)")));

        History h(path);
        const history::OpenResult result = h.open();
        // A lock gives Busy, not a damaged-file outcome, and the file is not opened.
        QCOMPARE(result.outcome, history::Opened::Busy);
        QVERIFY(!h.isOpen());

        ScriptedDialogs dialogs;
        history::Keeper keeper(path, dialogs);
        keeper.open();
        // After 1.5 seconds with the lock still held, the Keeper must still be waiting rather than
        // have given up and started a new file.
        QTest::qWait(1500);
        QVERIFY(!keeper.isOpen());
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        lock.finish();
        // Committing and then destroying the holder releases the lock. The Keeper then has 15
        // seconds to open the file.
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(keeper.isOpen(), 15000);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.broken*")}, QDir::AllEntries).size(), 0);
        // The player the lock holder committed is there: the Keeper opened the original file, not
        // a new one.
        QCOMPARE(keeper.players().size(), 2);
    }

    void aFolderThatCannotBeMadeLeavesTheGameWithoutHistory()
    {
        QTemporaryDir dir;
        // A plain file stands where the history's folder would have to be, so that folder cannot
        // be made.
        QFile blocker(dir.filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedDialogs keeperDialogs;
        history::Keeper keeper(dir.filePath(QStringLiteral("a-file/history.sqlite")), keeperDialogs);
        Rig rig(QStringLiteral("StrawmillExtra.txt"), &keeper);
        // The game is started and both animals are answered through Label_Click and Label_DblClick
        // on card 1. The empty AnimalList below shows the game ran to its end without a history.
        rig.start({4, 9});
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        QVERIFY(keeper.waitForWriter());
        // The missing history is reported once.
        QCOMPARE(keeperDialogs.messages.size(), 1);
        QVERIFY(rig.game().AnimalList.isEmpty());
    }

    void twoWindowsWritingAtOnceLoseNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        History main(path);
        main.open();
        const qint64 player = *main.addPlayer(QStringLiteral("Mia"), 1);
        // Each writer has its own History on the same file, as two windows would.
        constexpr int PerWriter = 400;
        // Failures are counted atomically from both threads. A writer that cannot open counts all
        // 400 of its answers as lost.
        QAtomicInt failures = 0;
        auto writer = [&](int base) {
            History h(path);
            if (h.open().outcome != history::Opened::Ready) {
                failures.fetchAndAddRelaxed(PerWriter);
                return;
            }
            // The bases 0 and 100000 keep the two writers' times apart and give each writer its
            // own game.
            const auto game = h.startGame(player, base, QStringLiteral("English"), 2);
            for (int i = 0; i < PerWriter; ++i) {
                if (!h.addAnswer(player, game, answer(1 + i % 20, QStringLiteral("Bull"), QStringLiteral("Cow"), 1, base + i)))
                    failures.fetchAndAddRelaxed(1);
            }
        };
        std::unique_ptr<QThread> first(QThread::create(writer, 0));
        std::unique_ptr<QThread> second(QThread::create(writer, 100000));
        first->start();
        second->start();
        // Up to a minute each. A wait that times out fails the check rather than letting the
        // threads outlive the counters they use.
        QVERIFY(first->wait(60000) && second->wait(60000));
        QCOMPARE(failures.loadRelaxed(), 0);
        // All 800 answers are there, and the two games are told apart by game_id.
        QCOMPARE(column(main.database(), QStringLiteral("SELECT count(*) FROM answers")).value(0).toInt(), 2 * PerWriter);
        QCOMPARE(column(main.database(), QStringLiteral("SELECT count(DISTINCT game_id) FROM answers")).value(0).toInt(), 2);
    }

    // Two windows opening an old file at the same moment: each step of the
    // schema runs once, in whichever window takes the file first; the other
    // finds it done, and the totals the steps work out are not doubled.
    void twoWindowsBringingAnOldFileUpToDateAtOnce()
    {
        // Five rounds give the race between the two opens more chances to happen.
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("history.sqlite"));
            writeVersion1(path);
            QSemaphore ready;
            QSemaphore go;
            history::Opened outcomes[2] = {history::Opened::Unavailable, history::Opened::Unavailable};
            QString reasons[2];
            auto window = [&](int i) {
                History h(path);
                // Each thread builds its History, then signals it is ready and blocks on go.
                // Releasing go for both only after both are ready starts the two open() calls as
                // close together as possible.
                ready.release();
                go.acquire();
                const history::OpenResult result = h.open();
                outcomes[i] = result.outcome;
                reasons[i] = result.reason;
            };
            std::unique_ptr<QThread> first(QThread::create(window, 0));
            std::unique_ptr<QThread> second(QThread::create(window, 1));
            first->start();
            second->start();
            ready.acquire(2);
            go.release(2);
            QVERIFY(first->wait(30000) && second->wait(30000));
            QVERIFY2(outcomes[0] == history::Opened::Ready, qPrintable(reasons[0]));
            QVERIFY2(outcomes[1] == history::Opened::Ready, qPrintable(reasons[1]));
            const Look look(path);
            QCOMPARE(look.column(QStringLiteral("PRAGMA user_version")).value(0).toInt(), history::SchemaVersion);
            // Derived from the three version-1 answers: picture 7 (wrong, then right) and picture
            // 3 make 2 showings, Goose called Duck makes 1 mix-up, and only game 1 has answers.
            // Steps run twice would give 4, 2 and 2.
            QCOMPARE(look.column(QStringLiteral("SELECT sum(shown) FROM animal_totals")).value(0).toInt(), 2);
            QCOMPARE(look.column(QStringLiteral("SELECT sum(times) FROM mixups")).value(0).toInt(), 1);
            QCOMPARE(look.column(QStringLiteral("SELECT count(*) FROM game_totals")).value(0).toInt(), 1);
        }
    }

    void playerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "Mia" << true;
        QTest::newRow("trimmed to fit") << QStringLiteral("  Leo  ") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("40 characters") << QString(40, QLatin1Char('a')) << true;
        QTest::newRow("41 characters") << QString(41, QLatin1Char('a')) << false;
        // Forty characters outside the BMP are 80 UTF-16 units, yet they are accepted. The
        // 40-character limit is therefore counted in characters, and the 41-letter row shows where
        // it lies.
        QTest::newRow("40 characters outside the BMP") << QString::fromUcs4(std::u32string(40, U'\U0001F424').c_str()) << true;
        QTest::newRow("taken in another case") << "ANNA" << false;
        // Uppercase with an accent must still match the lowercase accented name already taken.
        QTest::newRow("taken with accents in another case") << QStringLiteral("ÉLODIE") << false;
        QTest::newRow("taken after trimming") << " anna " << false;
        // Quotes and a semicolon are accepted and must end up stored as plain text. The row count
        // below shows the players table is still there.
        QTest::newRow("quotes and a semicolon") << "Bob'); DROP TABLE players;--" << true;
    }
    void playerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QStringList others = {QStringLiteral("Anna"), QStringLiteral("élodie")};
        // An empty problem text means the name is accepted.
        QCOMPARE(history::playerNameProblem(name, others).isEmpty(), accepted);

        // The same rules, through the history itself.
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        history::Keeper keeper(dir.filePath(QStringLiteral("h.sqlite")), dialogs);
        for (const QString &other : others)
            QCOMPARE(keeper.addPlayer(other), QString());
        QCOMPARE(keeper.addPlayer(name).isEmpty(), accepted);
        // An accepted name becomes the current player, trimmed. A rejected one leaves the last
        // added player current.
        QCOMPARE(keeper.current()->name, accepted ? name.trimmed() : QStringLiteral("élodie"));
        QVERIFY(keeper.waitForWriter());
        // The counts are one above the names added here: an accepted name gives 4, not 3.
        QCOMPARE(keeper.players().size(), accepted ? 4 : 3);
        QCOMPARE(Look(keeper.path()).column(QStringLiteral("SELECT count(*) FROM players")).value(0).toInt(),
                 accepted ? 4 : 3);
    }

    void theCurrentPlayerOutlivesTheWindowAndForgettingRemovesTheirRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        ScriptedDialogs dialogs;
        qint64 leo = 0;
        {
            history::Keeper keeper(path, dialogs);
            QCOMPARE(keeper.addPlayer(QStringLiteral("Leo")), QString());
            QVERIFY(keeper.waitForWriter());
            // The id is kept so that the checks after forgetting can look for rows under it.
            leo = keeper.current()->id;
            QVERIFY(leo > 0);
            // The second History adds a game and two answers for the same player, the way another
            // window would write.
            History other(path); // another window's
            QCOMPARE(other.open().outcome, history::Opened::Ready);
            const auto game = other.startGame(leo, 1, QStringLiteral("English"), 2);
            other.addAnswer(leo, game, answer(3, QStringLiteral("Duck"), QStringLiteral("Goose"), 1, 5));
            other.addAnswer(leo, game, answer(3, QStringLiteral("Duck"), QStringLiteral("Duck"), 2, 6));
        }
        history::Keeper keeper(path, dialogs);
        keeper.open();
        QVERIFY(keeper.waitForWriter());
        // A new Keeper on the same file picks the same player as current, so the choice outlives
        // the Keeper that made it.
        QCOMPARE(keeper.current()->name, QStringLiteral("Leo"));
        QVERIFY(keeper.forgetCurrent());
        // Forgetting the current player moves the current choice to the first player.
        QCOMPARE(keeper.current()->name, QStringLiteral("Player 1"));
        QVERIFY(keeper.waitForWriter());
        {
            const Look look(path);
            // Every per-player table is checked for rows under the forgotten id.
            for (const char *table : {"answers", "games", "animal_totals", "mixups"})
                QCOMPARE(look.column(QStringLiteral("SELECT count(*) FROM %1 WHERE player_id = %2").arg(QLatin1String(table)).arg(leo))
                             .value(0).toInt(), 0);
            // Nor what the chart kept of each game.
            for (const char *table : {"game_totals", "game_missed"})
                QCOMPARE(look.column(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).value(0).toInt(), 0);
        }
        QVERIFY(keeper.forgetCurrent());
        // Forgetting the last player still leaves one, even before the writer has finished.
        QCOMPARE(keeper.players().size(), 1); // never none: a fresh first player
        QVERIFY(keeper.waitForWriter());
        QCOMPARE(keeper.players().size(), 1);
        QCOMPARE(Look(path).column(QStringLiteral("SELECT name FROM players")), QVariantList{QStringLiteral("Player 1")});
        QVERIFY(dialogs.messages.isEmpty());
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Goose" << "Goose";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("comma") << "Mia, Leo" << "\"Mia, Leo\"";
        // Quotes inside are doubled and the field is wrapped in quotes.
        QTest::newRow("quotes") << "the \"duck\"" << "\"the \"\"duck\"\"\"";
        QTest::newRow("line feed") << "two\nlines" << "\"two\nlines\"";
        QTest::newRow("carriage return and line feed") << "two\r\nlines" << "\"two\r\nlines\"";
        // A trailing blank is kept by quoting the field rather than dropped.
        QTest::newRow("trailing blank kept") << "Pollito " << "\"Pollito \"";
        QTest::newRow("semicolon") << "Mia;=1+1" << "\"Mia;=1+1\"";
        QTest::newRow("tab") << "Mia\t=1+1" << "\"Mia\t=1+1\"";
        QTest::newRow("blank") << "Mia =1+1" << "\"Mia =1+1\"";
        QTest::newRow("bar") << "Mia|=1+1" << "\"Mia|=1+1\"";
        // A field is quoted only for what the rows above show: comma, quote, line break, trailing
        // blank, semicolon, tab, blank or bar. Plus and minus signs inside a word leave it bare.
        QTest::newRow("a sign inside a word") << "Anna-Lena+Jo" << "Anna-Lena+Jo";
    }
    void csvFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(history::csvField(text), field);
    }

    // The name the export suggests keeps what a player or set is called,
    // less what a FAT or exFAT memory stick or a Windows share refuses.
    void suggestedFileNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Mia 2026-12-13" << "Mia 2026-12-13";
        QTest::newRow("a set's colon") << "Mia Farm: cows 2026-12-13" << "Mia Farm- cows 2026-12-13";
        // Each refused character becomes a hyphen, one for one.
        QTest::newRow("every refused character") << "a<b>c:d\"e/f\\g|h?i*j" << "a-b-c-d-e-f-g-h-i-j";
        // The slash turns into a hyphen, so the name cannot reach into a parent folder.
        QTest::newRow("a folder climbed") << "../x" << "..-x";
        QTest::newRow("control characters") << "Leo\tB\x01" << "Leo-B-";
        // Dots and blanks at the end are dropped, not replaced.
        QTest::newRow("dots and blanks at the end") << "Mia. . " << "Mia";
        QTest::newRow("accents stay") << QString::fromUtf8("Zoë Ñandú") << QString::fromUtf8("Zoë Ñandú");
    }
    void suggestedFileNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(history::fileNameFrom(text), name);
    }

    // A name that starts like a formula is written with a ' in front in
    // every text column, so that a spreadsheet shows it and never runs it.
    void formulaLookingNamesAreWrittenAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cell");
        QTest::newRow("a command") << "=cmd|' /C calc'!A0" << "\"'=cmd|' /C calc'!A0\"";
        // Only the apostrophe is added here, since nothing in =1+2 calls for quotes.
        QTest::newRow("a sum") << "=1+2" << "'=1+2";
        // The blank inside calls for quotes as well, around the apostrophe and all.
        QTest::newRow("plus") << "+41 Dolly" << "\"'+41 Dolly\"";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("at") << "@SUM(1)" << "'@SUM(1)";
        QTest::newRow("a tab") << "\t=1" << "\"'\t=1\"";
        QTest::newRow("a carriage return") << "\r=1" << "\"'\r=1\"";
        QTest::newRow("a formula with a comma") << "=1,2" << "\"'=1,2\"";
        QTest::newRow("a hyphen inside") << "Anna-Lena" << "Anna-Lena";
        QTest::newRow("an equals sign inside") << "A=B" << "A=B";
    }
    void formulaLookingNamesAreWrittenAsText()
    {
        QFETCH(QString, name);
        QFETCH(QString, cell);
        QTemporaryDir dir;
        History h(dir.filePath(QStringLiteral("h.sqlite")));
        h.open();
        // The player is stored under the formula-looking name itself, so the player column is put
        // to the test too.
        const auto player = h.addPlayer(name, 1);
        QVERIFY(player);
        // Names are stored trimmed, so a name with a tab or carriage return in front comes back
        // without it, and the expected player cell is worked out from what is stored.
        const QString playerName = h.players().first().name; // blanks at the ends go
        history::StoredAnswer a = answer(7, name, name, 1, 5);
        a.language = name;
        // The language and the way carry the same name, so every text column of the row meets it.
        a.way = name; // never one but the program's own: neutralised all the same
        QVERIFY(h.addAnswer(*player, std::nullopt, a));

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        QVERIFY2(history::exportAnswers(h, *player, out, &error), qPrintable(error));
        const QByteArray bytes = out.data();
        // The header line is skipped: everything up to and including the first CRLF.
        const qsizetype header = bytes.indexOf("\r\n") + 2;
        // The time is formatted from the same millisecond value in local time, the way the
        // expected row needs it.
        const QString time = QDateTime::fromMSecsSinceEpoch(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The expected player cell is worked out through csvText and then csvField when trimming
        // changed the name.
        const QString playerCell = playerName == name ? cell : history::csvField(history::csvText(playerName));
        // The expected row in column order: player, time, language, 2 cards, picture 7, right
        // name, name chosen, way, yes, try 1, 1000 ms, an empty game (the answer was stored with
        // none), and the set.
        const QByteArray expected = (playerCell + u',' + history::csvField(time) + u',' + cell + QStringLiteral(",2,7,") + cell + u','
                                     + cell + u',' + cell + QStringLiteral(",yes,1,1000,,\"Farm animals\"\r\n")).toUtf8();
        QCOMPARE(bytes.mid(header), expected);
    }

    void theExportHasAHeaderAndOneQuotedRowPerAnswer()
    {
        QTemporaryDir dir;
        History h(dir.filePath(QStringLiteral("h.sqlite")));
        h.open();
        const qint64 mia = *h.addPlayer(QStringLiteral("Mia \"Bee\", Jr"), 1);
        const qint64 leo = *h.addPlayer(QStringLiteral("Leo"), 1);
        const auto game = h.startGame(mia, 1, QStringLiteral("Extra"), 2);
        // A comma and a line feed in the chosen name must come out inside one quoted field.
        h.addAnswer(mia, game, answer(7, QStringLiteral("Oca"), QStringLiteral("Pato,\nsalvaje"), 1, 5));
        h.addAnswer(mia, game, answer(7, QStringLiteral("Oca"), QStringLiteral("Oca"), 2, 6, QStringLiteral("keyboard")));
        // The second player's answer, stored without a game, must not appear in the first player's
        // export.
        h.addAnswer(leo, std::nullopt, answer(1, QStringLiteral("Bull"), QStringLiteral("Cow"), 1, 7));

        const QString file = dir.filePath(QStringLiteral("mia.csv"));
        QString error;
        QVERIFY2(history::exportAnswers(h, mia, file, &error), qPrintable(error));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The file starts with the UTF-8 byte order mark, and the text is read after those three
        // bytes.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        QVERIFY(text.startsWith(QStringLiteral("player,time,language,cards,picture,\"right name\",\"name chosen\",how,"
                                               "right,try,\"ms since shown\",game,set\r\n")));
        // A quoted line feed is a lone \n, so only the header and the two rows end in CRLF.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 3); // the header and two rows; the quoted line feed is no row end
        QVERIFY(text.contains(QStringLiteral("\"Mia \"\"Bee\"\", Jr\",")));
        QVERIFY(text.contains(QStringLiteral(",Oca,\"Pato,\nsalvaje\",drop,no,1,1000,")));
        QVERIFY(text.contains(QStringLiteral(",Oca,Oca,keyboard,yes,2,1000,")));
        QVERIFY(!text.contains(QStringLiteral("Leo")));
    }

    void theProgressFiguresOfOnePlayer()
    {
        QTemporaryDir dir;
        History h(dir.filePath(QStringLiteral("h.sqlite")));
        h.open();
        const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
        const qint64 leo = *h.addPlayer(QStringLiteral("Leo"), 1);
        const QString goose = QStringLiteral("Goose"), duck = QStringLiteral("Duck"), swan = QStringLiteral("Swan");
        // A showing starts at each first attempt. For picture 7 these are the answers at 10, 20
        // and 30, so 3 showings, and only the one at 30 is right at once.
        const auto game = h.startGame(mia, 1, QStringLiteral("English"), 3);
        // Goose: three showings, right at the first try once; called a duck twice, a swan once.
        h.addAnswer(mia, game, answer(7, goose, duck, 1, 10));
        h.addAnswer(mia, game, answer(7, goose, swan, 2, 11));
        h.addAnswer(mia, game, answer(7, goose, goose, 3, 12));
        h.addAnswer(mia, game, answer(7, goose, duck, 1, 20));
        h.addAnswer(mia, game, answer(7, goose, goose, 2, 21));
        h.addAnswer(mia, game, answer(7, QStringLiteral("Oca"), QStringLiteral("Oca"), 1, 30));
        // Duck: twice, right at once both times.
        h.addAnswer(mia, game, answer(3, duck, duck, 1, 13));
        h.addAnswer(mia, game, answer(3, duck, duck, 1, 25));
        // Cat: skipped once, then named.
        h.addAnswer(mia, game, answer(5, QStringLiteral("Cat"), QString(), 1, 14, QStringLiteral("skip")));
        h.addAnswer(mia, game, answer(5, QStringLiteral("Cat"), QStringLiteral("Cat"), 1, 15));
        // Another child's mistakes do not count.
        h.addAnswer(leo, std::nullopt, answer(3, duck, goose, 1, 40));
        h.addAnswer(leo, std::nullopt, answer(3, duck, goose, 1, 41));
        h.addAnswer(leo, std::nullopt, answer(3, duck, goose, 1, 42));

        const QList<history::AnimalProgress> rows = history::animalProgress(h, mia);
        QCOMPARE(rows.size(), 3);
        // The expected order puts the lowest first-try share first: 33% for picture 7, 50% for 5,
        // 100% for 3.
        QCOMPARE(rows[0].picture, 7);
        QCOMPARE(rows[0].name, QStringLiteral("Oca")); // as last shown
        QCOMPARE(rows[0].shown, 3);
        QCOMPARE(rows[0].rightFirst, 1);
        // One right first try in three showings: 1/3, which rounds to 33.
        QCOMPARE(qRound(rows[0].firstTryPercent()), 33);
        // Duck was chosen twice and Swan once, so the mix-up shown is Duck with its count of 2.
        QCOMPARE(rows[0].mixedUpWith, duck);
        QCOMPARE(rows[0].mixedUpCount, 2);
        QCOMPARE(rows[0].lastSeen, 30);
        QCOMPARE(rows[1].picture, 5);
        QCOMPARE(rows[1].shown, 2);
        QCOMPARE(rows[1].rightFirst, 1);
        QCOMPARE(rows[1].mixedUpWith, QString()); // a skip names nothing
        QCOMPARE(rows[2].picture, 3);
        QCOMPARE(rows[2].shown, 2);
        QCOMPARE(rows[2].firstTryPercent(), 100.0);
        QCOMPARE(rows[2].mixedUpWith, QString());
    }

    // Every finished game is a point, also one answered by double-clicks
    // only, which has no score: the animals named right at their first try,
    // a skip being no try, and a wrong answer in another game not counting.
    void theChartHasEveryFinishedGame()
    {
        QTemporaryDir dir;
        History h(dir.filePath(QStringLiteral("h.sqlite")));
        h.open();
        const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
        const QString duck = QStringLiteral("Duck"), goose = QStringLiteral("Goose"), cat = QStringLiteral("Cat");
        auto play = [&](qint64 ended, bool finished, const QList<history::StoredAnswer> &answers) {
            // Each game starts 50 before it ends. The games are played out of order, so the sort
            // by end time is put to the test.
            const auto game = h.startGame(mia, ended - 50, QStringLiteral("English"), 2);
            for (const history::StoredAnswer &a : answers)
                QVERIFY(h.addAnswer(mia, game, a));
            history::StoredGameEnd end;
            end.ended = ended;
            end.finished = finished;
            QVERIFY(h.endGame(*game, end));
        };
        // Ends at 300: Duck right at once, Goose wrong and then right. That is 2 animals and 1
        // right at the first try.
        play(300, true, {answer(3, duck, duck, 1, 260), answer(7, goose, duck, 1, 270), answer(7, goose, goose, 2, 280)});
        // Ends at 100: a single double-click with no stored score, still a point at 100%.
        play(100, true, {answer(5, cat, cat, 1, 60, QStringLiteral("double-click"))});
        // Not finished, so it is no point on the chart.
        play(200, false, {answer(3, duck, duck, 1, 160)}); // abandoned
        // Ends at 400: Cat skipped and then named, Goose named at once. The skip is no try, so
        // both count as right at the first try, and the wrong Goose at 300 does not count against
        // this game.
        play(400, true, {answer(5, cat, QString(), 1, 360, QStringLiteral("skip")), answer(5, cat, cat, 1, 370),
                         answer(7, goose, goose, 1, 380)});
        const QList<history::GameFirstTries> games = history::finishedGames(h, mia);
        // The three finished games, by end time: 100, 300 and 400.
        QCOMPARE(games.size(), 3);
        QCOMPARE(games[0].ended, 100);
        QCOMPARE(games[0].percent(), 100.0);
        QCOMPARE(games[1].ended, 300);
        QCOMPARE(games[1].animals, 2);
        QCOMPARE(games[1].rightFirst, 1);
        QCOMPARE(games[2].animals, 2);
        QCOMPARE(games[2].rightFirst, 2);
    }
};

// QTest runs these slots with a QCoreApplication and no GUI. Its event loop is what QTest::qWait
// and QTRY_VERIFY_WITH_TIMEOUT process while they wait.
QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
