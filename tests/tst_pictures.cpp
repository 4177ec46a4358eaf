// Every compiled-in photograph decodes as the colour picture the table promises,
// and the window shows it at its own size.
#include "support/fakes.h"

#include "assets/pictures.h"
#include "qt/quizwindow.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Stays all zero with found false when no start-of-frame marker is met.
struct FrameHeader {
    bool found = false;
    bool progressive = false;
    int width = 0;
    int height = 0;
    int components = 0;
};

// The first start-of-frame marker: baseline (C0) or progressive (C2).
FrameHeader readFrameHeader(const QByteArray &jpeg)
{
    // Bytes are cast to unsigned char so the shifts below combine 0 to 255 values, not
    // sign-extended negatives.
    const auto byte = [&jpeg](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    qsizetype i = 2; // after the start-of-image marker
    // The bound keeps every read up to i + 9 inside the data; the walk stops at the first position
    // that does not hold a 0xFF marker byte.
    while (i + 9 < jpeg.size() && byte(i) == 0xFF) {
        const unsigned char marker = byte(i + 1);
        // Segment length is big-endian and counts its own two bytes but not the two marker bytes,
        // hence the step of 2 + length below.
        const int length = byte(i + 2) << 8 | byte(i + 3);
        if (marker == 0xC0 || marker == 0xC2)
            return {true, marker == 0xC2, byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6), byte(i + 9)};
        i += 2 + length;
    }
    return {};
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // One window is shared by every row, so it is built and laid out only once.
    std::unique_ptr<ui::qt::QuizWindow> m_window; // at the design size

private slots:
    void initTestCase()
    {
        // Scripted dialogs, a recording speaker and a history file in a temporary folder keep the
        // window away from real dialogs, sound and the user's data.
        ui::qt::QuizParts parts;
        parts.dialogs = std::make_unique<testing::ScriptedDialogs>();
        parts.speaker = std::make_unique<testing::RecordingSpeaker>();
        parts.historyFile = m_home.filePath(QStringLiteral("history.sqlite"));
        m_window = std::make_unique<ui::qt::QuizWindow>(std::move(parts));
        m_window->show();
        // Waits until the window is on screen, so child widget sizes are settled before rows
        // compare them.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() { m_window.reset(); }

    void everyPictureDecodesInColourAtItsTableSize_data()
    {
        QTest::addColumn<int>("number");
        // One row per picture, numbered 1 to PictureCount inclusive and named after its resource
        // path.
        for (int number = 1; number <= assets::PictureCount; ++number)
            QTest::newRow(assets::picture(number).resource) << number;
    }
    void everyPictureDecodesInColourAtItsTableSize()
    {
        QFETCH(int, number);
        const assets::PictureInfo &info = assets::picture(number);
        QFile file(QString::fromLatin1(info.resource));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        const FrameHeader header = readFrameHeader(bytes);
        QVERIFY(header.found);
        // Three components means a colour JPEG; a greyscale one has a single component.
        QCOMPARE(header.components, 3);
        // Picture 16 is expected to be the only progressive JPEG; every other row must be
        // baseline.
        QCOMPARE(header.progressive, number == 16); // only the rabbit
        QCOMPARE(header.width, info.width);
        QCOMPARE(header.height, info.height);

        QImageReader reader(QString::fromLatin1(info.resource));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(info.width, info.height));
        QVERIFY(!image.isGrayscale());
        // The author must be present and not empty.
        QVERIFY(info.author && *info.author);

        // Pixel for pixel at the design size: neither stretched nor squashed.
        const auto *shown = m_window->findChild<QWidget *>(QStringLiteral("Image1_%1").arg(number));
        QVERIFY(shown);
        // The shown widget must match the decoded size exactly, so the picture is drawn without
        // scaling.
        QCOMPARE(shown->size(), image.size());
    }

    void theIconComesInBothSizes()
    {
        for (int size : {16, 32}) {
            // Each icon is loaded from the resource named after its pixel size, and must be square
            // at that size.
            const QImage icon(QStringLiteral(":/icon/strawmill-%1.png").arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
