// The stored sets: listing, loading, renaming, saving names and removing,
// and manifests that were damaged or made to climb out of their folder.
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/namescsv.h"
#include "sets/storage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace testing::pictures;

namespace {

// Lists every entry of the folder, hidden and system ones included, sorted by name, so leftover
// dot-folders such as ".import-…" or ".removed-…" would show up in the comparisons; "." and ".."
// are left out.
QStringList rootContents(const QString &root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Short helper for test text written as UTF-8 literals, such as "Äpfel" or a combining accent.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// A set made by the real import from a folder of that name.
QString importSet(const QString &root, const QString &base, const QString &folderName, int pictures = 2)
{
    // Builds a source folder under base. It fills it with pictures named "picture 1.jpg", "picture
    // 2.jpg" and so on, each drawn with its own seed i, then runs a real import into root and
    // returns the id the importer chose.
    const QString folder = QDir(base).filePath(folderName);
    QDir().mkpath(folder);
    for (int i = 1; i <= pictures; ++i)
        writeFile(QDir(folder).filePath(QStringLiteral("picture %1.jpg").arg(i)), jpeg(QSize(30, 20), quint32(i)));
    return sets::Importer(root, folder).run().setId;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so a byte comparison against it still runs instead
    // of aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SetStorageTest : public QObject {
    Q_OBJECT

private slots:
    // Expects the list ordered Äpfel, Fruit, zoo. Plain code-point order would give Fruit, zoo,
    // Äpfel, so the storage must order names without regard to case or accents.
    void listShowsTheSetsByName()
    {
        QTemporaryDir base, root;
        const QString zoo = importSet(root.path(), base.path(), QStringLiteral("zoo"));
        const QString fruit = importSet(root.path(), base.path(), QStringLiteral("Fruit"), 3);
        const QString apples = importSet(root.path(), base.path(), u("Äpfel"));
        // A folder without a manifest must not appear in the list.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("not-a-set"))); // no manifest
        QStringList listed;
        for (const sets::Set &set : sets::Storage(root.path()).list())
            listed << set.id + QLatin1Char('=') + set.name + QLatin1Char('/') + QString::number(set.entries.size());
        QCOMPARE(listed, (QStringList{apples + u("=Äpfel/2"), fruit + QStringLiteral("=Fruit/3"),
                                      zoo + QStringLiteral("=zoo/2")}));
        // The id comes from the folder name, lower-cased and with the umlaut dropped: "Äpfel"
        // becomes "apfel".
        QCOMPARE(apples, QStringLiteral("apfel"));
    }

    // A user who keeps the data folder on another disk links it there.
    void storageRootMayBeALink()
    {
        QTemporaryDir base, elsewhere;
        const QString root = base.filePath(QStringLiteral("sets"));
        // The root is a symbolic link to another folder; imports and listing must follow it.
        QVERIFY(QFile::link(elsewhere.path(), root));
        const QString id = importSet(root, base.path(), QStringLiteral("farm"));
        QCOMPARE(id, QStringLiteral("farm"));
        QCOMPARE(sets::Storage(root).list().size(), 1);
        // The target folder holds only the new set, so no import work folder was left behind.
        QCOMPARE(rootContents(elsewhere.path()), QStringList{id});
    }

    void renameKeepsEverythingElse()
    {
        QTemporaryDir base, root;
        const QString id = importSet(root.path(), base.path(), QStringLiteral("farm"));
        sets::Storage storage(root.path());
        // Snapshot taken before renaming, to prove that only the name changed.
        const sets::Set before = *storage.load(id);
        QString error;
        // The raw name has outer blanks, a run of spaces and a combining acute after "m". Rename
        // must trim it, collapse the spaces and compose the accent to NFC.
        QVERIFY(storage.rename(id, u("  Grandma's   farm\u0301 "), &error));
        const sets::Set after = *storage.load(id);
        QCOMPARE(after.name, u("Grandma's farḿ"));
        QCOMPARE(after.id, id);
        QCOMPARE(after.entries.size(), before.entries.size());
        QCOMPARE(after.entries.first().picture, before.entries.first().picture);
    }

    // Blank-only text counts as empty once trimmed; 256 characters is one past the 255 limit named
    // in the error.
    void renameRefusesAnEmptyOrOverlongName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << " \t ";
        QTest::newRow("256 characters") << QString(256, QLatin1Char('a'));
    }
    void renameRefusesAnEmptyOrOverlongName()
    {
        QFETCH(QString, name);
        QTemporaryDir base, root;
        const QString id = importSet(root.path(), base.path(), QStringLiteral("farm"));
        sets::Storage storage(root.path());
        QString error;
        QVERIFY(!storage.rename(id, name, &error));
        QCOMPARE(error, QStringLiteral("A set's name needs 1 to 255 characters."));
        // A refused rename leaves the stored name untouched.
        QCOMPARE(storage.load(id)->name, QStringLiteral("farm"));
    }

    void saveNamesChangesOnlyTheNamesGiven()
    {
        QTemporaryDir base, root;
        const QString id = importSet(root.path(), base.path(), QStringLiteral("farm"), 3);
        sets::Storage storage(root.path());
        QList<sets::Entry> entries = storage.load(id)->entries;
        sets::Entry second = entries.at(1);
        // Names go to English, Italian and River Plate. Italian has blanks to trim; River Plate is
        // empty and should fall back to the name made from the file.
        second.names = {QStringLiteral("Horse"), QStringLiteral(" Cavallo "), QString()};
        second.name.clear(); // an empty file-made name keeps the one it had
        second.author = QStringLiteral("Ann");
        second.picture = QStringLiteral("/etc/passwd"); // not the storage's to change
        QString error;
        QVERIFY(storage.saveNames(id, {second}, &error));
        const QList<sets::Entry> after = storage.load(id)->entries;
        // The first entry was not passed in, so its English name is still the file-made one.
        QCOMPARE(after.at(0).nameFor(sets::English), entries.at(0).name);
        QCOMPARE(after.at(1).nameFor(sets::English), QStringLiteral("Horse"));
        QCOMPARE(after.at(1).nameFor(sets::Italian), QStringLiteral("Cavallo"));
        // The empty River Plate name resolves to "picture 2", the name made from "picture 2.jpg".
        QCOMPARE(after.at(1).nameFor(sets::RiverPlate), QStringLiteral("picture 2"));
        QCOMPARE(after.at(1).author, QStringLiteral("Ann"));
        // The picture path in the passed entry is ignored; the stored one stays.
        QCOMPARE(after.at(1).picture, entries.at(1).picture);

        // An id not in the set: nothing is written.
        const QByteArray manifest = readAll(QDir(root.path()).filePath(id + QStringLiteral("/manifest.json")));
        sets::Entry stranger = second;
        stranger.id = QStringLiteral("99");
        second.names.english = QStringLiteral("Pony");
        // The batch mixes a valid change ("Pony") with an unknown id. The whole batch fails, and
        // the valid change is not written either.
        QVERIFY(!storage.saveNames(id, {second, stranger}, &error));
        QCOMPARE(error, QStringLiteral("No picture 99 in this set."));
        QCOMPARE(readAll(QDir(root.path()).filePath(id + QStringLiteral("/manifest.json"))), manifest);
    }

    void removeTakesTheWholeSetAndNothingElse()
    {
        QTemporaryDir base, root;
        const QString farm = importSet(root.path(), base.path(), QStringLiteral("farm"));
        const QString fruit = importSet(root.path(), base.path(), QStringLiteral("fruit"));
        sets::Storage storage(root.path());
        QString error;
        // takeOut and removeLeftovers together must leave only the other set in the root; the
        // check runs only after both calls.
        QVERIFY(storage.takeOut(farm, &error));
        storage.removeLeftovers();
        QCOMPARE(rootContents(root.path()), QStringList{fruit});
        // A second takeOut of the same id fails, because the set is gone.
        QVERIFY(!storage.takeOut(farm, &error));
        QCOMPARE(storage.list().size(), 1);
    }

    // Ids come from outside (settings, a menu); none reaches out of the root.
    void unsafeIdsAreRefused_data()
    {
        // Each row must be refused: ids that climb or are absolute, ids that name the import work
        // folder, empty ids, and ids with upper case (stored ids are lower case).
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "..";
        QTest::newRow("climbing") << "../outside";
        QTest::newRow("absolute") << "/tmp";
        QTest::newRow("nested") << "farm/..";
        QTest::newRow("work folder") << ".import-123";
        QTest::newRow("empty") << "";
        QTest::newRow("upper case") << "Farm";
    }
    void unsafeIdsAreRefused()
    {
        QFETCH(QString, id);
        QTemporaryDir base, root;
        // A real set exists, so "farm/.." names a path that would resolve to the root itself.
        const QString farm = importSet(root.path(), base.path(), QStringLiteral("farm"));
        // What a climbing id would find: a set-like folder beside the root.
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("outside")));
        // A copy of a valid manifest sits beside the root, so following "../outside" would find
        // something that loads as a set.
        QVERIFY(QFile::copy(QDir(root.path()).filePath(farm + QStringLiteral("/manifest.json")),
                            base.filePath(QStringLiteral("outside/manifest.json"))));
        // An import work folder really exists, so ".import-123" is refused for its name, not for
        // being absent.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral(".import-123")));
        sets::Storage storage(root.path());
        QVERIFY(!storage.load(id));
        QString error;
        QVERIFY(!storage.takeOut(id, &error));
        QVERIFY(!storage.rename(id, QStringLiteral("x"), &error));
        // Even with no entries to save, the id alone makes the call fail.
        QVERIFY(!storage.saveNames(id, {}, &error));
        // Nothing outside the root and no work folder may be removed by the refused calls.
        QVERIFY(QFileInfo::exists(base.filePath(QStringLiteral("outside/manifest.json"))));
        QVERIFY(QFileInfo::exists(QDir(root.path()).filePath(QStringLiteral(".import-123"))));
        // The work folder is not counted as a set.
        QCOMPARE(storage.list().size(), 1);
    }

    // A manifest edited by hand, damaged, or made to point elsewhere: the set
    // is refused whole, the others still listed.
    void damagedOrHostileManifestIsRefused_data()
    {
        // "why" is the exact text that load reports through its error argument.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why");
        QTest::newRow("not JSON") << "garbage" << "not a JSON object";
        QTest::newRow("cut off") << "cut" << "not a JSON object";
        QTest::newRow("other version") << "version" << "unknown version";
        QTest::newRow("picture climbs out") << "picture ../../outside/secret.jpg"
                                            << "entry 1: the picture's name is missing, repeated or unsafe";
        QTest::newRow("absolute picture") << "picture /etc/passwd"
                                          << "entry 1: the picture's name is missing, repeated or unsafe";
        QTest::newRow("picture of another type") << "picture 1.png"
                                                 << "entry 1: the picture's name is missing, repeated or unsafe";
        // The second entry is given the first entry's picture; the repeat is reported on entry 2.
        QTest::newRow("picture twice") << "picture 2.jpg"
                                       << "entry 2: the picture's name is missing, repeated or unsafe";
        QTest::newRow("picture missing") << "remove 1.jpg" << "entry 1: no picture file";
        // The picture file is replaced by a link to a file outside the set; that counts as no
        // picture at all.
        QTest::newRow("picture is a link out") << "link 1.jpg" << "entry 1: no picture file";
        QTest::newRow("id climbs out") << "id ../1" << "an entry's id is missing, repeated or unsafe";
        QTest::newRow("id twice") << "id 2" << "an entry's id is missing, repeated or unsafe";
        // A set left with a single entry is refused with this count in the message.
        QTest::newRow("one entry") << "one entry" << "1 entries";
        QTest::newRow("name a number") << "name 5" << "entry 1: no name";
        QTest::newRow("size absurd") << "width 100000" << "entry 1: no size";
        // 4 MiB of trailing spaces keeps the JSON valid, so only a size limit can reject it.
        QTest::newRow("manifest too large") << "large" << "manifest too large";
        QTest::newRow("manifest is a link") << "manifest link" << "no manifest";
        QTest::newRow("set folder is a link") << "folder link" << "no such set";
    }
    // Damages one of two imported sets in the way the row names, then checks the error text. It
    // also checks that the good set is still listed, that rename is refused, and that the file
    // outside survives.
    void damagedOrHostileManifestIsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, why);
        QTemporaryDir base, root;
        const QString good = importSet(root.path(), base.path(), QStringLiteral("good"));
        QString id = importSet(root.path(), base.path(), QStringLiteral("bad"));
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("outside")));
        // A picture outside the root for climbing paths and links to point at; it must still exist
        // at the end.
        const QString secret = base.filePath(QStringLiteral("outside/secret.jpg"));
        QVERIFY(writeFile(secret, jpeg(QSize(10, 10), 1)));
        const QString folder = QDir(root.path()).filePath(id);
        const QString manifestPath = folder + QStringLiteral("/manifest.json");
        const QByteArray bytes = readAll(manifestPath);
        QJsonObject manifest = QJsonDocument::fromJson(bytes).object();
        QJsonArray entries = manifest.value(QStringLiteral("entries")).toArray();
        QJsonObject first = entries.at(0).toObject();
        // The text after the first space, e.g. "../../outside/secret.jpg" or "2"; one-word faults
        // give an empty argument.
        const QString argument = fault.section(QLatin1Char(' '), 1);
        QByteArray written;
        // Faults that set "written" replace the manifest with raw bytes; the rest edit the JSON
        // and have it serialised below.
        if (fault == QLatin1String("garbage")) {
            written = "\x01\x02 not json";
        } else if (fault == QLatin1String("cut")) {
            // The first half of a valid manifest, which no longer parses.
            written = bytes.left(bytes.size() / 2);
        } else if (fault == QLatin1String("version")) {
            manifest.insert(QStringLiteral("version"), 2);
        } else if (fault.startsWith(QLatin1String("picture "))) {
            // "2.jpg" is not written literally: the second entry takes "1.jpg" so the name
            // repeats.
            if (argument == QLatin1String("2.jpg")) {
                QJsonObject second = entries.at(1).toObject();
                second.insert(QStringLiteral("picture"), QStringLiteral("1.jpg"));
                entries.replace(1, second);
            } else {
                first.insert(QStringLiteral("picture"), argument);
            }
        } else if (fault == QLatin1String("remove 1.jpg")) {
            // The manifest stays valid, but the file it names is gone.
            QVERIFY(QFile::remove(folder + QStringLiteral("/1.jpg")));
        } else if (fault == QLatin1String("link 1.jpg")) {
            QVERIFY(QFile::remove(folder + QStringLiteral("/1.jpg")));
            QVERIFY(QFile::link(secret, folder + QStringLiteral("/1.jpg")));
        } else if (fault.startsWith(QLatin1String("id "))) {
            // Covers both a climbing id "../1" and "2", which the row expects to repeat another
            // entry's id.
            first.insert(QStringLiteral("id"), argument);
        } else if (fault == QLatin1String("one entry")) {
            // Leaves one entry in the array.
            entries.removeAt(1);
        } else if (fault == QLatin1String("name 5")) {
            // A number where the name string belongs.
            first.insert(QStringLiteral("name"), 5);
        } else if (fault == QLatin1String("width 100000")) {
            // A width far past any accepted picture size.
            first.insert(QStringLiteral("width"), 100000);
        } else if (fault == QLatin1String("large")) {
            written = bytes + QByteArray(4 * 1024 * 1024, ' ');
        } else if (fault == QLatin1String("manifest link")) {
            // The manifest moves outside and a link to it takes its place; the expected error is
            // that no manifest is there.
            QVERIFY(QFile::rename(manifestPath, base.filePath(QStringLiteral("outside/manifest.json"))));
            QVERIFY(QFile::link(base.filePath(QStringLiteral("outside/manifest.json")), manifestPath));
        } else if (fault == QLatin1String("folder link")) {
            // The whole set folder moves outside behind a link; the set is then reported as not
            // existing.
            QVERIFY(QFile::rename(folder, base.filePath(QStringLiteral("outside/set"))));
            QVERIFY(QFile::link(base.filePath(QStringLiteral("outside/set")), folder));
        }
        // Puts the possibly edited first entry back at position 0; QJsonArray and QJsonObject hold
        // copies, so edits take effect only when written back.
        if (!entries.isEmpty() && !first.isEmpty() && entries.size() > 1)
            entries.replace(0, first);
        else if (entries.size() == 1)
            entries.replace(0, first);
        // Same reason: the array copy must be reinserted into the manifest object.
        manifest.insert(QStringLiteral("entries"), entries);
        // Link faults must not write, since writing would go through the link and change the file
        // outside.
        if (written.isEmpty() && fault != QLatin1String("manifest link") && fault != QLatin1String("folder link"))
            written = QJsonDocument(manifest).toJson();
        if (!written.isEmpty())
            QVERIFY(writeFile(manifestPath, written));

        sets::Storage storage(root.path());
        QString seen;
        // The damaged set loads as nothing, and the reason comes back through the second argument.
        QVERIFY(!storage.load(id, &seen));
        QCOMPARE(seen, why);
        // One bad set must not stop the listing; only the good one appears.
        const QList<sets::Set> listed = storage.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().id, good);
        QString error;
        QVERIFY(!storage.rename(id, QStringLiteral("renamed"), &error));
        QVERIFY(QFileInfo::exists(secret));
    }

    // What an import or a removal left when the program stopped in the middle.
    void leftoversAreRemovedAtStart()
    {
        // Simulates an import and a removal that stopped midway: dot-folders with nested content
        // and a file.
        QTemporaryDir base, root;
        const QString farm = importSet(root.path(), base.path(), QStringLiteral("farm"));
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral(".import-crashed/inside")));
        QVERIFY(dir.mkpath(QStringLiteral(".removed-fruit-1234/inside")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral(".removed-fruit-1234/1.jpg")), "x"));
        // Leftovers are deleted with their contents, and the set beside them stays.
        sets::Storage(root.path()).removeLeftovers();
        QCOMPARE(rootContents(root.path()), QStringList{farm});
    }

    // Names made from file names, as the issue spells it.
    void readableNames_data()
    {
        // Each row maps a file-name stem to the name readableName should make from it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("underscores and dashes") << "big_red-tractor" << "big red tractor";
        QTest::newRow("blanks trimmed and collapsed") << "  two   cows \t" << "two cows";
        QTest::newRow("case kept") << "McDonald_Farm" << "McDonald Farm";
        QTest::newRow("NFD to NFC") << u("Ga\u0308nse") << u("Gänse");
        // Nothing but separators gives an empty name.
        QTest::newRow("only separators") << "_-_ -" << "";
        QTest::newRow("255 kept") << QString(255, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
        QTest::newRow("over 255 cut") << QString(300, QLatin1Char('b')) << QString(255, QLatin1Char('b'));
        // 254 "c" plus two cows, each two UTF-16 units, is 258 units. Cutting at 255 would split
        // the first cow, so both go and 254 characters remain.
        QTest::newRow("no half of a pair of surrogates")
            << QString(254, QLatin1Char('c')) + u("\U0001F404\U0001F404") << QString(254, QLatin1Char('c'));
    }
    void readableNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(sets::readableName(text), name);
    }

    // names.csv as spreadsheets write it: RFC 4180 with their habits.
    void namesTable_data()
    {
        // Each row's text reads "file=English|Italian|River Plate", with missing names left empty.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("rows"); // "file=English|Italian|River Plate"
        // Quoted fields hold a comma and doubled quotes as an escaped quote; the text is UTF-8
        // with CRLF line ends.
        QTest::newRow("quotes, commas, accents, CRLF")
            << QByteArray("file,English,Italian,River Plate Spanish\r\n"
                          "\"a,b.jpg\",\"Say \"\"hi\"\"\",Perch\xC3\xA9,\xC3\x91" "and\xC3\xBA\r\n")
            << QStringList{u("a,b.jpg=Say \"hi\"|Perché|Ñandú")};
        // A UTF-8 byte order mark is skipped, and the last line has no line end.
        QTest::newRow("byte order mark, LF, no last line end")
            << QByteArray("\xEF\xBB\xBF" "file,English\na.jpg,Apple") << QStringList{"a.jpg=Apple||"};
        // Columns are found by header name, not position, and "FILE" matches regardless of case.
        QTest::newRow("columns in another order, some missing")
            << QByteArray("River Plate Spanish,FILE\nManzana,a.jpg\n") << QStringList{"a.jpg=||Manzana"};
        // A line break inside quotes stays in the field and comes out as a space.
        QTest::newRow("line break in a quoted name")
            << QByteArray("file,English\na.jpg,\"Red\napple\"\nb.jpg,Pear\n")
            << QStringList{"a.jpg=Red apple||", "b.jpg=Pear||"};
        // Blank lines are skipped, and a row with only the file name gets empty names.
        QTest::newRow("empty lines, short rows")
            << QByteArray("file,English,Italian\n\na.jpg\n\nb.jpg,Pear\n") << QStringList{"a.jpg=||", "b.jpg=Pear||"};
        // The file name key is composed to NFC: "Ga" plus a combining diaeresis becomes
        // "Gänse.jpg".
        QTest::newRow("file name in NFD") << QByteArray("file,English\nGa\xCC\x88nse.jpg,Geese\n")
                                          << QStringList{u("Gänse.jpg=Geese||")};
    }
    void namesTable()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, rows);
        const sets::NamesTable table = sets::parseNamesCsv(csv);
        // None of these inputs may raise a problem.
        QCOMPARE(table.problems, QStringList());
        QStringList seen;
        // Rows are keyed by file name. The result is sorted before comparing, so the test does not
        // rely on the table's iteration order.
        for (auto row = table.rows.cbegin(); row != table.rows.cend(); ++row)
            seen << row.key() + QLatin1Char('=') + row->names.english + QLatin1Char('|') + row->names.italian
                    + QLatin1Char('|') + row->names.riverPlate;
        seen.sort();
        QCOMPARE(seen, rows);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(SetStorageTest)
#include "tst_setstorage.moc"
