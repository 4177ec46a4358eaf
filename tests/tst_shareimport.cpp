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
