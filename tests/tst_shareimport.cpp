// A shared file made a set through the import: a hostile one makes none and
// writes nothing outside the storage; one shared by Strawmill comes back
// the same set; one that Parley left beside its pictures is read.
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/share.h"
#include "sets/storage.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace sets;
using namespace testing::pictures;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything under root, links not followed, as paths relative to root.
QStringList tree(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// A hostile archive of that kind, made by Python's zipfile.
QString hostileArchive(const QString &kind, const QString &path, const QString &extra = {})
{
    QProcess python;
    python.start(QStringLiteral(STRAWMILL_PYTHON), {QStringLiteral(STRAWMILL_HOSTILE_ZIP), kind, path, extra});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    return QFile::exists(path) ? path : QString();
}

// Where a telephone's camera says a photo was taken: an EXIF APP1 segment
// whose GPS directory holds latitude 51 deg 30' 26" N and longitude 0 deg 7' 39" W.
QByteArray exifWithPlace()
{
    // Big-endian, as the TIFF header's "MM" says.
    const auto u16 = [](int v) {
        const char bytes[] = {char(v >> 8), char(v & 0xFF)};
        return QByteArray(bytes, 2);
    };
    const auto u32 = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
        return QByteArray(bytes, 4);
    };
    const auto entry = [&](int tag, int type, quint32 count, const QByteArray &value) {
        return u16(tag) + u16(type) + u32(count) + value.leftJustified(4, '\0');
    };
    // IFD0 at 8 (one entry: the GPS directory at 26); the GPS directory
    // (four entries) ends at 26 + 2 + 48 + 4 = 80, its rationals after it.
    QByteArray tiff("MM\x00\x2A", 4);
    tiff += u32(8) + u16(1) + entry(0x8825, 4, 1, u32(26)) + u32(0);
    tiff += u16(4);
    tiff += entry(0x0001, 2, 2, "N");
    tiff += entry(0x0002, 5, 3, u32(80));
    tiff += entry(0x0003, 2, 2, "W");
    tiff += entry(0x0004, 5, 3, u32(104));
    tiff += u32(0);
    for (quint32 value : {51u, 30u, 26u, 0u, 7u, 39u})
        tiff += u32(value) + u32(1);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    return QByteArray("\xFF\xE1", 2) + u16(int(payload.size()) + 2) + payload;
}

// A JPEG as a telephone writes it: the place in its EXIF and a comment.
QByteArray photoWithPlace(QSize size, quint32 seed)
{
    QImage image = photoLike(size, seed);
    image.setText(QStringLiteral("Description"), QStringLiteral("Grandma's farm, 12 Mill Lane"));
    QByteArray bytes = encoded(image, "jpeg");
    bytes.insert(2, exifWithPlace());
    return bytes;
}

// A PNG as a photo editor writes it: XMP, with the place, in a text chunk.
QByteArray pngWithPlace(QSize size, quint32 seed)
{
    QImage image = photoLike(size, seed);
    image.setText(QStringLiteral("XML:com.adobe.xmp"),
                  QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                 "<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:GPSLatitude=\"51,30.43N\""
                                 " exif:GPSLongitude=\"0,7.65W\"/></rdf:RDF></x:xmpmeta>"));
    return encoded(image, "png");
}

// The markers of a JPEG's segments before its first scan.
QList<int> segmentsBeforeScan(const QByteArray &jpeg)
{
    QList<int> markers;
    for (qsizetype offset = 2; offset + 3 < jpeg.size() && uchar(jpeg.at(offset)) == 0xFF;) {
        const int marker = uchar(jpeg.at(offset + 1));
        if (marker == 0xDA)
            return markers;
        markers.append(marker);
        offset += 2 + (uchar(jpeg.at(offset + 2)) << 8 | uchar(jpeg.at(offset + 3)));
    }
    markers.append(-1); // the segments do not add up
    return markers;
}

} // namespace

class ShareImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each refused with its reason in the summary; no set, no work folder
    // left; nothing written anywhere but under the storage root.
    void refusesHostileArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("maxBytes"); // 0: the program's own limit
        QTest::newRow("dot-dot in a name") << "dotdot" << "holds a name that leads out of its folder (images/../../escaped.jpg)" << 0LL;
        QTest::newRow("absolute name") << "absolute" << "holds an absolute name" << 0LL;
        QTest::newRow("drive letter") << "driveletter" << "holds a name with a drive letter or colon (C:/escaped.jpg)" << 0LL;
        QTest::newRow("backslashes beside slashes") << "backslash" << "holds a name with a backslash" << 0LL;
        // libarchive makes '/' of these where a Windows archiver wrote them.
        QTest::newRow("only backslashes") << "onlybackslashes" << "holds a name" << 0LL;
        QTest::newRow("symbolic link") << "symlink" << "holds a symbolic link (images/link.jpg)" << 0LL;
        QTest::newRow("link to a folder, then a file through it") << "symlinkdir" << "holds a symbolic link (images/up)" << 0LL;
        QTest::newRow("block device") << "device" << "holds a device or other special file (images/disk.jpg)" << 0LL;
        QTest::newRow("character device") << "chardevice" << "holds a device or other special file (images/null.jpg)" << 0LL;
        QTest::newRow("hard link, in a tar named .zip") << "hardlink" << "is neither a shared set (.zip) nor a vocabulary file" << 0LL;
        QTest::newRow("the same name twice") << "twice" << "holds images/cow.jpg twice" << 0LL;
        QTest::newRow("name not UTF-8") << "notutf8" << "holds a name that is not valid UTF-8" << 0LL;
        QTest::newRow("zip bomb: ratio") << "ratio" << "unpacks to more than 100 times its size" << 0LL;
        QTest::newRow("zip bomb: sizes that lie") << "lyingsize" << "unpacks to more than 100 times its size" << 0LL;
        QTest::newRow("zip bomb: too much in all") << "large" << "unpacks to more than 2 MB" << 2LL * 1024 * 1024;
        QTest::newRow("zip bomb: too many files") << "entries" << "holds more than 5000 files" << 0LL;
        QTest::newRow("truncated") << "truncated" << "is damaged or cut off" << 0LL;
        QTest::newRow("corrupt") << "corrupt" << "is damaged or cut off" << 0LL;
        QTest::newRow("not an archive") << "notzip" << "is neither a shared set (.zip) nor a vocabulary file" << 0LL;
    }
    void refusesHostileArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(qint64, maxBytes);

        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("storage"));
        const QString archivePath = hostileArchive(kind, dir.filePath(QStringLiteral("hostile.zip")),
                                                   dir.filePath(QStringLiteral("escaped.jpg")));
        QVERIFY(!archivePath.isEmpty());

        archive::Limits limits;
        if (maxBytes > 0)
            limits.maxBytes = maxBytes;
        const Summary summary = sharedFileImporter(root, archivePath, importFit(), limits).run();
        QVERIFY2(summary.error.startsWith(QStringLiteral("No set was made: hostile.zip ")), qPrintable(summary.error));
        QVERIFY2(summary.error.contains(reason), qPrintable(summary.error));
        QVERIFY(summary.setId.isEmpty());
        QVERIFY(!summary.cancelled);

        QCOMPARE(Storage(root).list().size(), 0);
        QCOMPARE(tree(root), QStringList());
        QCOMPARE(tree(dir.path()), (QStringList{QStringLiteral("hostile.zip"), QStringLiteral("storage")}));
    }

    // Shared from one storage and read into another: the same set, names in
    // every language, pictures to the pixel, voices to the byte.
    void sharedSetComesBackTheSame()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Fruit_bowl"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/apple.jpg"), jpeg(QSize(640, 480), 1)));
        QVERIFY(writeFile(folder + QStringLiteral("/pear.png"), png(QSize(300, 500), 2)));
        QVERIFY(writeFile(folder + QStringLiteral("/big-plum.jpg"), jpeg(QSize(3000, 2000), 3)));
        QVERIFY(writeFile(folder + QStringLiteral("/ciruela_roja.jpg"), jpeg(QSize(800, 600), 4)));
        QVERIFY(writeFile(folder + QStringLiteral("/names.csv"),
                          QStringLiteral("file,English,Italian,River Plate Spanish\n"
                                         "apple.jpg,Apple,Mela,Manzana\n"
                                         "pear.png,Pear,\"Pera, verde\",\n"
                                         "big-plum.jpg,,,Ciruela grande\n")
                              .toUtf8()));
        const QString first = dir.filePath(QStringLiteral("home1"));
        const Summary made = Importer(first, folder).run();
        QCOMPARE(made.error, QString());
        const Set set = *Storage(first).load(made.setId);
        QCOMPARE(set.entries.size(), 4);
        // A parent's voices for some of the names.
        QHash<QString, QByteArray> voices;
        for (int i = 0; i < set.entries.size(); ++i) {
            for (int language : {English, RiverPlate}) {
                if ((i + language) % 2)
                    continue;
                const QString path = voiceFile(set, set.entries[i], language);
                const QByteArray wave = "RIFF" + QByteArray::number(i * 10 + language) + QByteArray(3000 + i, char(i));
                QVERIFY(writeFile(path, wave));
                voices.insert(set.entries[i].nameFor(English) + QString::number(language), wave);
            }
        }

        const QString zip = dir.filePath(QStringLiteral("Fruit bowl.zip"));
        QCOMPARE(shareSet(set, zip, voiceFile), QString());

        const QString second = dir.filePath(QStringLiteral("home2"));
        const Summary read = sharedFileImporter(second, zip).run();
        QCOMPARE(read.error, QString());
        QCOMPARE(summaryLines(read), QStringList{QStringLiteral("4 pictures added")});
        const Set back = *Storage(second).load(read.setId);
        QCOMPARE(back.name, set.name);
        QCOMPARE(back.entries.size(), set.entries.size());
        int voicesBack = 0;
        for (const Entry &entry : set.entries) {
            const auto same = std::find_if(back.entries.begin(), back.entries.end(), [&](const Entry &other) {
                return other.nameFor(English) == entry.nameFor(English);
            });
            QVERIFY2(same != back.entries.end(), qPrintable(entry.nameFor(English)));
            for (int language : {English, Italian, RiverPlate}) {
                QCOMPARE(same->nameFor(language), entry.nameFor(language));
                const QString voice = voiceFile(back, *same, language);
                const QByteArray expected = voices.value(entry.nameFor(English) + QString::number(language));
                QCOMPARE(fileBytes(voice), expected);
                voicesBack += QFile::exists(voice);
            }
            const QImage original(entry.picture);
            const QImage copy(same->picture);
            QVERIFY(!original.isNull());
            QCOMPARE(copy.size(), original.size());
            QVERIFY2(copy == original, qPrintable(entry.nameFor(English)));
        }
        QCOMPARE(voicesBack, voices.size());
    }

    // A .kvtml that Parley left beside its pictures (KDE's format, written by
    // hand): the entries with a picture make the set, named in the languages
    // the document has; the rest is said.
    void readsKvtmlBesideItsPictures()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("parley"));
        for (const char *sub : {"bilder", "pictures", "sounds"})
            QVERIFY(QDir(source).mkpath(QLatin1String(sub)));
        QVERIFY(QFile::copy(QStringLiteral(STRAWMILL_TEST_DATA "/fruit.kvtml"), source + QStringLiteral("/fruit.kvtml")));
        QVERIFY(writeFile(source + QStringLiteral("/bilder/apfel.png"), png(QSize(200, 150), 5)));
        QVERIFY(writeFile(source + QStringLiteral("/pictures/pear green.png"), png(QSize(150, 200), 6)));
        QVERIFY(writeFile(source + QStringLiteral("/sounds/apple.wav"), "RIFF an apple"));

        const QString root = dir.filePath(QStringLiteral("storage"));
        const Summary summary = sharedFileImporter(root, source + QStringLiteral("/fruit.kvtml")).run();
        QCOMPARE(summaryLines(summary), (QStringList{QStringLiteral("2 pictures added"),
                                                     QStringLiteral("Zwiebel: no picture")}));
        const Set set = *Storage(root).load(summary.setId);
        QCOMPARE(set.name, QStringLiteral("Fruit & vegetables"));
        QStringList shown;
        for (const Entry &entry : set.entries)
            shown << entry.sourceFile + QLatin1Char('|') + entry.nameFor(English) + QLatin1Char('|')
                    + entry.nameFor(Italian) + QLatin1Char('|') + entry.nameFor(RiverPlate);
        QCOMPARE(shown, (QStringList{QStringLiteral("bilder/apfel.png|apple|Apfel|manzana"),
                                     QStringLiteral("pictures/pear green.png|pear|Birne|Birne")}));
        QCOMPARE(fileBytes(voiceFile(set, set.entries[0], English)), QByteArray("RIFF an apple"));
        QCOMPARE(QImage(set.entries[1].picture).size(), QSize(150, 200));
        // What it came from is as it was, and nothing is left but the set.
        QCOMPARE(tree(source).size(), 7);
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{summary.setId});
    }

    // A shared file may hold up to 5,000 files: one of exactly that many
    // is read, one more is refused.
    void aSharedFileHoldsAtMostTheLargestNumberOfFiles_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("read");
        QTest::newRow("one less than the largest") << 4999 << true;
        QTest::newRow("the largest") << 5000 << true;
        QTest::newRow("one more") << 5001 << false;
    }
    void aSharedFileHoldsAtMostTheLargestNumberOfFiles()
    {
        QFETCH(int, files);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QList<archive::Member> members = {
            {QStringLiteral("farm.kvtml"), {}, QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml version=\"2.0\"><identifiers><identifier id=\"0\">"
                "<locale>en</locale></identifier></identifiers><entries>"
                "<entry id=\"0\"><translation id=\"0\"><text>cow</text><image>file:images/cow.jpg</image></translation></entry>"
                "<entry id=\"1\"><translation id=\"0\"><text>pig</text><image>file:images/pig.jpg</image></translation></entry>"
                "</entries></kvtml>\n"), true},
            {QStringLiteral("images/cow.jpg"), {}, jpeg(QSize(64, 48), 1), false},
            {QStringLiteral("images/pig.jpg"), {}, jpeg(QSize(64, 48), 2), false},
        };
        // The rest: the sounds of a vocabulary that did not name them.
        for (int i = int(members.size()); i < files; ++i)
            members.append({QStringLiteral("sounds/%1.wav").arg(i), {}, QByteArray("RIFF"), true});
        const QString zip = dir.filePath(QStringLiteral("farm.zip"));
        QCOMPARE(archive::writeZip(zip, members), QString());

        const QString root = dir.filePath(QStringLiteral("storage"));
        const Summary summary = sharedFileImporter(root, zip).run();
        if (read) {
            QCOMPARE(summary.error, QString());
            QCOMPARE(Storage(root).load(summary.setId)->entries.size(), 2);
        } else {
            QCOMPARE(summary.error, QStringLiteral("No set was made: farm.zip holds more than 5000 files."));
            QCOMPARE(tree(root), QStringList());
        }
    }

    // Photos from a telephone or a photo editor carry where they were
    // taken and other words: none of it is kept in the set, so the file
    // "Share this set" makes tells nobody where a child lives. A JPEG
    // that fits already comes in through a vocabulary file beside it,
    // which keeps a plain picture byte for byte.
    void aSharedSetTellsNoPlace_data()
    {
        QTest::addColumn<bool>("vocabulary"); // through a .kvtml beside the photos, or a folder import
        QTest::addColumn<QSize>("photoSize");
        QTest::newRow("a folder of photos") << false << QSize(1600, 1200);
        QTest::newRow("a vocabulary file beside photos that fit") << true << QSize(320, 240);
    }
    void aSharedSetTellsNoPlace()
    {
        QFETCH(bool, vocabulary);
        QFETCH(QSize, photoSize);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("farm"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/images")));
        QVERIFY(writeFile(folder + QStringLiteral("/images/cow.jpg"), photoWithPlace(photoSize, 1)));
        QVERIFY(writeFile(folder + QStringLiteral("/images/pig.png"), pngWithPlace(QSize(300, 200), 2)));
        const QString root = dir.filePath(QStringLiteral("storage"));
        Summary made;
        if (vocabulary) {
            QVERIFY(writeFile(folder + QStringLiteral("/farm.kvtml"), QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvtml version=\"2.0\"><identifiers><identifier id=\"0\">"
                "<locale>en</locale></identifier></identifiers><entries>"
                "<entry id=\"0\"><translation id=\"0\"><text>cow</text><image>file:images/cow.jpg</image></translation></entry>"
                "<entry id=\"1\"><translation id=\"0\"><text>pig</text><image>file:images/pig.png</image></translation></entry>"
                "</entries></kvtml>\n")));
            made = sharedFileImporter(root, folder + QStringLiteral("/farm.kvtml")).run();
        } else {
            made = Importer(root, folder + QStringLiteral("/images")).run();
        }
        QCOMPARE(summaryLines(made), QStringList{QStringLiteral("2 pictures added")});
        const Set set = *Storage(root).load(made.setId);

        const QString zip = dir.filePath(QStringLiteral("farm.zip"));
        QCOMPARE(shareSet(set, zip), QString());
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const archive::Extraction shared = archive::extractZip(zip, out);
        QCOMPARE(shared.error, QString());
        QStringList pictures = shared.files.filter(QRegularExpression(QStringLiteral("^images/")));
        QCOMPARE(pictures.size(), 2);
        for (const Entry &entry : set.entries)
            pictures << entry.picture; // the set's own copies too
        for (const QString &picture : std::as_const(pictures)) {
            const QString path = QFileInfo(picture).isAbsolute() ? picture : out + QLatin1Char('/') + picture;
            const QByteArray bytes = fileBytes(path);
            QVERIFY2(!QImage::fromData(bytes).isNull(), qPrintable(picture));
            for (const int marker : segmentsBeforeScan(bytes))
                QVERIFY2(marker == 0xE0 || (marker >= 0xC0 && marker <= 0xDF),
                         qPrintable(QStringLiteral("%1 keeps a segment 0x%2").arg(picture).arg(marker, 0, 16)));
            for (const QByteArray &told : {QByteArray("GPS"), QByteArray("Mill Lane"), exifWithPlace().mid(50, 40)})
                QVERIFY2(!bytes.contains(told), qPrintable(picture + QStringLiteral(" tells ") + QString::fromLatin1(told.toHex())));
        }
    }

    // Cancelled while it unpacks: no set, nothing left.
    void cancelLeavesNothing()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("storage"));
        const QString archivePath = hostileArchive(QStringLiteral("good"), dir.filePath(QStringLiteral("good.zip")));
        const Summary summary = sharedFileImporter(root, archivePath).run([](int, int) { return false; });
        QVERIFY(summary.cancelled);
        QCOMPARE(summary.error, QStringLiteral("No set was made: the import was cancelled."));
        QCOMPARE(tree(root), QStringList());
    }
};

QTEST_GUILESS_MAIN(ShareImportTest)
#include "tst_shareimport.moc"
