// The card faces as the real window draws them, through the font substitutions.
#include "ui/lastingsettings.h"
#include "support/fakes.h"

#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using ui::MenuId;

namespace {

// A window whose words are kept instead of spoken.
struct SpeakingWindow {
    // The lambda runs while the window is being constructed, keeping a raw pointer to the
    // recording speaker before the QuizParts take ownership of it; the window then owns the
    // speaker for as long as the pointer is used.
    SpeakingWindow()
        : window([this] {
            ui::qt::QuizParts parts;
            auto recording = std::make_unique<testing::RecordingSpeaker>();
            speaker = recording.get();
            parts.speaker = std::move(recording);
            return parts;
        }())
    {
        window.show();
    }
    void clickCard(int i)
    {
        // Cards are found by object name, so card 1 is the child named "Label1"; findChild returns
        // null when no such child exists.
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("Label%1").arg(i)), Qt::LeftButton);
    }
    // Reads the caption from the window's model rather than from its QAction, so it also checks
    // what the model kept, not only what the menu shows.
    QString voiceCaption() { return window.model().menus[MenuId::Voice].caption; }

    // Declared before window so that its default nullptr is set first and the constructor's lambda
    // then overwrites it; if it followed window, this initializer would run afterwards and wipe
    // out the pointer.
    testing::RecordingSpeaker *speaker = nullptr;
    ui::qt::QuizWindow window;
};

} // namespace

class OptionsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode and the cleared settings make the first window start from defaults, so voice
        // is on.
        QStandardPaths::setTestModeEnabled(true); // the settings of this machine stay out
        ui::LastingSettings::waitForWrites(); // what the last window changed, then nothing
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).clear();
        // Installed before any window is built, so every card font resolves through the
        // substitutions.
        ui::qt::installFontSubstitutions();
    }

    // Three windows run one after another, each destroyed at the end of its block, so each new
    // window reads the voice choice the one before it left.
    void voiceChoiceIsKeptForTheNextStart()
    {
        {
            SpeakingWindow w;
            QCOMPARE(w.voiceCaption(), QStringLiteral("Voice : On"));
            w.window.action(MenuId::Start)->trigger();
            w.clickCard(1);
            // Exactly one utterance, and its text is the clicked card's caption.
            QCOMPARE(w.speaker->said.size(), 1);
            QCOMPARE(w.speaker->said.first().text, w.window.model().Label(1).caption());
            w.window.action(MenuId::VoiceOff)->trigger();
            QCOMPARE(w.window.action(MenuId::Voice)->text(), QStringLiteral("Voice : Off"));
            QVERIFY(w.window.action(MenuId::VoiceOff)->isChecked());
            QVERIFY(!w.window.action(MenuId::VoiceOn)->isChecked());
            w.clickCard(1);
            // The count stays at one: with voice off, a click on a card says nothing.
            QCOMPARE(w.speaker->said.size(), 1);
        }
        {
            SpeakingWindow w;
            QCOMPARE(w.voiceCaption(), QStringLiteral("Voice : Off"));
            QVERIFY(w.window.model().menus[MenuId::VoiceOff].checked);
            w.window.action(MenuId::Start)->trigger();
            w.clickCard(1);
            QVERIFY(w.speaker->said.isEmpty());
            // Turned back on, so the third window checks that On is kept too, and the stored
            // settings end as the test found them.
            w.window.action(MenuId::VoiceOn)->trigger();
        }
        SpeakingWindow w;
        QCOMPARE(w.voiceCaption(), QStringLiteral("Voice : On"));
        QVERIFY(w.window.model().menus[MenuId::VoiceOn].checked);
    }

    void cardsShowTheSubstituteFaceWhole_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QString>("family");
        QTest::newRow("cursive: a brush script") << MenuId::Cursive << "Kaushan Script";
        QTest::newRow("capitals: a condensed sans") << MenuId::Capitals << "DejaVu Sans Condensed";
    }
    void cardsShowTheSubstituteFaceWhole()
    {
        QFETCH(MenuId, command);
        QFETCH(QString, family);
        ui::qt::QuizWindow window;
        window.show();
        window.action(MenuId::Start)->trigger();
        window.action(command)->trigger();
        auto *card = window.findChild<QWidget *>(QStringLiteral("Label1"));
        QVERIFY(card);
        // QFontInfo reports the family actually matched, not the one requested, so this checks
        // that the substitution took effect.
        QCOMPARE(QFontInfo(card->font()).family(), family);

        // A slanted last letter reaches past its advance; the card must still hold it.
        for (const QString &caption : {QStringLiteral("Colt"), QStringLiteral("Mouse"), QStringLiteral("Rabbit")}) {
            window.model().Label(1).setCaption(caption);
            // Pushes the model's new caption onto the card widget before it is measured.
            window.sync();
            const QFontMetricsF metrics(card->font());
            const QRectF ink = metrics.boundingRect(caption);
            // The text is centred by its advance, so its pen origin sits at start; the ink box is
            // relative to that origin. Example: width 200, advance 120 gives start 40; ink from -2
            // to 125 spans 38 to 165, inside 0 to 200.
            const qreal start = (card->width() - metrics.horizontalAdvance(caption)) / 2;
            // Half a pixel of slack on either side allows for rounding in the metrics.
            QVERIFY2(start + ink.left() >= -0.5 && start + ink.right() <= card->width() + 0.5,
                     qPrintable(QStringLiteral("%1 is cut off").arg(caption)));
        }
    }
};

QTEST_MAIN(OptionsWindowTest)
#include "tst_optionswindow.moc"
