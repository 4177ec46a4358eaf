// The file a set is shared as: KDE's vocabulary document and the .zip around
// it, read as a stranger may have made them.
#include "sets/archive.h"
#include "sets/kvtml.h"
#include "sets/share.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <clocale>

using namespace sets;

namespace {

// Reads a whole file. A missing or unreadable file gives an empty array, so comparisons against it
// fail instead of stopping the test, and such a file compares equal to an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first and ignores whether that worked, because a failure then shows
// up as open failing. Returns true only if one write call took every byte, so a short write counts
// as a failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything under root, links not followed, as paths relative to root.
QStringList tree(const QString &root)
{
    QStringList paths;
    // Hidden and System are included so dot-files, sockets and broken links left behind by a write
    // are listed too. For example, a folder holding images/cow.jpg gives "images" and
    // "images/cow.jpg".
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // QDirIterator gives no fixed order, so the list is sorted before tests compare it with a
    // literal list.
    paths.sort();
    return paths;
}

// A small picture of its own colour, saved in that format.
bool writePicture(const QString &path, QColor colour, const char *format)
{
    // A 64 by 48 picture of one flat colour is enough: the tests compare bytes, not content.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    // Creating the folders first lets callers pass nested paths such as set/1.jpg. Returns false
    // if either the folder creation or the encoding in the given format fails.
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, format);
}

// A document as Parley writes one (tests/data/fruit.kvtml): its doctype, an
// identifier per language, lessons, grades, and an entry with no picture.
QByteArray parleyDocument()
{
    // The fixture comes from the test data folder set at build time. If it cannot be read the
    // result is empty, so every test that reads it fails instead of passing on nothing.
    return fileBytes(QStringLiteral(STRAWMILL_TEST_DATA "/fruit.kvtml"));
}

} // namespace

// Each slot makes its own QTemporaryDir, so the only thing the slots share is the fixture
// document.
class ShareFileTest : public QObject {
    Q_OBJECT

private:
    // A hostile archive of that kind, made by Python's zipfile.
    QString hostileArchive(const QString &kind, const QString &path, const QString &extra = {})
    {
        QProcess python;
        // The arguments are the script, the kind of archive, the output path and an optional extra
        // value.
        python.start(QStringLiteral(STRAWMILL_PYTHON), {QStringLiteral(STRAWMILL_HOSTILE_ZIP), kind, path, extra});
        // On a timeout or a non-zero exit, stderr is logged so the cause is visible. The result
        // still depends only on whether the file exists. An empty path makes the caller's
        // extraction fail with an error.
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            qWarning() << python.readAllStandardError();
        return QFile::exists(path) ? path : QString();
    }

private Q_SLOTS:
    // A document from Parley: texts by their identifiers' locales, whatever
    // their order; the picture of the first translation that has one; the
    // sound of its own language; an entry without a picture still read.
    void readsParleyDocument()
    {
        // The fixture is read from bytes alone, with no folder, so only the document's own content
        // is judged here.
        const kvtml::ReadResult read = kvtml::read(parleyDocument());
        QCOMPARE(read.error, QString());
        QCOMPARE(read.document.title, QStringLiteral("Fruit & vegetables"));
        QCOMPARE(read.document.author, QStringLiteral("Ana"));
        QCOMPARE(read.document.licence, QStringLiteral("CC BY-SA 4.0"));
        // Three items are expected: the onion entry without a picture counts among them.
        QCOMPARE(read.document.items.size(), 3);

        const kvtml::Item &apple = read.document.items[0];
        // Texts are indexed by the game's languages (English, Italian, River Plate, the same order
        // as Entry::names below), not by the document's identifier order. Index 1 is empty because
        // the document has no Italian.
        QCOMPARE(apple.texts[0], QStringLiteral("apple"));
        QCOMPARE(apple.texts[1], QString());
        QCOMPARE(apple.texts[2], QStringLiteral("manzana"));
        // firstText holds the text of the document's first translation, German here. It does not
        // fill an empty game language.
        QCOMPARE(apple.firstText, QStringLiteral("Apfel"));
        // The image stays a path relative to the document, with its file: prefix removed.
        QCOMPARE(apple.image, QStringLiteral("bilder/apfel.png"));
        QCOMPARE(apple.sounds[0], QStringLiteral("sounds/apple.wav"));
        // The Spanish sound is empty: no language borrows another language's sound.
        QCOMPARE(apple.sounds[2], QString());

        const kvtml::Item &pear = read.document.items[1];
        QCOMPARE(pear.texts[0], QStringLiteral("pear"));
        // The blank in the name is kept as written, not encoded.
        QCOMPARE(pear.image, QStringLiteral("pictures/pear green.png"));
        // An entry without a picture is still read. Its image is empty but its firstText is
        // filled.
        QCOMPARE(read.document.items[2].image, QString());
        QCOMPARE(read.document.items[2].firstText, QStringLiteral("Zwiebel"));
    }

    void acceptsAddressesInsideItsFolder_data()
    {
        // Each row pairs the raw address as written in the document with the path the reader
        // should give.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative file address") << "file:images/cow.jpg" << "images/cow.jpg";
        QTest::newRow("KDE's older plain path") << "images/cow.jpg" << "images/cow.jpg";
        QTest::newRow("beside the document") << "file:cow.jpg" << "cow.jpg";
        // The dot segments are resolved textually; they end inside the folder, so the address is
        // accepted.
        QTest::newRow("dot segments that stay inside") << "file:./images/../pictures/cow.jpg" << "pictures/cow.jpg";
        QTest::newRow("encoded blank and accent") << "file:images/rat%C3%B3n%20gris.jpg" << "images/ratón gris.jpg";
        QTest::newRow("blanks around it") << "  file:images/cow.jpg\n" << "images/cow.jpg";
        // As Parley writes them: nothing encoded.
        QTest::newRow("Parley's blank") << "file:pictures/robin red.png" << "pictures/robin red.png";
        QTest::newRow("Parley's accent") << "file:pictures/pájaro.jpg" << "pictures/pájaro.jpg";
        QTest::newRow("a phone's copy") << "file:IMG_0001 (1).jpg" << "IMG_0001 (1).jpg";
        QTest::newRow("brackets") << "file:cow [1].jpg" << "cow [1].jpg";
        // A '%' not followed by two hex digits stays literal, while "%25" in the next row decodes
        // to '%'. Both give "100% cow.jpg".
        QTest::newRow("a '%' that starts no code") << "file:100% cow.jpg" << "100% cow.jpg";
        QTest::newRow("a '%' encoded, as KDE's writer does") << "file:100%25%20cow.jpg" << "100% cow.jpg";
        // The fragment after '#' is dropped from the path.
        QTest::newRow("a fragment is no part of the name") << "file:cow.jpg#1" << "cow.jpg";
        // Kept as they are: only the reader of the files knows the folder
        // they must lead into.
        QTest::newRow("absolute, as KWordQuiz writes it")
            << "file:///home/parent/Documents/birds/robin red.png" << "/home/parent/Documents/birds/robin red.png";
        QTest::newRow("absolute, localhost") << "file://localhost/home/a%20b/cow.jpg" << "/home/a b/cow.jpg";
        QTest::newRow("absolute path") << "/home/parent/cow.jpg" << "/home/parent/cow.jpg";
        // Absolute paths are not normalised; the ".." is kept for the caller to judge.
        QTest::newRow("absolute, climbing as written") << "file:///home/parent/../cow.jpg" << "/home/parent/../cow.jpg";
    }
    void acceptsAddressesInsideItsFolder()
    {
        QFETCH(QString, address);
        QFETCH(QString, path);
        // A single address is judged alone; an empty refusal means it was accepted.
        const kvtml::Reference reference = kvtml::reference(address);
        QCOMPARE(reference.refusal, QString());
        QCOMPARE(reference.path, path);
    }

    // Each refused as a whole, with its reason: a document that points
    // outside its folder, or asks for entities, is not one to trust at all.
    void refusesHostileDocuments_data()
    {
        // The reason is a substring of the expected error, so messages may carry extra detail such
        // as the address.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        // Wraps one image address in a minimal KVTML 2 document with one English entry, so each
        // row tests that address and nothing else.
        const auto withImage = [](const char *address) {
            return QByteArray(R"(<?xml version="1.0"?><kvtml version="2.0"><identifiers><identifier id="0"><locale>en</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>cow</text><image>)")
                + address + "</image></translation></entry></entries></kvtml>";
        };
        const QString outside = QStringLiteral("names a file outside its own folder");
        const QString windows = QStringLiteral("names a file on a Windows drive, which is not here");
        QTest::newRow("climbs out") << withImage("file:../../../etc/passwd") << outside;
        // "%2e%2e" must be decoded before the climb is judged; otherwise it would pass as an
        // ordinary folder name.
        QTest::newRow("climbs out, encoded") << withImage("file:images/%2e%2e/%2e%2e/secret.jpg") << outside;
        QTest::newRow("climbs out without a scheme") << withImage("../secret.jpg") << outside;
        QTest::newRow("climbs out, blanks unencoded") << withImage("file:my pictures/../../secret 1.jpg") << outside;
        // This reason includes the address in parentheses, so the message must quote it exactly.
        QTest::newRow("another host") << withImage("file://server/share/cow.jpg")
                                       << QStringLiteral("names a file on another computer (file://server/share/cow.jpg)");
        QTest::newRow("web address") << withImage("https://example.org/cow.jpg")
                                     << QStringLiteral("names something that is not a file beside it (https://example.org/cow.jpg)");
        QTest::newRow("drive letter") << withImage("C:/Users/cow.jpg") << windows;
        QTest::newRow("drive letter in a file address") << withImage("file:///C:/cow.jpg") << windows;
        // Backslashes are reported as a Windows path, even though the dots would also climb out.
        QTest::newRow("backslashes") << withImage("file:..\\..\\cow.jpg") << windows;
        QTest::newRow("no file at all") << withImage("file:") << QStringLiteral("names no file (file:)");
        // The picture address is legitimate; the sound address alone gets the whole document
        // refused.
        QTest::newRow("sound outside")
            << QByteArray(R"(<kvtml version="2.0"><identifiers><identifier id="0"><locale>it</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>mucca</text><image>file:mucca.jpg</image><sound>file:../../.ssh/id_rsa</sound></translation></entry></entries></kvtml>)")
            << outside;
        // French is not one of the game's languages, yet the document is still refused: addresses
        // are judged in every translation, not only in the ones the game uses.
        QTest::newRow("outside, in a language not read")
            << QByteArray(R"(<kvtml version="2.0"><identifiers><identifier id="0"><locale>fr</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>vache</text><image>file:../vache.jpg</image></translation></entry></entries></kvtml>)")
            << outside;

        // Ten references per level over nine levels. The expected reason is the declaration
        // itself, the same as for the single small entity in the next row.
        QTest::newRow("billion laughs")
            << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE kvtml [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<kvtml version="2.0"><information><title>&lol9;</title></information></kvtml>)")
            << QStringLiteral("declares entities");
        QTest::newRow("one harmless-looking entity")
            << QByteArray(R"(<!DOCTYPE kvtml [<!ENTITY cow "cow">]><kvtml version="2.0"><entries><entry id="0"><translation id="0"><text>&cow;</text></translation></entry></entries></kvtml>)")
            << QStringLiteral("declares entities");
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE kvtml [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                          "<kvtml version=\"2.0\"><information><title>&secret;</title></information></kvtml>")
            << QStringLiteral("declares entities");
        // This row expects a different message, one that mentions the entity expansion limit, not
        // "declares entities".
        QTest::newRow("parameter entities")
            << QByteArray(R"(<!DOCTYPE kvtml [<!ENTITY % a "<!ENTITY b 'bbbbbbbb'>"> %a;]><kvtml version="2.0"/>)")
            << QStringLiteral("entity expansion limit");
        // Any message containing "entity" passes here; the entity is used but declared only in the
        // outside doctype.
        QTest::newRow("entity from an outside doctype")
            << QByteArray("<?xml version=\"1.0\" standalone=\"no\"?><!DOCTYPE kvtml SYSTEM \"http://example.org/evil.dtd\">"
                          "<kvtml version=\"2.0\"><information><title>&evil;</title></information></kvtml>")
            << QStringLiteral("entity");

        QTest::newRow("not well-formed")
            << QByteArray(R"(<kvtml version="2.0"><entries><entry id="0"><translation id="0"><text>cow</translation></entry></entries></kvtml>)")
            << QStringLiteral("is not well-formed XML");
        // The first 900 bytes of the fixture stand for a file cut off partway through.
        QTest::newRow("cut off") << parleyDocument().left(900) << QStringLiteral("is not well-formed XML");
        // A lone 0xE9 byte is not valid UTF-8, so the declared encoding is broken.
        QTest::newRow("not UTF-8 though it says so")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kvtml version=\"2.0\"><information><title>caf\xe9</title></information></kvtml>")
            << QStringLiteral("is not well-formed XML");
        // Empty input only has to give a message containing "is not", which both the
        // not-well-formed and the not-a-vocabulary messages do.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("is not");
        QTest::newRow("another document") << QByteArray("<html><body>cow</body></html>") << QStringLiteral("is not a KDE vocabulary file");
        // The first KVTML format has no version attribute and uses e and o elements.
        QTest::newRow("the first KVTML")
            << QByteArray(R"(<kvtml encoding="UTF-8"><e><o>cow</o></e></kvtml>)")
            << QStringLiteral("older vocabulary format");
        QTest::newRow("an element inside a text")
            << QByteArray(R"(<kvtml version="2.0"><entries><entry id="0"><translation id="0"><text>c<b>o</b>w</text></translation></entry></entries></kvtml>)")
            << QStringLiteral("only text belongs");
    }
    void refusesHostileDocuments()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        const kvtml::ReadResult read = kvtml::read(document);
        // The match is on a substring, which lets the reason appear inside a longer message.
        QVERIFY2(read.error.contains(reason), qPrintable(read.error));
        // A refused document yields no items at all, not the ones read before the fault.
        QVERIFY(read.document.items.isEmpty());
    }

    // What Strawmill writes it reads back alike, names with characters XML
    // escapes or cannot hold included; the addresses are KDE's relative ones.
    void writtenDocumentReadsBack()
    {
        kvtml::Document document;
        // The title and author hold <, &, > and quotes, which the writer must escape to read back
        // equal.
        document.title = QStringLiteral("Kitchen <& garden>");
        document.author = QStringLiteral("Teacher \"Bea\"");
        kvtml::Item cup;
        // The trailing blank in "taza " must survive the round trip.
        cup.texts = {QStringLiteral("cup & saucer"), QStringLiteral("tazza"), QStringLiteral("taza ")};
        cup.image = QStringLiteral("images/cup.jpg");
        cup.sounds = {QStringLiteral("sounds/cup-en.wav"), QString(), QStringLiteral("sounds/cup-es.wav")};
        kvtml::Item mouse;
        // The \x01 character cannot appear in XML 1.0. It comes back as "mouse", so the writer
        // drops it and keeps the rest of the text.
        mouse.texts = {QStringLiteral("mouse\x01"), QStringLiteral("topo"), QStringLiteral("ratón")};
        // The accent and blank in the image path must come back unchanged through the written
        // address.
        mouse.image = QStringLiteral("images/ratón gris.jpg");
        document.items = {cup, mouse};

        const QByteArray bytes = kvtml::write(document);
        // Written addresses are relative with a file: prefix, and the doctype names kvtml2.dtd.
        QVERIFY(bytes.contains("<image>file:images/cup.jpg</image>"));
        QVERIFY(bytes.contains("<sound>file:sounds/cup-es.wav</sound>"));
        QVERIFY(bytes.contains("<!DOCTYPE kvtml PUBLIC \"kvtml2.dtd\""));

        const kvtml::ReadResult read = kvtml::read(bytes);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.document.title, document.title);
        QCOMPARE(read.document.author, document.author);
        QCOMPARE(read.document.items.size(), 2);
        // The sounds are compared whole, so the empty Italian sound in the middle slot must stay
        // empty and not shift the others.
        QCOMPARE(read.document.items[0].texts, cup.texts);
        QCOMPARE(read.document.items[0].sounds, cup.sounds);
        QCOMPARE(read.document.items[1].texts[0], QStringLiteral("mouse"));
        QCOMPARE(read.document.items[1].texts[2], QStringLiteral("ratón"));
        QCOMPARE(read.document.items[1].image, mouse.image);
    }

    // A written archive unpacks to the same bytes, its names in UTF-8,
    // whatever locale the program runs in.
    void archiveReadsBack_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("a UTF-8 locale") << QByteArrayLiteral("C.UTF-8");
        QTest::newRow("the C locale of a bare session") << QByteArrayLiteral("C");
    }

    void archiveReadsBack()
    {
        QFETCH(QByteArray, locale);
        // The current locale is copied into a QByteArray because the pointer setlocale returns may
        // be overwritten by the next call.
        const QByteArray before = std::setlocale(LC_ALL, nullptr);
        // Fails the row if the system lacks that locale.
        QVERIFY(std::setlocale(LC_ALL, locale.constData()));
        // The guard restores the locale on every exit, including the early return of a failed
        // QVERIFY, so later slots run in the usual locale.
        const auto restore = qScopeGuard([&before] { std::setlocale(LC_ALL, before.constData()); });

        QTemporaryDir dir;
        // About 300 KiB of filler followed by a marker, so a truncated copy loses the marker and
        // the comparison fails.
        const QByteArray picture = QByteArray(300 * 1024, '\x7f') + "end";
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("picture.jpg")), picture));
        const QString path = dir.filePath(QStringLiteral("set.zip"));
        // Each entry gives a name inside the archive and either a source file path or bytes held
        // in memory.
        const QString error = archive::writeZip(path, {
            {QStringLiteral("set.kvtml"), {}, QByteArrayLiteral("<kvtml/>"), true},
            {QStringLiteral("images/ratón.jpg"), dir.filePath(QStringLiteral("picture.jpg")), {}, false},
            {QStringLiteral("sounds/ratón-es.wav"), {}, QByteArray(5000, 'w'), true},
        });
        QCOMPARE(error, QString());

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        // The output folder must already exist; it is made just above.
        const archive::Extraction extraction = archive::extractZip(path, dir.filePath(QStringLiteral("out")));
        QCOMPARE(extraction.error, QString());
        // The files come back in the order they were written, under their UTF-8 names, in either
        // locale.
        QCOMPARE(extraction.files, QStringList({QStringLiteral("set.kvtml"), QStringLiteral("images/ratón.jpg"),
                                                QStringLiteral("sounds/ratón-es.wav")}));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("out/images/ratón.jpg"))), picture);
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("out/sounds/ratón-es.wav"))), QByteArray(5000, 'w'));
    }

    // A write that fails halfway leaves the file that was there as it was,
    // and no temporary file beside it.
    void failedArchiveWriteLeavesOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.zip"));
        QVERIFY(writeBytes(path, "the set shared yesterday"));
        // The second entry's source file was never created, so the write fails after the first
        // entry.
        const QString error = archive::writeZip(path, {
            {QStringLiteral("set.kvtml"), {}, QByteArrayLiteral("<kvtml/>"), true},
            {QStringLiteral("images/gone.jpg"), dir.filePath(QStringLiteral("gone.jpg")), {}, false},
        });
        // The error names the missing file.
        QVERIFY(error.contains(QStringLiteral("gone.jpg")));
        QCOMPARE(fileBytes(path), QByteArray("the set shared yesterday"));
        // Only the old set.zip remains: no temporary file and no partial output.
        QCOMPARE(tree(dir.path()), QStringList{QStringLiteral("set.zip")});

        // A progress callback that returns false cancels the write. The result is then a non-empty
        // message, and the old file stays untouched.
        const QString cancelled = archive::writeZip(path, {{QStringLiteral("a"), {}, "a", true}},
                                                    [](int, int) { return false; });
        QVERIFY(!cancelled.isEmpty());
        QCOMPARE(fileBytes(path), QByteArray("the set shared yesterday"));
    }

    // The harmless archive the hostile ones are made from unpacks whole.
    void unpacksHarmlessArchive()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        // The kind "good" asks the script for the plain archive the other kinds are built from.
        const QString archivePath = hostileArchive(QStringLiteral("good"), dir.filePath(QStringLiteral("good.zip")));
        const archive::Extraction extraction = archive::extractZip(archivePath, dir.filePath(QStringLiteral("out")));
        QCOMPARE(extraction.error, QString());
        // The listing includes the images folder itself, because tree lists folders too.
        QCOMPARE(tree(dir.filePath(QStringLiteral("out"))),
                 QStringList({QStringLiteral("images"), QStringLiteral("images/calf.jpg"), QStringLiteral("images/cow.jpg"),
                              QStringLiteral("set.kvtml")}));
        // The calf picture's size must match exactly: 128 KiB, 131072 bytes.
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("out/images/calf.jpg"))).size(), 128 * 1024);
    }

    // A set written as one file and unpacked again: every name in every
    // language (a missing one written as the game shows it), the pictures
    // and voices byte for byte; a picture per translation, as Parley wants.
    void sharedSetUnpacksAlike()
    {
        QTemporaryDir dir;
        Set set;
        set.name = QStringLiteral("Our kitchen");
        // The stems include a slash, and two names that differ only in case ("cup" and "Cup").
        const QStringList stems = {QStringLiteral("cup"), QStringLiteral("fork/knife"), QStringLiteral("Cup")};
        for (int i = 0; i < stems.size(); ++i) {
            Entry entry;
            entry.id = QString::number(i + 1);
            entry.name = stems[i];
            // Picture files are named by id, 1.jpg to 3.jpg, not by stem.
            entry.picture = dir.filePath(QStringLiteral("set/%1.jpg").arg(i + 1));
            // Hues 0, 90 and 180 give each picture different bytes, so a mix-up shows in the byte
            // comparison.
            QVERIFY(writePicture(entry.picture, QColor::fromHsv(i * 90, 200, 200), "JPEG"));
            set.entries.append(entry);
        }
        set.entries[0].names = {QStringLiteral("cup"), QStringLiteral("tazza"), QStringLiteral("taza")};
        // Only the Italian name is set here. The English and River Plate comparisons below then
        // check what nameFor returns for missing names.
        set.entries[1].names = {QString(), QStringLiteral("forchetta e coltello"), QString()};
        const QByteArray voice = QByteArray("RIFF....WAVEfmt ") + QByteArray(2000, '\x11');
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("set/1.it.wav")), voice));
        // Returns a path only for entry 1 in Italian and an empty string otherwise, so exactly one
        // voice file travels in the archive.
        const VoiceFinder voices = [](const Set &, const Entry &entry, int language) {
            return entry.id == QLatin1String("1") && language == Italian
                ? QFileInfo(entry.picture).path() + QStringLiteral("/1.it.wav") : QString();
        };

        const QString zip = dir.filePath(QStringLiteral("kitchen.zip"));
        // An empty string means the share succeeded.
        QCOMPARE(shareSet(set, zip, voices), QString());

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stage")));
        const SharedContent content = unpackShared(zip, dir.filePath(QStringLiteral("stage")));
        QCOMPARE(content.error, QString());
        QCOMPARE(content.skipped.size(), 0);
        QCOMPARE(content.title, set.name);
        // One picture per entry, compared in the same order.
        QCOMPARE(content.pictures.size(), set.entries.size());
        for (int i = 0; i < set.entries.size(); ++i) {
            const SharedPicture &picture = content.pictures[i];
            const Entry &entry = set.entries[i];
            QCOMPARE(picture.names.english, entry.nameFor(English));
            QCOMPARE(picture.names.italian, entry.nameFor(Italian));
            QCOMPARE(picture.names.riverPlate, entry.nameFor(RiverPlate));
            QCOMPARE(fileBytes(picture.path), fileBytes(entry.picture));
            QVERIFY(picture.path.startsWith(dir.filePath(QStringLiteral("stage/images/"))));
        }
        // The Italian voice comes back byte for byte; English has none, so its path is empty.
        QCOMPARE(fileBytes(content.pictures[0].voices[Italian]), voice);
        QCOMPARE(content.pictures[0].voices[English], QString());
        // Two pictures whose names differ only in case stay two files.
        QVERIFY(content.pictures[0].path != content.pictures[2].path);

        const QByteArray document = fileBytes(dir.filePath(QStringLiteral("stage/Our kitchen.kvtml")));
        // One image element per translation in each of three languages, for three entries: 3 × 3 =
        // 9.
        QCOMPARE(document.count("<image>file:images/"), 3 * 3);
        // The sound is named from the stem and the language code: "cup" in Italian becomes
        // cup-it.wav.
        QVERIFY(document.contains("<sound>file:sounds/cup-it.wav</sound>"));
    }

    // A .kvtml beside its pictures, as Parley leaves one: the pictures it
    // names come into the folder of our own, the rest is said. (One that
    // leads outside, through a link too, refuses the whole file:
    // tst_kdefiles.)
    void readsKvtmlBesideItsPictures()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("parley"));
        QVERIFY(QDir().mkpath(source));
        // Only the apple's picture and sound are created below. The pear's picture is left
        // missing, and the onion names none.
        QVERIFY(QFile::copy(QStringLiteral(STRAWMILL_TEST_DATA "/fruit.kvtml"), source + QStringLiteral("/fruit.kvtml")));
        QVERIFY(writePicture(source + QStringLiteral("/bilder/apfel.png"), Qt::red, "PNG"));
        QVERIFY(writeBytes(source + QStringLiteral("/sounds/apple.wav"), "RIFF apple"));

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stage")));
        const QString stage = dir.filePath(QStringLiteral("stage"));
        const SharedContent content = unpackShared(source + QStringLiteral("/fruit.kvtml"), stage);
        QCOMPARE(content.error, QString());
        QCOMPARE(content.title, QStringLiteral("Fruit & vegetables"));
        // One picture: the pear's file is missing and the onion has no picture.
        QCOMPARE(content.pictures.size(), 1);
        QCOMPARE(content.pictures[0].names.english, QStringLiteral("apple"));
        QCOMPARE(content.pictures[0].names.riverPlate, QStringLiteral("manzana"));
        // The picture's own name is the document's first translation, German here.
        QCOMPARE(content.pictures[0].name, QStringLiteral("Apfel"));
        QCOMPARE(fileBytes(content.pictures[0].path), fileBytes(source + QStringLiteral("/bilder/apfel.png")));
        QCOMPARE(fileBytes(content.pictures[0].voices[English]), QByteArray("RIFF apple"));
        QVERIFY(content.pictures[0].path.startsWith(stage));

        // Two items are skipped, in document order. The pear is listed by its picture's path, and
        // the onion by its first text because it names no file.
        QCOMPARE(content.skipped.size(), 2);
        QCOMPARE(content.skipped[0].file, QStringLiteral("pictures/pear green.png"));
        QCOMPARE(content.skipped[0].reason, QStringLiteral("not found beside the vocabulary file"));
        QCOMPARE(content.skipped[1].file, QStringLiteral("Zwiebel"));
        QCOMPARE(content.skipped[1].reason, QStringLiteral("no picture"));
        // Only the files that were found are copied, in their own folders; the .kvtml itself is
        // not placed in the stage.
        QCOMPARE(tree(stage), QStringList({QStringLiteral("bilder"), QStringLiteral("bilder/apfel.png"),
                                           QStringLiteral("sounds"), QStringLiteral("sounds/apple.wav")}));
    }

    // KDE's reader follows such an address; here the whole file is
    // refused and nothing of what it names is read or copied.
    void refusesDocumentNamingOutside_data()
    {
        QTest::addColumn<bool>("zipped");
        QTest::newRow("a .kvtml beside its pictures") << false;
        QTest::newRow("a .kvtml in a .zip") << true;
    }
    void refusesDocumentNamingOutside()
    {
        QFETCH(bool, zipped);
        QTemporaryDir dir;
        // secret.png lies one level above the shared folder, so "../secret.png" written in
        // shared/set.kvtml reaches it.
        QVERIFY(writePicture(dir.filePath(QStringLiteral("secret.png")), Qt::black, "PNG"));
        QVERIFY(writePicture(dir.filePath(QStringLiteral("shared/cow.png")), Qt::white, "PNG"));
        // Entry 0 is fine, entry 1 climbs out; the whole document must still be refused.
        const QByteArray document = R"(<kvtml version="2.0"><identifiers><identifier id="0"><locale>en</locale></identifier></identifiers>
<entries><entry id="0"><translation id="0"><text>cow</text><image>file:cow.png</image></translation></entry>
<entry id="1"><translation id="0"><text>secret</text><image>file:../secret.png</image></translation></entry></entries></kvtml>)";
        QString file = dir.filePath(QStringLiteral("shared/set.kvtml"));
        QVERIFY(writeBytes(file, document));
        // The zip holds only the document and cow.png. The outside file is named in the document
        // but not packed.
        if (zipped) {
            file = dir.filePath(QStringLiteral("shared.zip"));
            QCOMPARE(archive::writeZip(file, {{QStringLiteral("set.kvtml"), {}, document, true},
                                              {QStringLiteral("cow.png"), dir.filePath(QStringLiteral("shared/cow.png")), {}, false}}),
                     QString());
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stage")));
        const SharedContent content = unpackShared(file, dir.filePath(QStringLiteral("stage")));
        // The message quotes the offending address in parentheses.
        QVERIFY2(content.error.contains(QStringLiteral("names a file outside its own folder (file:../secret.png)")),
                 qPrintable(content.error));
        QVERIFY(content.pictures.isEmpty());
        // For the loose .kvtml the stage must stay empty, so even cow.png is not copied. For the
        // zip, the stage is not checked.
        if (!zipped)
            QCOMPARE(tree(dir.filePath(QStringLiteral("stage"))), QStringList());
    }

    void cancelStopsUnpacking()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        const QString archivePath = hostileArchive(QStringLiteral("good"), dir.filePath(QStringLiteral("good.zip")));
        // The callback counts its calls: it returns true for calls 1 and 2, then false on call 3
        // (++asked < 3).
        int asked = 0;
        const archive::Extraction extraction = archive::extractZip(archivePath, dir.filePath(QStringLiteral("out")),
                                                                   [&asked] { return ++asked < 3; });
        QVERIFY(extraction.cancelled);
        // The plain archive holds three files (see unpacksHarmlessArchive), so fewer than three
        // shows that extraction stopped early.
        QVERIFY(extraction.files.size() < 3);
    }
};

// Runs the tests under a QCoreApplication, with no window system needed.
QTEST_GUILESS_MAIN(ShareFileTest)
#include "tst_sharefile.moc"
