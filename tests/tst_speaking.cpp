// Which names are read aloud, when, and in which voice.
#include "support/fakes.h"

#include "game/answering.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using ui::MenuId;
using ui::Voice;
using Said = RecordingSpeaker::Said;
using Played = RecordingSpeaker::Played;

// Registered so that Voice and lists of Played can be data columns and be fetched with QFETCH in
// the data-driven tests below.
Q_DECLARE_METATYPE(Voice)
Q_DECLARE_METATYPE(QList<Played>)

namespace testing {
// Declared in namespace testing beside RecordingSpeaker, so QTest's lookup finds it when a
// QCOMPARE of Said values fails and prints text, voice number and pause count instead of raw
// bytes.
char *toString(const RecordingSpeaker::Said &said)
{
    // QTest::toString hands back a new[] buffer that the test framework deletes after printing the
    // message.
    return QTest::toString(QStringLiteral("%1 (voice %2, after %3 pauses)")
                               .arg(said.text)
                               .arg(static_cast<int>(said.voice))
                               .arg(said.pausesBefore));
}
// The same for Played: the sound as its enum number, then the name that follows it, which is empty
// for a sound played alone.
char *toString(const RecordingSpeaker::Played &played)
{
    return QTest::toString(QStringLiteral("sound %1, then \"%2\" (after %3 pauses)")
                               .arg(static_cast<int>(played.sound))
                               .arg(played.then)
                               .arg(played.pausesBefore));
}
} // namespace testing

namespace {

// Pictures 2 and 3 in play: the script of zero draws shows picture 3 with
// its name on card 1, in the top slot.
constexpr int Shown = 3;

// Answers by dragging: the click picks card up, the move with the left button held carries it, and
// the release drops it on the current animal's picture, so the answer is judged by whether the
// card's name belongs to that picture.
void dropOnPicture(Rig &rig, int card)
{
    const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
    rig.form1.Label_Click(card);
    // Ten pixels in from the picture's top-left corner, so the pointer lands inside the picture
    // rather than on its border.
    rig.form1.Form_MouseMove(game::LeftButton, picture.left + 10, picture.top + 10);
    rig.form1.Form_MouseUp();
}

} // namespace

class SpeakingTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a language menu, the picture to draw into play, and the text and voice its
    // click must produce.
    void aClickReadsTheCardInItsLanguagesVoice_data()
    {
        QTest::addColumn<MenuId>("language");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<Voice>("voice");
        QTest::newRow("English") << MenuId::English << 3 << "Duck" << Voice::English;
        QTest::newRow("Italian") << MenuId::Italian << 3 << "Anatra" << Voice::Italian;
        QTest::newRow("River Plate") << MenuId::RiverPlatan << 3 << "Pato" << Voice::RiverPlate;
        // The name keeps its blank on the card and in judging, not in the voice.
        QTest::newRow("River Plate, trailing blank") << MenuId::RiverPlatan << 13 << "Pollito" << Voice::RiverPlate;
    }
    // The language is chosen before the game starts, so the cards already carry that language's
    // names when card 1 is clicked.
    void aClickReadsTheCardInItsLanguagesVoice()
    {
        QFETCH(MenuId, language);
        QFETCH(int, picture);
        QFETCH(QString, spoken);
        QFETCH(Voice, voice);
        Rig rig;
        rig.form1.menuChosen(language);
        rig.start({2, picture});
        // Guards the premise: the requested picture must be the current one, so card 1 holds its
        // name.
        QCOMPARE(rig.game().CurrentAnimal, picture);
        rig.form1.Label_Click(1);
        // Exactly one word, read with no pause before it: the click speaks at once.
        QCOMPARE(rig.speaker.said, (QList<Said>{{spoken, voice, 0}}));
        QVERIFY(rig.form.HiLiteShape.visible); // speaking leaves the click's own work alone
    }

    void aRightAnswerIsReadBeforeTheSwell_data()
    {
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("drop") << true;
        QTest::newRow("double-click") << false;
    }
    // Both ways of answering right read the name before the swell begins.
    void aRightAnswerIsReadBeforeTheSwell()
    {
        QFETCH(bool, byDrop);
        Rig rig;
        rig.start({2, Shown});
        if (byDrop) {
            dropOnPicture(rig, 1);
        } else {
            rig.form1.Label_Click(1);
            // A double-click arrives after a click, as it does from a real mouse; that click
            // speaks too, which is why the name appears twice below.
            rig.form1.Label_DblClick(1);
        }
        // The click, then the answer with no step of the swell run yet; the
        // swell itself keeps all its steps.
        QCOMPARE(rig.speaker.said, (QList<Said>{{"Duck", Voice::English, 0}, {"Duck", Voice::English, 0}}));
        // One answer's feedback records 41 pauses, the same count the game-end and voice-off tests
        // build on (41, 82, 3 × 41).
        QCOMPARE(rig.pause.pauses.size(), 41);
    }

    // Only clicks and right answers speak: a wrong drop, a skip by double-clicking the picture,
    // and the Help and Credits menus add nothing.
    void aWrongAnswerSkipAndReportSayNothing()
    {
        Rig rig;
        rig.start({2, Shown});
        dropOnPicture(rig, 2); // wrong: only its click speaks
        QCOMPARE(rig.speaker.said.size(), 1);
        rig.form1.Image1_DblClick(rig.game().CurrentAnimal);
        rig.form1.menuChosen(MenuId::Help);
        rig.form1.menuChosen(MenuId::Credits);
        QCOMPARE(rig.speaker.said.size(), 1);

        // A second game on the same rig; the record is cleared after the start so the count covers
        // only this game.
        rig.start({2, Shown});
        rig.speaker.said.clear();
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1); // the last animal: the report follows
        QVERIFY(!rig.form.printed.lines().empty());
        QCOMPARE(rig.speaker.said.size(), 4); // two clicks, two right answers
    }

    // Each judged answer has its sound as its feedback begins, however it
    // was given; a right answer's name follows its sound.
    void eachAnswerHasItsSound_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("card");
        QTest::addColumn<QList<Played>>("played");
        // The right sound is followed by the name at zero pauses; the wrong sound has no name
        // after it.
        const QList<Played> right{{ui::Sound::Right, "Duck", 0}};
        const QList<Played> wrong{{ui::Sound::Wrong, "", 0}};
        QTest::newRow("right, dropped") << "drop" << 1 << right;
        QTest::newRow("right, double-clicked") << "double-click" << 1 << right;
        QTest::newRow("right, by the keys") << "keys" << 1 << right;
        QTest::newRow("wrong, dropped") << "drop" << 2 << wrong;
        QTest::newRow("wrong, double-clicked") << "double-click" << 2 << wrong;
        // Skipping is judged neither way, so nothing is played; the card number is not used in
        // this row.
        QTest::newRow("skipped: none") << "skip" << 1 << QList<Played>();
    }
    void eachAnswerHasItsSound()
    {
        QFETCH(QString, way);
        QFETCH(int, card);
        QFETCH(QList<Played>, played);
        Rig rig;
        rig.start({2, Shown});
        if (way == QLatin1String("drop")) {
            dropOnPicture(rig, card);
        } else if (way == QLatin1String("keys")) {
            rig.form1.Label_KeyAnswer(card);
        } else if (way == QLatin1String("skip")) {
            // Skipping means double-clicking the picture itself, not a card.
            rig.form1.Image1_DblClick(rig.game().CurrentAnimal);
        } else {
            rig.form1.Label_Click(card);
            rig.form1.Label_DblClick(card);
        }
        // The whole list is compared, so the name after a right sound and the absence of extra
        // sounds are both checked.
        QCOMPARE(rig.speaker.played, played);
    }

    // The happy sound comes once the last animal's feedback is over, once a
    // game; a report printed again is no new end.
    void aGameEndsWithTheHappySoundOnce()
    {
        Rig rig;
        rig.start({2, Shown});
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        // Read while the second picture is still current, before the last answer empties the list.
        const QString last = rig.form.NameList.text(rig.game().CurrentAnimal);
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        QVERIFY(rig.game().AnimalList.isEmpty());
        // The pause counts show the order: the second sound starts after the first answer's 41
        // pauses, and the happy sound starts after both, at 82, once the last feedback has run.
        const QList<Played> game{{ui::Sound::Right, "Duck", 0}, {ui::Sound::Right, last, 41},
                                 {ui::Sound::GameWon, "", 82}};
        QCOMPARE(rig.speaker.played, game);
        rig.form1.Form_MouseUp(); // prints the report again
        QVERIFY(!rig.form.printed.lines().empty());
        QCOMPARE(rig.speaker.played, game);
    }

    // Upper case changes only the captions: the voice still reads the mixed-case list text, and
    // answers are still judged right.
    void afterUppercaseTheNameIsReadAsTheListHoldsIt()
    {
        Rig rig;
        rig.start({2, Shown});
        rig.form1.menuChosen(MenuId::Uppercase);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("DUCK"));
        QCOMPARE(rig.form.Label(2).caption(), QStringLiteral("BULL"));
        rig.form1.Label_Click(1);
        rig.form1.Label_Click(2);
        QCOMPARE(rig.speaker.said, (QList<Said>{{"Duck", Voice::English, 0}, {"Bull", Voice::English, 0}}));
        rig.form1.Label_Click(1);
        rig.form1.Label_DblClick(1);
        // Picture 3 was answered, so only picture 2 is left.
        QCOMPARE(rig.game().AnimalList, QList<int>{2}); // judged right on the upper-case names
        QCOMPARE(rig.speaker.said.last().text, QStringLiteral("Duck"));
    }

    // Renaming picture 3 while its name sits on card 1 leaves the card showing the old name, and
    // the click reads that old name.
    void aRenamedNameStillOnACardIsReadAsTheCardShowsIt()
    {
        Rig rig;
        rig.start({2, Shown});
        // Selects the list entry that EditName acts on; the queued answer fills the rename dialog.
        rig.form.NameList.setCurrent(Shown);
        rig.dialogs.answers = {QStringLiteral("Drake")};
        rig.form1.menuChosen(MenuId::EditName);
        rig.form1.Label_Click(1);
        QCOMPARE(rig.speaker.said.last().text, QStringLiteral("Duck"));
    }

    void extraNamesAreReadInTheExtraVoice()
    {
        QTemporaryDir dir;
        // The extra-names file lives in a temporary directory, so saving and loading never touch a
        // real file.
        Rig rig(dir.filePath(QStringLiteral("StrawmillExtra.txt")));
        rig.form.NameList.setCurrent(Shown);
        // The blanks around the name are kept when it is stored; the voice reads "Ente" without
        // them.
        rig.dialogs.answers = {QStringLiteral(" Ente ")};
        rig.form1.menuChosen(MenuId::EditName);
        rig.form1.menuChosen(MenuId::SaveExtra);
        rig.form1.menuChosen(MenuId::LoadExtra);
        // Neither the save nor the load put up a message.
        QVERIFY(rig.dialogs.messages.isEmpty());
        rig.start({2, Shown});
        rig.form1.Label_Click(1);
        QCOMPARE(rig.speaker.said, (QList<Said>{{"Ente", Voice::Extra, 0}}));
    }

    // Voice off must silence words and sounds alike, while leaving the game itself unchanged.
    void voiceOffSilencesClicksAnswersAndTheirSounds()
    {
        Rig rig;
        const ui::Menus &menus = rig.form.menus;
        QCOMPARE(menus[MenuId::Voice].caption, QStringLiteral("Voice : On"));
        QVERIFY(menus[MenuId::VoiceOn].checked && !menus[MenuId::VoiceOff].checked);

        rig.form1.menuChosen(MenuId::VoiceOff);
        QCOMPARE(menus[MenuId::Voice].caption, QStringLiteral("Voice : Off"));
        QVERIFY(!menus[MenuId::VoiceOn].checked && menus[MenuId::VoiceOff].checked);
        // The stop is counted as soon as the menu is chosen, before any game has started.
        QCOMPARE(rig.speaker.stops, 1); // a word already playing ends too
        rig.start({2, Shown});
        for (int card : {1, 2, 1}) { // right, wrong, right: the game's end
            rig.form1.Label_Click(card);
            rig.form1.Label_DblClick(card);
        }
        QVERIFY(rig.game().AnimalList.isEmpty());
        QVERIFY(rig.speaker.said.isEmpty());
        QVERIFY(rig.speaker.played.isEmpty()); // the answers' and the end's sounds too
        QCOMPARE(rig.pause.pauses.size(), 3 * 41); // the answers themselves go on as ever

        // Turning the voice back on restores the caption, and the next click speaks again.
        rig.form1.menuChosen(MenuId::VoiceOn);
        QCOMPARE(menus[MenuId::Voice].caption, QStringLiteral("Voice : On"));
        rig.start({2, Shown});
        rig.form1.Label_Click(1);
        QCOMPARE(rig.speaker.said.size(), 1);
    }
};

// No QApplication is created; the rig's forms run without one.
QTEST_APPLESS_MAIN(SpeakingTest)
#include "tst_speaking.moc"
