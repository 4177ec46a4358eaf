// Vocabulary files as KDE's own programs save them (Parley and KWordQuiz
// 22.12, tests/data/kvtml-samples) come in as sets, and ours are what KDE
// says a vocabulary file is; addresses that lead outside a document's
// folder, however written, refuse it.
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/kvtml.h"
#include "sets/share.h"
#include "sets/storage.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace sets;
using namespace testing::pictures;

namespace {

// Reads a UTF-8 literal explicitly, so the accented names in the expected rows compare as the same
// text the importer produces.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// A file that cannot be opened gives an empty array rather than an error.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sample folder copied where the test may write, as the README asks.
bool copySample(const QString &sample, const QString &to)
{
    // The sample's name is appended to a fixed data folder that is spliced in as a string literal
    // at compile time.
    const QString from = QStringLiteral(STRAWMILL_TEST_DATA "/kvtml-samples/") + sample;
    // Walks subfolders too, so pictures kept in a sample's own subfolder are copied with the
    // document.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keeps each file's place relative to the sample: from/pictures/robin red.png becomes
        // to/pictures/robin red.png.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        // The first folder or copy that fails stops the walk, leaving a partial copy and returning
        // false.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
        // QFile::copy carries the source's permissions over, so a read-only data tree would give
        // read-only copies; owner read and write lets the test rewrite a document and lets the
        // temporary folder be removed.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // An empty sample copies nothing and still counts as success; the caller's documentIn check
    // catches that.
    return true;
}

QString documentIn(const QString &folder)
{
    const QStringList documents = QDir(folder).entryList({QStringLiteral("*.kvtml")}, QDir::Files);
    // Only exactly one .kvtml file counts; none or several give an empty string, which the callers
    // treat as failure.
    return documents.size() == 1 ? QDir(folder).filePath(documents.first()) : QString();
}

// Each entry as "picture|English|Italian|River Plate Spanish|voices", the
// voices as the languages that have one.
QStringList shown(const Set &set)
{
    // One line per entry, in the set's entry order, so the comparison also checks that order.
    QStringList lines;
    for (const Entry &entry : set.entries) {
        QString voices;
        // Languages are tried in a fixed order and each one indexes the three codes, so an entry
        // with English and Italian voices gets "enit", and one with Italian and Spanish gets
        // "ites".
        for (int language : {English, Italian, RiverPlate})
            if (QFile::exists(voiceFile(set, entry, language)))
                voices += QStringLiteral("en it es").split(QLatin1Char(' ')).at(language);
        // sourceFile is the picture's path as the document named it, before storage.
        lines << QStringList{entry.sourceFile, entry.nameFor(English), entry.nameFor(Italian),
                             entry.nameFor(RiverPlate), voices}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace

// Checks importing the sample vocabulary files, refusing documents whose picture addresses lead
// outside their folder, the wording of import summaries, reporting of bad bytes, and that shared
// sets pass DTD validation.
class KdeFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each sample as its README lists it: the set's name, every entry's
    // names in each language, its picture and its recorded names.
    void kdeSamplesComeIn_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("setName");
        QTest::addColumn<QStringList>("entries");
        // Shared by the first row only; the second differs in the picture names and in which entry
        // has a voice.
        const QStringList birds = {u("pictures/robin red.png|robin|pettirosso|petirrojo|en"),
                                   u("pictures/swallow.jpg|swallow|rondine|golondrina|")};
        QTest::newRow("Parley, a blank in a picture's name") << "parley-space-in-name" << "Parley: garden birds" << birds;
        QTest::newRow("Parley, an accent in a picture's name")
            << "parley-nonascii-name" << "Parley: garden birds"
            << QStringList{u("pictures/robin.png|robin|pettirosso|petirrojo|en"),
                           u("pictures/pájaro.jpg|swallow|rondine|golondrina|")};
        // KWordQuiz's locale "en" for every column: the Spanish one is told
        // by its name; the empty rows it keeps are no entries.
        QTest::newRow("KWordQuiz's first save: absolute addresses")
            << "kwordquiz-first-save" << "kwq-birds"
            << QStringList{u("robin.png|robin|robin|petirrojo|"), u("swallow.jpg|swallow|swallow|golondrina|")};
        QTest::newRow("KWordQuiz's second save: the file's name for a title")
            << "kwordquiz-second-save" << "kwq-birds"
            << QStringList{u("robin.png|robin|robin|petirrojos|"), u("swallow.jpg|swallow|swallow|golondrina|")};
        // A set this program shared, edited and saved again by each.
        QTest::newRow("our set saved again by Parley")
            << "parley-resaved-set" << "Set two"
            << QStringList{u("images/Cow _ calf _1.jpg|Cow & calf #1|Mucca|Vacas|"),
                           u("images/Guinea pig.jpg|Guinea pig|Porcellino d'India|Cuis|en"),
                           u("images/Ñandú.jpg|Ñandú|Nandù|Ñandú|ites")};
        QTest::newRow("our set saved again by KWordQuiz")
            << "kwordquiz-resaved-set" << "Set two"
            << QStringList{u("images/Cow _ calf _1.jpg|Cow & calf #1|Muccax|Vaca|"),
                           u("images/Guinea pig.jpg|Guinea pig|Porcellino d'India|Cuis|en"),
                           u("images/Ñandú.jpg|Ñandú|Nandù|Ñandú|ites")};
    }
    // Copies the sample into a temporary folder, imports it into separate storage, and compares
    // the stored set with the row's expectation.
    void kdeSamplesComeIn()
    {
        QFETCH(QString, sample);
        QFETCH(QString, setName);
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        const QString folder = dir.filePath(sample);
        QVERIFY(copySample(sample, folder));
        const QString document = documentIn(folder);
        QVERIFY(!document.isEmpty());
        // This sample holds absolute file addresses of the folder it was first saved in, which
        // would lead outside the copy.
        if (sample == QLatin1String("kwordquiz-first-save")) {
            // Where KWordQuiz saved it, made this copy's own folder.
            QByteArray bytes = fileBytes(document);
            // Checked first, because replace would otherwise change nothing and the test would
            // pass or fail for another reason.
            QVERIFY(bytes.contains("file:///home/parent/Documents/birds/"));
            // fromLocalFile and toEncoded percent-encode the temporary path, so blanks or other
            // characters in it still make a valid address; the trailing slash keeps the file names
            // joined on.
            bytes.replace("file:///home/parent/Documents/birds/", QUrl::fromLocalFile(folder + QLatin1Char('/')).toEncoded());
            QVERIFY(writeFile(document, bytes));
        }

        // Storage lives beside the sample, not inside it, so the import reads from one folder and
        // writes to another.
        const QString root = dir.filePath(QStringLiteral("storage"));
        const Summary summary = sharedFileImporter(root, document).run();
        // A clean import gives exactly one line: two entries give "2 pictures added", with no
        // per-entry complaints.
        QCOMPARE(summaryLines(summary), QStringList{QStringLiteral("%1 pictures added").arg(entries.size())});
        // The set id from the summary must load; the result is dereferenced without a check.
        const Set set = *Storage(root).load(summary.setId);
        QCOMPARE(set.name, setName);
        QCOMPARE(shown(set), entries);
        // The voices are the very files the document names.
        for (const Entry &entry : set.entries)
            if (entry.sourceFile == QLatin1String("pictures/robin red.png"))
                QCOMPARE(fileBytes(voiceFile(set, entry, English)), fileBytes(folder + QStringLiteral("/robin.wav")));
    }

    // However an address is written, one that leads outside the document's
    // folder refuses the whole document, with that reason, before anything
    // is read; one that leads back inside (KWordQuiz's absolute addresses,
    // a link to a folder of its own) is read.
    void addressesOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("address"); // "@" stands for the document's folder, "^" for the one above it
        QTest::addColumn<QString>("refusal"); // empty: the document is read
        QTest::newRow("relative, climbing out") << "file:../secret.jpg" << "names a file outside its own folder (file:../secret.jpg)";
        QTest::newRow("relative, climbing out with blanks")
            << "file:pictures/../../secret 1.jpg" << "names a file outside its own folder (file:pictures/../../secret 1.jpg)";
        QTest::newRow("absolute, elsewhere") << "file://^/secret.jpg" << "names a file outside its own folder (file://^/secret.jpg)";
        QTest::newRow("absolute, climbing out of the folder")
            << "file://@/../secret.jpg" << "names a file outside its own folder (file://@/../secret.jpg)";
        QTest::newRow("absolute path without a scheme") << "^/secret.jpg" << "names a file outside its own folder (^/secret.jpg)";
        // "up" is a link inside the folder to the one above, so the text stays inside while the
        // file it reaches is outside.
        QTest::newRow("through a link to the folder above")
            << "file:up/secret.jpg" << "names a file outside its own folder (file:up/secret.jpg)";
        QTest::newRow("absolute, through a link to the folder above")
            << "file://@/up/secret.jpg" << "names a file outside its own folder (file://@/up/secret.jpg)";
        QTest::newRow("another computer") << "file://server/birds/cow.jpg" << "names a file on another computer (file://server/birds/cow.jpg)";
        QTest::newRow("absolute, inside") << "file://@/cow.jpg" << "";
        QTest::newRow("absolute, localhost, inside") << "file://localhost@/cow.jpg" << "";
        // Climbs out and back into the same folder, so the refusal rests on where the address
        // ends, not on ".." appearing in it.
        QTest::newRow("absolute, inside after climbing") << "file://@/../birds/cow.jpg" << "";
        // Textually outside the folder, but the link resolves back into it, so it is read.
        QTest::newRow("absolute, through a link back into the folder") << "file://^/link to birds/cow.jpg" << "";
    }
    // Builds a folder with a picture outside it and links both ways, writes a two-entry document
    // whose second picture is the row's address, then unpacks it.
    void addressesOutsideTheFolderAreRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("birds"));
        QVERIFY(QDir().mkpath(folder));
        // Files outside exist, so a refusal cannot come from a missing file.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("secret.jpg")), jpeg(QSize(40, 30), 1)));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("secret 1.jpg")), jpeg(QSize(40, 30), 1)));
        QVERIFY(writeFile(folder + QStringLiteral("/cow.jpg"), jpeg(QSize(40, 30), 2)));
        QVERIFY(writeFile(folder + QStringLiteral("/hen.jpg"), jpeg(QSize(40, 30), 3)));
        // QFile::link makes symbolic links here: folder/up leads to the parent, and "link to
        // birds" in the parent leads back to the folder.
        QVERIFY(QFile::link(dir.path(), folder + QStringLiteral("/up")));
        QVERIFY(QFile::link(folder, dir.filePath(QStringLiteral("link to birds"))));
        address.replace(QLatin1Char('@'), folder).replace(QLatin1Char('^'), dir.path());
        refusal.replace(QLatin1Char('@'), folder).replace(QLatin1Char('^'), dir.path());
        // The hen entry always points inside, so an accepted document yields two pictures with the
        // row's address at index 1.
        const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?>
<kvtml version="2.0"><information><title>Birds</title></information>
<identifiers><identifier id="0"><name>English</name><locale>en</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>hen</text><image>file:hen.jpg</image></translation></entry>
<entry id="1"><translation id="0"><text>cow</text><image>)" + address.toUtf8() + R"(</image></translation></entry>
</entries></kvtml>)";
        QVERIFY(writeFile(folder + QStringLiteral("/birds.kvtml"), document));

        // Unpacking copies what the document names into this stage, which lets a refusal be
        // checked by the stage being empty.
        const QString stage = dir.filePath(QStringLiteral("stage"));
        QVERIFY(QDir().mkpath(stage));
        const SharedContent content = unpackShared(folder + QStringLiteral("/birds.kvtml"), stage);
        QCOMPARE(content.error, refusal);
        if (refusal.isEmpty()) {
            QCOMPARE(content.pictures.size(), 2);
            // Same bytes as the folder's cow.jpg, whichever way the address reached it.
            QCOMPARE(fileBytes(content.pictures[1].path), fileBytes(folder + QStringLiteral("/cow.jpg")));
            QCOMPARE(content.pictures[1].shownAs, QStringLiteral("cow.jpg"));
        } else {
            QVERIFY(content.pictures.isEmpty());
            // Nothing of what it names was read.
            QCOMPARE(QDir(stage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        }
    }

    // A vocabulary file without pictures is said in one sentence, whatever
    // its size; a few entries without one among many with one are listed.
    void wordsWithoutPicturesAreSaidOnce_data()
    {
        QTest::addColumn<int>("withPicture");
        QTest::addColumn<int>("without");
        QTest::addColumn<QStringList>("summary");
        // With no picture at all, one sentence replaces any per-word lines; the count and the
        // plural follow the number of words.
        QTest::newRow("31 words, no picture")
            << 0 << 31
            << QStringList{"No set was made: words.kvtml has 31 words but no pictures: a quiz needs a picture for each word."};
        // One word switches to the singular: "1 word" and "no picture".
        QTest::newRow("one word, no picture")
            << 0 << 1
            << QStringList{"No set was made: words.kvtml has 1 word but no picture: a quiz needs a picture for each word."};
        // Once a set can be made, each word without a picture gets its own line, named by its
        // text.
        QTest::newRow("two of three with a picture")
            << 2 << 1 << QStringList{"2 pictures added", "word 3: no picture"};
    }
    void wordsWithoutPicturesAreSaidOnce()
    {
        QFETCH(int, withPicture);
        QFETCH(int, without);
        QFETCH(QStringList, summary);
        QTemporaryDir dir;
        QByteArray entries;
        // Ids, texts and file names count from 1; the first withPicture entries get pictures, so
        // two with and one without gives w1.jpg, w2.jpg and a bare "word 3".
        for (int i = 0; i < withPicture + without; ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            QByteArray image;
            if (i < withPicture) {
                QVERIFY(writeFile(dir.filePath(QStringLiteral("w%1.jpg").arg(i + 1)), jpeg(QSize(30, 30), quint32(i))));
                image = "<image>file:w" + n + ".jpg</image>";
            }
            entries += "<entry id=\"" + n + "\"><translation id=\"0\"><text>word " + n + "</text>" + image
                + "</translation></entry>\n";
        }
        // The identifier has a locale but no name, and the title "Words" differs from the file
        // name used in the summary.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("words.kvtml")),
                          "<kvtml version=\"2.0\"><information><title>Words</title></information><identifiers><identifier "
                          "id=\"0\"><locale>en</locale></identifier></identifiers><entries>\n"
                              + entries + "</entries></kvtml>\n"));
        const Summary result = sharedFileImporter(dir.filePath(QStringLiteral("storage")),
                                                  dir.filePath(QStringLiteral("words.kvtml")))
                                   .run();
        QCOMPARE(summaryLines(result), summary);
    }

    // A bad byte is said on its own line, not on the line where the XML
    // reader's block of text began.
    void aBadByteIsSaidOnItsLine()
    {
        QByteArray bytes = fileBytes(QStringLiteral(STRAWMILL_TEST_DATA "/kvtml-samples/kwordquiz-first-save/kwq-birds.kvtml"));
        // Windows-1252's 'é' in the last empty row KWordQuiz keeps.
        const qsizetype at = bytes.lastIndexOf("<translation id=\"1\"/>");
        QVERIFY(at > 0);
        // The line is counted in the original bytes; the insertion adds no newline, so the bad
        // byte stays on that line.
        const qsizetype line = bytes.left(at).count('\n') + 1;
        // Far enough into the file that a report of the line where the reader's block of text
        // began would differ.
        QVERIFY(line > 100);
        // The byte 0xE9 on its own is not valid UTF-8, so the reader must fail there.
        bytes.insert(at, "caf\xE9");
        const kvtml::ReadResult read = kvtml::read(bytes);
        QCOMPARE(read.error, QStringLiteral("is not well-formed XML (line %1: a byte that is not UTF-8 text)").arg(line));
    }

    // What this program writes, KDE's own DTD for KVTML 2 finds no fault
    // in (KDE's programs' own files have some: a <date>, lessons' <entry>).
    void writtenDocumentIsValidKvtml2()
    {
        // Without xmllint the test is skipped, not failed.
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint is not here (libxml2-utils)");
        QTemporaryDir dir;
        Set set;
        // An ampersand and angle brackets in the name force escaping in the written XML.
        set.name = QStringLiteral("Farm & garden <2>");
        const QStringList names = {QStringLiteral("cow"), QStringLiteral("Guinea pig"), u("Ñandú")};
        for (int i = 0; i < names.size(); ++i) {
            Entry entry;
            entry.id = QString::number(i + 1);
            entry.name = names[i];
            entry.picture = dir.filePath(QStringLiteral("%1.jpg").arg(i + 1));
            entry.author = QStringLiteral("Ana");
            entry.licence = QStringLiteral("CC BY 4.0");
            QVERIFY(writeFile(entry.picture, jpeg(QSize(30, 30), quint32(i))));
            set.entries.append(entry);
        }
        // Per-language names for the third entry, with English left empty.
        set.entries[2].names = {QString(), u("Nandù"), u("Ñandú")};
        QVERIFY(writeFile(dir.filePath(QStringLiteral("1.it.wav")), "RIFF"));
        const QString zip = dir.filePath(QStringLiteral("set.zip"));
        // shareSet reports success as an empty string.
        QCOMPARE(shareSet(set, zip,
                          [&dir](const Set &, const Entry &entry, int language) {
                              return entry.id == QLatin1String("1") && language == Italian
                                  ? dir.filePath(QStringLiteral("1.it.wav"))
                                  : QString();
                          }),
                 QString());
        const QString stage = dir.filePath(QStringLiteral("stage"));
        QVERIFY(QDir().mkpath(stage));
        // The document is written inside the zip, so it is unpacked to reach it.
        QCOMPARE(unpackShared(zip, stage).error, QString());
        const QString document = documentIn(stage);
        QVERIFY(!document.isEmpty());

        QProcess lint;
        // --nonet keeps xmllint from fetching anything over the network; --dtdvalid validates
        // against the local DTD.
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--dtdvalid"),
                             QStringLiteral(STRAWMILL_TEST_DATA "/kvtml2.dtd"), document});
        QVERIFY(lint.waitForFinished(60000));
        const QString said = QString::fromUtf8(lint.readAllStandardError());
        // Both the exit code and the text are checked, and xmllint's output is shown on failure.
        QVERIFY2(lint.exitCode() == 0 && !said.contains(QLatin1String("validity error")), qPrintable(said));
        // The same check finds the fault in KDE's own file, so it looks.
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--dtdvalid"),
                             QStringLiteral(STRAWMILL_TEST_DATA "/kvtml2.dtd"),
                             QStringLiteral(STRAWMILL_TEST_DATA "/kvtml-samples/parley-space-in-name/birds.kvtml")});
        QVERIFY(lint.waitForFinished(60000));
        // A known-faulty file must produce a validity error, which proves that the first check
        // actually validated.
        QVERIFY(QString::fromUtf8(lint.readAllStandardError()).contains(QLatin1String("validity error")));
    }
};

// No windows are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(KdeFilesTest)
#include "tst_kdefiles.moc"
