// A phone's photograph on a large screen: a set's picture imported from a
// 4000 x 3000 photograph, the window full screen on a 2560 x 1440 screen,
// is drawn from at least as many pixels as it covers, never enlarged.
#include "support/fakes.h"
#include "support/picturefolder.h"

#include "qt/fonts.h"
#include "qt/picturesmenu.h"
#include "qt/quizwindow.h"
#include "sets/importer.h"
#include "sets/storage.h"

#include <QAction>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using ui::MenuId;

class SharpScreenTest : public QObject {
    Q_OBJECT

private slots:
    void aPhotographIsNotEnlargedAtFullScreen()
    {
        QTemporaryDir dir;
        const QString photos = dir.filePath(QStringLiteral("Holiday"));
        QVERIFY(QDir().mkpath(photos));
        // The farm's cow made a phone's photograph, and a second picture.
        const QImage cow = QImage(QStringLiteral(STRAWMILL_ASSETS_DIR "/photos/02-cow.jpg"))
                               .scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(pictures::writeFile(photos + QStringLiteral("/cow.jpg"), pictures::encoded(cow, "jpeg", 90)));
        QVERIFY(pictures::writeFile(photos + QStringLiteral("/hen.jpg"), pictures::jpeg(QSize(4000, 3000), 2)));
        const QString root = dir.filePath(QStringLiteral("sets"));
        const sets::Summary summary = sets::Importer(root, photos).run();
        QCOMPARE(summary.added, 2);
        const sets::Set set = *sets::Storage(root).load(summary.setId);

        ui::qt::installFontSubstitutions();
        ui::qt::QuizParts parts;
        parts.dialogs = std::make_unique<ScriptedDialogs>();
        parts.setsFolder = root;
        ui::qt::QuizWindow window(std::move(parts));
        QCOMPARE(window.screen()->size(), QSize(2560, 1440));
        // No window manager runs here to honour a full-screen request: the
        // window is given the whole screen, frameless, as full screen does.
        window.setGeometry(window.screen()->geometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.frameGeometry(), QRect(0, 0, 2560, 1440));
        window.picturesMenu()->refresh();
        QVERIFY(window.picturesMenu()->choose(set.id));
        window.action(MenuId::Start)->trigger();

        const game::Game &game = window.form1().game();
        QWidget *picture = nullptr;
        QTRY_VERIFY((picture = window.findChild<QWidget *>(QStringLiteral("Image1_%1").arg(game.CurrentAnimal)))
                    && picture->isVisible());
        const sets::Entry &entry = set.entries.at(game.CurrentAnimal - 1);
        QCOMPARE(QImageReader(entry.picture).size(), entry.size);
        const QSize covered = picture->size() * picture->devicePixelRatioF();
        // The design scaled up until its height fills the screen less the
        // menu bar: the picture is large, and its stored copy larger still.
        QVERIFY2(covered.width() >= 1100, qPrintable(QStringLiteral("%1 x %2").arg(covered.width()).arg(covered.height())));
        QVERIFY2(covered.width() <= entry.size.width() && covered.height() <= entry.size.height(),
                 qPrintable(QStringLiteral("%1 x %2 shown from %3 x %4")
                                .arg(covered.width())
                                .arg(covered.height())
                                .arg(entry.size.width())
                                .arg(entry.size.height())));
        // What is drawn is the photograph, not an empty frame.
        const QImage shown = picture->grab().toImage();
        QCOMPARE(shown.size(), covered);
        QVERIFY(shown.pixelColor(shown.rect().center()) != picture->palette().window().color());
    }
};

QTEST_MAIN(SharpScreenTest)
#include "tst_sharpscreen.moc"
