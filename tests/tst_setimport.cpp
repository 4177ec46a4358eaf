// Making a set from a real folder of files: which files become pictures,
// how they are stored, and what the summary says about the others.
#include "support/heiffile.h"
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/storage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing::pictures;

namespace {

// Everything under the storage root, so a test can see that nothing else
// (no work folder, no lock) was left.
QStringList rootContents(const QString &root)
{
    // Lists hidden and system entries too, so a leftover dot-file, work folder or lock would show.
    // The list is sorted by name, so a comparison with a one-element list is stable.
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds a QString from UTF-8 bytes, for the names with accented letters.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// One of the project's own photographs, at a phone's shape and a test's size.
QImage farmPhoto(const char *file, QSize size)
{
    // Scales the asset to exactly the size given, ignoring its shape, then converts it to RGB32.
    // The comparison with a decoded stored picture then runs pixel by pixel at one format.
    return QImage(QStringLiteral(STRAWMILL_ASSETS_DIR "/photos/") + QLatin1String(file))
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// How far two pictures of one size are apart: the mean difference of their
// colours, 0 to 255. A picture shown the wrong way up is far from upright.
double difference(const QImage &a, const QImage &b)
{
    // Pictures of different sizes count as the largest difference, 255.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Adds the absolute red, green and blue differences of each pixel pair.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Dividing by three channels times the pixel count gives the mean per channel. Identical
    // pictures give 0; all black against all white gives 255.
    return sum / (3.0 * a.width() * a.height());
}

// A small HEIC whose boxes claim that size: the picture data is the
// small one's, and only a decode would find out.
QByteArray heicClaiming(QSize size)
{
    // Encodes a real 64 x 48 HEIC, then rewrites every "ispe" box's width and height fields. Each
    // field is four bytes, most significant first, at 8 and 12 bytes past the box's type name. For
    // 20,000 that is the bytes 00 00 4E 20.
    QByteArray bytes = heifFile(photoLike(QSize(64, 48), 1), HeifCodec::Hevc);
    // The picture's size box, and those of its tiles where it has them.
    qsizetype found = 0;
    // Each search resumes four bytes past the last hit, so a box found once is not found again.
    // Every hit is counted.
    for (qsizetype ispe = bytes.indexOf("ispe"); ispe >= 0; ispe = bytes.indexOf("ispe", ispe + 4), ++found) {
        for (int i = 0; i < 4; ++i) {
            bytes[ispe + 8 + i] = char(quint32(size.width()) >> (24 - 8 * i));
            bytes[ispe + 12 + i] = char(quint32(size.height()) >> (24 - 8 * i));
        }
    }
    // With no box found, the result is empty. The file would then be reported as an empty file
    // rather than an oversized one, and the test would fail visibly.
    if (found == 0)
        return {};
    return bytes;
}

} // namespace

// Each test makes its own source and storage folders, runs an import and checks the summary lines
// and what was stored.
class SetImportTest : public QObject {
    Q_OBJECT

private slots:
    // The folder of the issue: each file that is left out is said with its
    // reason, and the set holds the rest with the names names.csv gives.
    void hostileFolderGivesTheSummaryAndAWholeSet()
    {
        // outside receives the files the folder's links point to, so the importer must refuse
        // links that lead outside the folder.
        QTemporaryDir base, outside, root;
        // The folder name becomes the set name, with underscores turned into blanks ("Grandma's
        // farm"). It also becomes the id, lowercased, with the apostrophe turned into a dash
        // ("grandma-s-farm").
        const QString folder = base.filePath(QStringLiteral("Grandma's_farm"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(HostileFolder::create(folder, outside.path()));

        // The import runs to its end in this call and reports through the Summary.
        const sets::Summary summary = sets::Importer(root.path(), folder).run();
        QCOMPARE(sets::summaryLines(summary), HostileFolder::summary());
        QVERIFY(!summary.cancelled);

        const sets::Storage storage(root.path());
        // After the import, the root holds only the new set's folder.
        QCOMPARE(rootContents(root.path()), QStringList{summary.setId});
        const std::optional<sets::Set> set = storage.load(summary.setId);
        QVERIFY(set);
        QCOMPARE(set->name, QStringLiteral("Grandma's farm"));
        QCOMPARE(summary.setId, QStringLiteral("grandma-s-farm"));
        QStringList shown;
        // Each entry is joined as source|name|English|Italian|River Plate. Where names.csv gives
        // no name for a language, nameFor falls back to the entry's name, as the hen's Italian and
        // all the tractor's show.
        for (const sets::Entry &entry : set->entries)
            shown << entry.sourceFile + QLatin1Char('|') + entry.name + QLatin1Char('|') + entry.nameFor(sets::English)
                    + QLatin1Char('|') + entry.nameFor(sets::Italian) + QLatin1Char('|')
                    + entry.nameFor(sets::RiverPlate);
        // In the order of the names, ids following it.
        QCOMPARE(shown, (QStringList{
                            u("big_red-tractor.jpg|big red tractor|big red tractor|big red tractor|big red tractor"),
                            u("cow.jpg|cow|Cow|Mucca|Vaca"),
                            u("dog.png|dog|Dog, the \"good\" one|Cane|Perro"),
                            u("Gänse.png|Gänse|Geese|Oche|Gansos, ánsares"),
                            u("hen.jpg|hen|Hen|hen|Gallina"),
                        }));
        // Ids run 1, 2, 3 in entry order. Every picture lies in the set's own folder, is stored as
        // JPEG whatever its source format (dog.png too), and has the size recorded in the entry.
        for (int i = 0; i < set->entries.size(); ++i) {
            const sets::Entry &entry = set->entries.at(i);
            QCOMPARE(entry.id, QString::number(i + 1));
            QCOMPARE(QFileInfo(entry.picture).dir().path(), QDir(root.path()).filePath(summary.setId));
            QImageReader reader(entry.picture);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), entry.size);
            QVERIFY(entry.author.isEmpty() && entry.licence.isEmpty());
        }
    }

    // The JPEG's EXIF orientation is applied once, when it is stored: the
    // hen's red quarter, on the left as stored, is on top as shown.
    void exifOrientationIsApplied_data()
    {
        // The stored hen is 80 x 40 with its red part on the left. Each row gives the orientation
        // tag, the size expected after it is applied, and where red and white must then be found.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("redAt"); // in fractions of 8 of the width and height
        QTest::addColumn<QPoint>("whiteAt");
        // Orientation 1 changes nothing. 6 and 8 turn the picture to 40 x 80 with red at the top
        // or the bottom. 3 puts red on the right.
        QTest::newRow("1: as stored") << 1 << QSize(80, 40) << QPoint(1, 4) << QPoint(7, 4);
        QTest::newRow("6: turned clockwise") << 6 << QSize(40, 80) << QPoint(4, 1) << QPoint(4, 7);
        QTest::newRow("8: turned anticlockwise") << 8 << QSize(40, 80) << QPoint(4, 7) << QPoint(4, 1);
        QTest::newRow("3: upside down") << 3 << QSize(80, 40) << QPoint(7, 4) << QPoint(1, 4);
    }
    void exifOrientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QPoint, redAt);
        QFETCH(QPoint, whiteAt);
        QTemporaryDir source, root;
        // The hen carries the orientation tag. The cow is a second, untagged picture, so the set
        // reaches the two pictures it needs.
        QVERIFY(writeFile(source.filePath(QStringLiteral("hen.jpg")), turnedJpeg(QSize(80, 40), quint16(orientation))));
        QVERIFY(writeFile(source.filePath(QStringLiteral("cow.jpg")), jpeg(QSize(60, 60), 1)));

        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("2 pictures added")});
        // Entries are in name order, so cow is at 0 and hen at 1.
        const sets::Entry hen = sets::Storage(root.path()).load(summary.setId)->entries.at(1);
        QCOMPARE(hen.sourceFile, QStringLiteral("hen.jpg"));
        QImageReader reader(hen.picture);
        reader.setAutoTransform(false); // what is stored, shown as it is
        const QImage stored = reader.read();
        QCOMPARE(stored.size(), shown);
        QCOMPARE(hen.size, shown);
        // Turns eighths into pixels. An x of 8 would be the width itself, one past the last
        // column, so one is taken off. With a width of 40, x = 4 gives column 20. No row uses a y
        // of 8.
        const auto at = [&stored](QPoint eighths) {
            return QColor(stored.pixel(eighths.x() * stored.width() / 8 - (eighths.x() == 8),
                                       eighths.y() * stored.height() / 8));
        };
        // Red means a strong red with little green; white only needs strong green.
        QVERIFY2(at(redAt).red() > 200 && at(redAt).green() < 60, qPrintable(at(redAt).name()));
        QVERIFY2(at(whiteAt).green() > 200, qPrintable(at(whiteAt).name()));
    }

    // Photographs from a phone: HEIC (one held upright, so stored on its
    // side with HEIF's rotation, one mirrored) and AVIF, made from the
    // farm photographs. Each is stored upright, as the photograph was.
    void heifPhotographsComeInUpright()
    {
        QTemporaryDir source, root;
        // The goat is photographed upright, 300 x 400; the others are 400 x 300.
        const QSize wide(400, 300);
        const QImage cow = farmPhoto("02-cow.jpg", wide);
        const QImage duck = farmPhoto("03-duck.jpg", wide);
        const QImage goat = farmPhoto("06-goat.jpg", wide.transposed());
        const QImage hen = farmPhoto("08-hen.jpg", wide);
        QVERIFY(writeFile(source.filePath(QStringLiteral("cow.heic")), heifFile(cow, HeifCodec::Hevc)));
        // The goat and the hen are written with transformed pixels and a value (6 and 2) passed to
        // heifFile. The checks below compare their stored pictures with the untransformed
        // photographs.
        QVERIFY(writeFile(source.filePath(QStringLiteral("goat.HEIC")),
                          heifFile(storedAs(goat, 6), HeifCodec::Hevc, 6)));
        QVERIFY(writeFile(source.filePath(QStringLiteral("duck.avif")), heifFile(duck, HeifCodec::Av1)));
        QVERIFY(writeFile(source.filePath(QStringLiteral("hen.heif")), heifFile(storedAs(hen, 2), HeifCodec::Hevc, 2)));

        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("4 pictures added")});
        const QList<sets::Entry> entries = sets::Storage(root.path()).load(summary.setId)->entries;
        // Listed in the order the entries come out, which follows the file names.
        const QList<std::pair<QString, QImage>> expected = {
            {QStringLiteral("cow.heic"), cow}, {QStringLiteral("duck.avif"), duck},
            {QStringLiteral("goat.HEIC"), goat}, {QStringLiteral("hen.heif"), hen}};
        QCOMPARE(entries.size(), expected.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto &[file, photo] = expected[i];
            QCOMPARE(entries[i].sourceFile, file);
            QImageReader reader(entries[i].picture);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            reader.setAutoTransform(false); // the stored pixels, as they are
            const QImage stored = reader.read().convertToFormat(QImage::Format_RGB32);
            // The stored size must match the upright photograph's, so the goat must come out 300 x
            // 400.
            QCOMPARE(stored.size(), photo.size());
            QCOMPARE(entries[i].size, photo.size());
            // A mean difference under 12 allows for the loss of two lossy encodings while still
            // telling the photograph apart.
            const double upright = difference(stored, photo);
            QVERIFY2(upright < 12, qPrintable(QStringLiteral("%1: %2").arg(file).arg(upright)));
            // The same photograph the wrong way round is far off.
            QVERIFY(difference(stored, photo.mirrored(true, true)) > 3 * upright);
        }
    }

    // A picture is stored no larger than the picture area at full screen on
    // a 2560 x 1440 screen (its shape kept), and never enlarged.
    void picturesFitThePictureArea_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<QSize>("stored");
        // The import's default fit area, checked against its constants in the first row.
        const QSize area = sets::importFit();
        // This row exists to check the area's constants. A 10 x 10 picture is smaller than any
        // area, so it is stored unchanged.
        QTest::newRow("the area as a 2560 x 1440 screen shows it") << QSize(10, 10) << QByteArray("jpeg") << area
                                                                   << QSize(10, 10);
        // Worked: 1155 / 4000 = 0.289 is smaller than 927 / 3000 = 0.309, so width bounds. 3000 x
        // 0.289 gives 866.
        QTest::newRow("a phone's 4000 x 3000 photograph") << QSize(4000, 3000) << QByteArray("jpeg") << area
                                                          << QSize(1155, 866);
        // 872 / 2000 = 0.436 is smaller than 700 / 1000, so width bounds, and the height is 1000 x
        // 0.436 = 436.
        QTest::newRow("landscape photograph, width bounds") << QSize(2000, 1000) << QByteArray("jpeg")
                                                            << QSize(872, 700) << QSize(872, 436);
        // 872 / 1600 = 0.545 is smaller than 700 / 1200 = 0.583, so width bounds: 1200 x 0.545 =
        // 654.
        QTest::newRow("4:3 photograph") << QSize(1600, 1200) << QByteArray("jpeg") << QSize(872, 700)
                                        << QSize(872, 654);
        // 700 / 1800 is smaller than 872 / 900, so height bounds: 900 x 700 / 1800 = 350.
        QTest::newRow("portrait, height bounds") << QSize(900, 1800) << QByteArray("png") << QSize(872, 700)
                                                 << QSize(350, 700);
        // 120 x 90 fits within 872 x 700 as it is, and is not enlarged.
        QTest::newRow("small stays small") << QSize(120, 90) << QByteArray("png") << QSize(872, 700)
                                           << QSize(120, 90);
    }
    void picturesFitThePictureArea()
    {
        QFETCH(QSize, original);
        QFETCH(QByteArray, format);
        QFETCH(QSize, fitInto);
        QFETCH(QSize, stored);
        // Only the first row checks the constants behind the area.
        if (QTest::currentDataTag() == QByteArray("the area as a 2560 x 1440 screen shows it")) {
            // The largest width (bull, 436) and height (sheep, 350) of the
            // built-in set, at the scale of a window of 792 x 544 at the
            // design size made 1440 high: 2.647.
            QCOMPARE(sets::pictureArea(), QSize(436, 350));
            QCOMPARE(fitInto, QSize(1155, 927));
        }
        QTemporaryDir source, root;
        // The picture under test is named "a." plus its format. The second picture, b.jpg, brings
        // the set to its minimum of two and sorts after it, so entries.first() is the one under
        // test.
        QVERIFY(writeFile(source.filePath(QStringLiteral("a.") + format),
                          encoded(photoLike(original, 1), format.constData())));
        QVERIFY(writeFile(source.filePath(QStringLiteral("b.jpg")), jpeg(QSize(20, 20), 2)));
        // The third argument replaces the default fit area.
        const sets::Summary summary = sets::Importer(root.path(), source.path(), fitInto).run();
        QCOMPARE(summary.added, 2);
        const sets::Entry entry = sets::Storage(root.path()).load(summary.setId)->entries.first();
        QCOMPARE(entry.size, stored);
        QCOMPARE(QImageReader(entry.picture).size(), stored);
    }

    // One file beside two good photographs: each kind of file in the folder
    // and what becomes of it. The format is read from the content.
    void eachKindOfFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // An empty reason means the file is added, giving 3 pictures. A reason of "-" means it is
        // passed over with no line in the summary.
        QTest::addColumn<QString>("reason"); // empty: it is added
        QTest::newRow("JPEG") << "a.jpg" << "jpeg" << "";
        QTest::newRow("PNG") << "a.png" << "png" << "";
        // The content decides the format: a PNG named .jpg is read as PNG.
        QTest::newRow("PNG named .jpg") << "a.jpg" << "png" << "";
        QTest::newRow("JPEG without an extension") << "a" << "jpeg" << "";
        QTest::newRow("GIF") << "a.gif" << "gif" << "";
        QTest::newRow("BMP") << "a.bmp" << "bmp" << "";
        QTest::newRow("transparent PNG") << "a.png" << "transparent" << "";
        QTest::newRow("HEIC") << "a.heic" << "heic" << "";
        QTest::newRow("AVIF named .jpg") << "a.jpg" << "avif" << "";
        QTest::newRow("text named .jpg") << "a.jpg" << "text" << "a text file, not a picture";
        QTest::newRow("shopping list") << "list.txt" << "text" << "a text file, not a picture";
        QTest::newRow("bytes of no known kind") << "a.jpg" << "noise" << "not a picture this program can read";
        QTest::newRow("cut-off HEIC") << "a.heic" << "cut heic" << "damaged";
        QTest::newRow("HEIF with a header only") << "a.heic" << "heif header" << "damaged";
        // 20,000 x 20,000 is 400 megapixels, read from the boxes before any decoding.
        QTest::newRow("HEIC claiming 20,000 x 20,000") << "a.heic" << "huge heic" << "over 100 megapixels";
        QTest::newRow("JPEG XL") << "a.jxl" << "jpeg xl" << "a JPEG XL picture: save it as JPEG first";
        QTest::newRow("JPEG XL in its container") << "a.jxl" << "jpeg xl box" << "a JPEG XL picture: save it as JPEG first";
        QTest::newRow("Canon RAW") << "a.cr2" << "cr2" << "a camera RAW photograph: save it as JPEG first";
        QTest::newRow("Nikon RAW, built like a TIFF") << "a.NEF" << "tiff" << "a camera RAW photograph: save it as JPEG first";
        QTest::newRow("PDF") << "a.pdf" << "pdf" << "a PDF document, not a picture: save its pictures as JPEG first";
        QTest::newRow("phone video") << "a.mp4" << "mp4" << "a video, not a picture: save a still of it as JPEG first";
        QTest::newRow("QuickTime video") << "a.mov" << "mov" << "a video, not a picture: save a still of it as JPEG first";
        QTest::newRow("SVG drawing") << "a.svg" << "svg" << "an SVG drawing: save it as PNG first";
        QTest::newRow("vocabulary file")
            << "a.kvtml" << "kvtml" << u("a vocabulary file: add it with \u201cAdd pictures from a file\u2026\u201d");
        QTest::newRow("zero bytes") << "a.jpg" << "empty" << "empty file";
        QTest::newRow("cut-off JPEG") << "a.jpg" << "cut jpeg" << "damaged";
        QTest::newRow("cut-off PNG") << "a.png" << "cut png" << "damaged";
        QTest::newRow("JPEG with a broken header") << "a.jpg" << "broken header" << "damaged";
        QTest::newRow("PNG header of 100,000 x 100,000") << "a.png" << "huge header" << "over 100 megapixels";
        // 10,001 x 10,000 is 100,010,000 pixels, just over the 100,000,000 limit.
        QTest::newRow("PNG header of 10,001 x 10,000") << "a.png" << "just over" << "over 100 megapixels";
        // The file is 64 MiB plus one byte; exactly 64 MiB would not trip the limit.
        QTest::newRow("file of 64 MB and a byte") << "a.jpg" << "65 MB" << "over 64 MB";
        QTest::newRow("link to a picture outside") << "a.jpg" << "link out" << "a link to another file";
        QTest::newRow("link to a picture beside it") << "a.jpg" << "link in" << "a link to another file";
        QTest::newRow("link to a device") << "a.jpg" << "device link" << "a link to another file";
        QTest::newRow("FIFO") << "a.jpg" << "fifo" << "not an ordinary file";
        // The name is made only of blanks, dashes and underscores, so nothing is left to name the
        // picture.
        QTest::newRow("name of blanks only") << "_-_.jpg" << "jpeg" << "no name can be made from the file's name";
        QTest::newRow("subfolder: not looked into") << "a" << "folder" << "-";
        QTest::newRow("hidden file: passed over") << ".a.jpg" << "jpeg" << "-";
        QTest::newRow("unreadable file") << "a.jpg" << "unreadable" << "could not be read";
    }
    void eachKindOfFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir source, outside, root;
        const QString path = source.filePath(file);
        // Two good JPEGs are always present, so a set is made even when the file under test is
        // refused. That gives 2 or 3 pictures.
        QVERIFY(writeFile(source.filePath(QStringLiteral("good1.jpg")), jpeg(QSize(64, 48), 1)));
        QVERIFY(writeFile(source.filePath(QStringLiteral("good2.jpg")), jpeg(QSize(64, 48), 2)));
        // A whole 160 x 120 JPEG, reused by the jpeg, cut, broken, oversized and link cases.
        const QByteArray whole = jpeg(QSize(160, 120), 3);
        if (kind == QLatin1String("jpeg")) {
            QVERIFY(writeFile(path, whole));
        } else if (kind == QLatin1String("gif")) {
            QVERIFY(writeFile(path, gif()));
        } else if (kind == QLatin1String("png") || kind == QLatin1String("bmp")) {
            QVERIFY(writeFile(path, encoded(photoLike(QSize(50, 40), 4), qPrintable(kind))));
        } else if (kind == QLatin1String("transparent")) {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QVERIFY(writeFile(path, encoded(image, "png")));
        } else if (kind == QLatin1String("heic") || kind == QLatin1String("avif")) {
            QVERIFY(writeFile(path, heifFile(photoLike(QSize(64, 48), 4),
                                             kind == QLatin1String("heic") ? HeifCodec::Hevc : HeifCodec::Av1)));
        } else if (kind == QLatin1String("cut heic")) {
            const QByteArray bytes = heifFile(photoLike(QSize(160, 120), 4), HeifCodec::Hevc);
            QVERIFY(writeFile(path, bytes.left(bytes.size() / 2)));
        } else if (kind == QLatin1String("heif header")) {
            // A 24-byte file holding only an opening box and no picture data.
            QVERIFY(writeFile(path, QByteArray("\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00mif1heic", 24)));
        } else if (kind == QLatin1String("huge heic")) {
            // The small HEIC whose boxes claim 20,000 x 20,000.
            QVERIFY(writeFile(path, heicClaiming(QSize(20000, 20000))));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(path, "Nothing to see here.\n\teggs, 6\r\nflour\n"));
        } else if (kind == QLatin1String("noise")) {
            // 3,000 bytes of a computed pattern, so that no known file header can match.
            QByteArray bytes(3000, '\0');
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919) >> 3);
            QVERIFY(writeFile(path, bytes));
        } else if (kind == QLatin1String("jpeg xl")) {
            // Bytes the importer must recognise as JPEG XL, followed by filler. The reason depends
            // on recognising the start, not on decoding.
            QVERIFY(writeFile(path, QByteArray("\xFF\x0A\xFA\x7F\x01\x90\x08\x06\x01", 9) + QByteArray(500, '\x55')));
        } else if (kind == QLatin1String("jpeg xl box")) {
            QVERIFY(writeFile(path, QByteArray("\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14" "ftypjxl \0\0\0\0jxl ", 32)
                                        + QByteArray(500, '\x55')));
        } else if (kind == QLatin1String("cr2")) {
            // A Canon RAW start followed by filler; the importer must name the kind, not read the
            // picture.
            QVERIFY(writeFile(path, QByteArray("II*\0\x10\0\0\0CR\x02\0", 12) + QByteArray(2000, '\x01')));
        } else if (kind == QLatin1String("tiff")) {
            // What a NEF starts with; Qt's TIFF reader, where it is there,
            // would show the small preview inside as the photograph.
            QVERIFY(writeFile(path, QByteArray("II*\0\x08\0\0\0\x01\0\xFE\0\x04\0\x01\0\0\0\x01\0\0\0", 22)
                                        + QByteArray(2000, '\x01')));
        } else if (kind == QLatin1String("pdf")) {
            // Starts with a PDF header; the rest is a minimal body.
            QVERIFY(writeFile(path, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"));
        } else if (kind == QLatin1String("mp4") || kind == QLatin1String("mov")) {
            // The brand is written both as the major brand and in the compatible list, so the mp4
            // and mov cases differ only by brand.
            const QByteArray brand = kind == QLatin1String("mp4") ? "isom" : "qt  ";
            QVERIFY(writeFile(path, QByteArray("\0\0\0\x18" "ftyp", 8) + brand + QByteArray("\0\0\x02\0", 4) + brand
                                        + "mp41" + QByteArray("\0\0\0\x08" "free", 8) + QByteArray(2000, '\x02')));
        } else if (kind == QLatin1String("svg")) {
            QVERIFY(writeFile(path, "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                    "height=\"10\"><rect width=\"10\" height=\"10\"/></svg>\n"));
        } else if (kind == QLatin1String("kvtml")) {
            QVERIFY(writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kvtml PUBLIC \"kvtml2.dtd\" "
                                    "\"http://edu.kde.org/kvtml/kvtml2.dtd\">\n<kvtml version=\"2.0\"/>\n"));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, {}));
        } else if (kind == QLatin1String("cut jpeg")) {
            // Two thirds of a valid JPEG: the header reads, but decoding runs out of data.
            QVERIFY(writeFile(path, whole.left(whole.size() * 2 / 3)));
        } else if (kind == QLatin1String("cut png")) {
            const QByteArray bytes = png(QSize(160, 120), 5);
            // Half of a valid PNG.
            QVERIFY(writeFile(path, bytes.left(bytes.size() / 2)));
        } else if (kind == QLatin1String("broken header")) {
            QByteArray bytes = whole;
            // Bytes 20 to 399 are overwritten, spoiling the header while keeping the file's
            // length.
            for (qsizetype i = 20; i < 400; ++i)
                bytes[i] = char(i * 37);
            QVERIFY(writeFile(path, bytes));
        } else if (kind == QLatin1String("huge header")) {
            // A PNG whose header claims a size it does not hold.
            QVERIFY(writeFile(path, pngClaiming(QSize(100000, 100000))));
        } else if (kind == QLatin1String("just over")) {
            QVERIFY(writeFile(path, pngClaiming(QSize(10001, 10000))));
        } else if (kind == QLatin1String("65 MB")) {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly));
            QCOMPARE(large.write(whole), whole.size());
            // The content starts as a valid JPEG, so only the file's size can refuse it.
            QVERIFY(large.resize(64 * 1024 * 1024 + 1)); // sparse: costs no disk
        } else if (kind == QLatin1String("link out")) {
            QVERIFY(writeFile(outside.filePath(QStringLiteral("secret.jpg")), whole));
            // A link to a valid picture outside the folder.
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.jpg")), path));
        } else if (kind == QLatin1String("link in")) {
            // Even a link to a picture inside the folder is refused as a link, not counted as a
            // duplicate of good1.jpg.
            QVERIFY(QFile::link(source.filePath(QStringLiteral("good1.jpg")), path));
        } else if (kind == QLatin1String("device link")) {
            // A link to a device.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading with no writer blocks, so the test would hang if the
            // importer opened it instead of refusing it as not an ordinary file.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            // A subfolder named "a" holding a picture. With its "-" reason, neither the folder nor
            // inside.jpg may add a picture or a summary line.
            QVERIFY(QDir(source.path()).mkdir(file));
            QVERIFY(writeFile(path + QStringLiteral("/inside.jpg"), whole));
        } else if (kind == QLatin1String("unreadable")) {
            // The superuser ignores permission bits, so the file could still be read.
            if (::geteuid() == 0)
                QSKIP("the superuser reads every file");
            QVERIFY(writeFile(path, whole));
            // Only the owner's write permission is kept, so the file cannot be read.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }

        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        // 3 pictures are added when the file is accepted, 2 when it is refused or passed over.
        QStringList expected{reason.isEmpty() ? QStringLiteral("3 pictures added") : QStringLiteral("2 pictures added")};
        // Refused files add a line "file: reason"; passed-over ones ("-") add nothing.
        if (!reason.isEmpty() && reason != QLatin1String("-"))
            expected << file + QStringLiteral(": ") + reason;
        QCOMPARE(sets::summaryLines(summary), expected);
        // Whatever the file was, nothing but the set's folder is left in the root.
        QCOMPARE(rootContents(root.path()), QStringList{summary.setId});
    }

    // WebP and TIFF come with the image formats plugins: read when they are there.
    void pluginFormatsAreRead_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("WebP") << QByteArray("webp");
        QTest::newRow("TIFF") << QByteArray("tiff");
    }
    void pluginFormatsAreRead()
    {
        QFETCH(QByteArray, format);
        // The writer is needed to make the test file and the reader to import it; either one
        // missing skips the row.
        if (!QImageWriter::supportedImageFormats().contains(format)
            || !QImageReader::supportedImageFormats().contains(format))
            QSKIP("no image plugin for this format here (qt6-image-formats-plugins)");
        QTemporaryDir source, root;
        // A 120 x 80 picture in the plugin's format; apple.jpg is the second picture a set needs.
        QVERIFY(writeFile(source.filePath(QStringLiteral("leaf.") + format),
                          encoded(photoLike(QSize(120, 80), 1), format.constData())));
        QVERIFY(writeFile(source.filePath(QStringLiteral("apple.jpg")), jpeg(QSize(60, 60), 2)));
        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("2 pictures added")});
        // apple.jpg comes first by name, so the leaf is at 1.
        const sets::Entry leaf = sets::Storage(root.path()).load(summary.setId)->entries.at(1);
        QCOMPARE(leaf.name, QStringLiteral("leaf"));
        // 120 x 80 is within the fit area, so it is stored at its own size.
        QCOMPARE(leaf.size, QSize(120, 80));
    }

    // Two files with one name: the one that came into the folder first
    // stays. The names compared are the file's own and, as names.csv gives
    // them, those of each language; letter case does not tell them apart.
    void sameNameKeepsTheFirst_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("named"); // pictures of the set that names.csv names
        // The same base name with a different extension is a clash.
        QTest::newRow("same base name") << "dog.png" << "dog.jpg" << QByteArray() << 0;
        // Blanks, dashes and underscores count alike, so "big dog" and "big_-dog" clash.
        QTest::newRow("blanks, dashes and underscores") << "big dog.jpg" << "big_-dog.png" << QByteArray() << 0;
        QTest::newRow("letter case") << "Dog.jpg" << "dog.jpg" << QByteArray() << 0;
        // The same name in composed and decomposed Unicode form is a clash.
        QTest::newRow("NFC and NFD") << u("Gänse.jpg") << u("Ga\u0308nse.png") << QByteArray() << 0;
        // The Italian names "cane" and "Cane" differ only in case, so puppy.jpg clashes with
        // dog.jpg. The kept dog gets its name from the table, hence "1 picture".
        QTest::newRow("Italian name from the table")
            << "dog.jpg" << "puppy.jpg" << QByteArray("file,Italian\ndog.jpg,cane\npuppy.jpg,Cane\n") << 1;
        // puppy.jpg's English name equals dog.jpg's file name. The dropped puppy was the only file
        // the table named, so no names-taken line appears.
        QTest::newRow("English name equal to a file's") << "dog.jpg" << "puppy.jpg"
                                                        << QByteArray("file,English\npuppy.jpg,dog\n") << 0;
    }
    void sameNameKeepsTheFirst()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, csv);
        QFETCH(int, named);
        QTemporaryDir source, root;
        // Both times lie in the past: the first file gets early, the second ten seconds later.
        const QDateTime early = QDateTime::currentDateTimeUtc().addSecs(-100);
        // Written in the reverse order, so only the times tell which came first.
        QVERIFY(writeFile(source.filePath(second), jpeg(QSize(30, 30), 1), early.addSecs(10)));
        QVERIFY(writeFile(source.filePath(first), jpeg(QSize(30, 30), 2), early));
        // zebra.jpg clashes with nothing, so the count is 2: the first file and the zebra.
        QVERIFY(writeFile(source.filePath(QStringLiteral("zebra.jpg")), jpeg(QSize(30, 30), 3), early));
        // Without a table there is no names-taken line.
        if (!csv.isEmpty())
            QVERIFY(writeFile(source.filePath(QStringLiteral("names.csv")), csv));
        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        QStringList expected{QStringLiteral("2 pictures added")};
        if (named)
            expected << QStringLiteral("Names taken from names.csv for 1 picture");
        // The clash line names the dropped file and the kept one.
        expected << second + QStringLiteral(": same name as ") + first;
        QCOMPARE(sets::summaryLines(summary), expected);
    }

    // What names.csv cannot give is said under its name; the pictures come
    // in all the same, with their files' names.
    void namesTableProblemsAreSaid_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("englishOfA");
        // The table is found whatever the case of its name, and the summary uses the name as
        // saved.
        QTest::newRow("saved as Names.CSV")
            << QByteArray("file,English\na.jpg,Apple\n")
            << QStringList{"Names taken from Names.CSV for 1 picture"} << "Apple";
        // A row for a file that is not in the folder is passed over without a line.
        QTest::newRow("a row for a missing file is left alone")
            << QByteArray("file,English\na.jpg,Apple\nz.jpg,Zebra\n")
            << QStringList{"Names taken from names.csv for 1 picture"} << "Apple";
        // An empty cell gives no name. a.jpg gets only English and b.jpg only Italian, and both
        // count as named.
        QTest::newRow("a name for each")
            << QByteArray("file,English,Italian\na.jpg,Apple,\nb.jpg,,Banana\n")
            << QStringList{"Names taken from names.csv for 2 pictures"} << "Apple";
        // When the table is refused as a whole, a.jpg's English name falls back to its file name,
        // "a".
        QTest::newRow("no file column")
            << QByteArray("name,English\na.jpg,Apple\n")
            << QStringList{"names.csv: the first line must name the columns: file,English,Italian,River Plate Spanish; "
                           "no names were taken from it"}
            << "a";
        QTest::newRow("quote not closed") << QByteArray("file,English\na.jpg,\"Apple\n")
                                          << QStringList{"names.csv: line 2: a quote is not closed; no names were "
                                                         "taken from it"}
                                          << "a";
        // \xE9 on its own is not valid UTF-8, so the whole table is refused.
        QTest::newRow("Windows-1252") << QByteArray("file,English\na.jpg,Caf\xE9\n")
                                      << QStringList{"names.csv: not UTF-8 text; no names were taken from it"} << "a";
        QTest::newRow("unknown column")
            << QByteArray("file,English,French\na.jpg,Apple,Pomme\n")
            << QStringList{"Names taken from names.csv for 1 picture",
                           "names.csv: column \"French\" is not one of file, English, Italian, River Plate Spanish"}
            << "Apple";
        // The second row for a.jpg is left out, so the first name, Apple, stays.
        QTest::newRow("a file named twice")
            << QByteArray("file,English\na.jpg,Apple\na.jpg,Pear\n")
            << QStringList{"Names taken from names.csv for 1 picture",
                           "names.csv: line 3: a.jpg is named on line 2 already; left out"}
            << "Apple";
        // A 256-character name is refused. No other name is taken, so no names-taken line appears,
        // and a.jpg keeps "a".
        QTest::newRow("name too long")
            << QByteArray("file,English\na.jpg,") + QByteArray(256, 'x') + "\n"
            << QStringList{"names.csv: line 2: a name is longer than 255 characters; the file's name is used instead"}
            << "a";
    }
    void namesTableProblemsAreSaid()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, lines);
        QFETCH(QString, englishOfA);
        QTemporaryDir source, root;
        QVERIFY(writeFile(source.filePath(QStringLiteral("a.jpg")), jpeg(QSize(30, 30), 1)));
        QVERIFY(writeFile(source.filePath(QStringLiteral("b.jpg")), jpeg(QSize(30, 30), 2)));
        // Only the "saved as Names.CSV" row writes the table under that name.
        const QString tableName = QTest::currentDataTag() == QByteArray("saved as Names.CSV") ? QStringLiteral("Names.CSV")
                                                                                              : QStringLiteral("names.csv");
        QVERIFY(writeFile(source.filePath(tableName), csv));
        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        // The table's lines follow the count line, in the order of each row's list.
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("2 pictures added")} + lines);
        // a.jpg sorts first, so it is the entry whose English name is checked.
        QCOMPARE(sets::Storage(root.path()).load(summary.setId)->entries.first().nameFor(sets::English), englishOfA);
    }

    // At most 1,000 pictures: the ones beyond are listed; at least 2, or no set.
    void limitsOfASet_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("beyond");
        // A single picture makes no set. 1,002 pictures give 1,000 added and 2 listed beyond.
        QTest::newRow("one") << 1 << 0 << 0;
        QTest::newRow("two") << 2 << 2 << 0;
        QTest::newRow("1,002") << 1002 << 1000 << 2;
    }
    void limitsOfASet()
    {
        QFETCH(int, pictures);
        QFETCH(int, added);
        QFETCH(int, beyond);
        QTemporaryDir source, root;
        const QByteArray tiny = png(QSize(4, 4), 1);
        // The files get times one second apart, starting 10,000 seconds ago, so p1 is the oldest
        // and the highest number the newest.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-10000);
        for (int i = 1; i <= pictures; ++i)
            QVERIFY(writeFile(source.filePath(QStringLiteral("p%1.png").arg(i)), tiny, start.addSecs(i)));
        // readme.txt gets the earliest time. Its line still comes after the limit lines.
        QVERIFY(writeFile(source.filePath(QStringLiteral("readme.txt")), "x", start));
        const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
        QCOMPARE(summary.added, added);
        QStringList expected;
        if (added == 0)
            expected << QStringLiteral("No set was made: a set needs at least 2 pictures.");
        else
            expected << QStringLiteral("%1 pictures added").arg(added);
        // The newest files are the ones beyond the limit.
        for (int i = pictures - beyond + 1; i <= pictures; ++i)
            expected << QStringLiteral("p%1.png: a set takes at most 1,000 pictures").arg(i);
        expected << QStringLiteral("readme.txt: a text file, not a picture");
        QCOMPARE(sets::summaryLines(summary), expected);
        // With no set made, the root stays empty.
        QCOMPARE(rootContents(root.path()), added ? QStringList{summary.setId} : QStringList());
        if (added)
            QCOMPARE(sets::Storage(root.path()).load(summary.setId)->entries.size(), added);
    }

    // Two imports of one folder make two sets, the second under an id of its own.
    void secondImportOfAFolderIsASetOfItsOwn()
    {
        QTemporaryDir base, root;
        // The underscore becomes a blank in the name. The id drops the accent, turning "è" into
        // "e" in "frutta-e-buona".
        const QString folder = base.filePath(u("Frutta è_buona"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/pear.jpg"), jpeg(QSize(30, 30), 1)));
        QVERIFY(writeFile(folder + QStringLiteral("/plum.jpg"), jpeg(QSize(30, 30), 2)));
        const sets::Summary first = sets::Importer(root.path(), folder).run();
        // The same folder imported again gets "-2" added to the id.
        const sets::Summary second = sets::Importer(root.path(), folder).run();
        QCOMPARE(first.setId, QStringLiteral("frutta-e-buona"));
        QCOMPARE(second.setId, QStringLiteral("frutta-e-buona-2"));
        // Both sets are listed; they carry the same name, taken from the folder.
        const QList<sets::Set> all = sets::Storage(root.path()).list();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().name, u("Frutta è buona"));
    }

    void missingFolderMakesNoSet()
    {
        QTemporaryDir root;
        // A folder that does not exist makes no set and leaves nothing in the root.
        const sets::Summary summary = sets::Importer(root.path(), root.filePath(QStringLiteral("nowhere"))).run();
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("No set was made: the folder cannot be read.")});
        QCOMPARE(rootContents(root.path()), QStringList());
    }
};

// A GUI-less test main, so the tests run without a display.
QTEST_GUILESS_MAIN(SetImportTest)
#include "tst_setimport.moc"
