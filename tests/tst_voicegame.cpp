// A parent's recorded names in the game: the card clicked and the right
// answer offer the speaker the entry's recording in the language in play,
// never one of another name; a set saved by the set editor reaches the game
// without disturbing a game in progress.
#include "support/fakes.h"

#include "game/editedset.h"

#include <QTest>

using namespace testing;
using ui::MenuId;

Q_DECLARE_METATYPE(MenuId)

namespace {

const QString Folder = QStringLiteral("/home/parent/sets/family");

sets::Set family(int count = 2)
{
    sets::Set set;
    set.id = QStringLiteral("family");
    set.name = QStringLiteral("Family");
    set.folder = Folder;
    const QStringList names{QStringLiteral("Grandma"), QStringLiteral("Grandpa"), QStringLiteral("Aunt")};
    for (int i = 0; i < count; ++i) {
        sets::Entry entry;
        entry.id = QStringLiteral("e%1").arg(i + 1);
        entry.name = names.at(i);
        entry.picture = Folder + QStringLiteral("/%1.jpg").arg(i + 1);
        entry.size = QSize(600, 400);
        set.entries.append(entry);
    }
    set.entries[0].names.italian = QStringLiteral("Nonna");
    return set;
}

// The card that carries the name, 0 for none.
int cardNamed(Rig &rig, const QString &name)
{
    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        if (rig.form.Label(i).visible && rig.form.Label(i).caption() == name)
            return i;
    }
    return 0;
}

QString entryOf(const QString &name)
{
    return name == QLatin1String("Grandma") || name == QLatin1String("Nonna") ? QStringLiteral("e1")
                                                                                 : QStringLiteral("e2");
}

} // namespace

class VoiceGameTest : public QObject {
    Q_OBJECT

    game::SeededRandom m_draws{20261213};

private slots:
    void aCardOffersItsRecordingInTheLanguageInPlay_data()
    {
        QTest::addColumn<MenuId>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << MenuId::English << "en";
        QTest::newRow("Italian") << MenuId::Italian << "it";
        QTest::newRow("River Plate Spanish") << MenuId::RiverPlatan << "es";
        QTest::newRow("Extra: the set's own list, no recording") << MenuId::LoadExtra << "";
    }
    void aCardOffersItsRecordingInTheLanguageInPlay()
    {
        QFETCH(MenuId, language);
        QFETCH(QString, code);
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(family());
        rig.form1.menuChosen(language);
        rig.form1.menuChosen(MenuId::Start);
        for (int card = 1; card <= 2; ++card) {
            rig.form1.Label_Click(card);
            const QString name = rig.form.Label(card).caption();
            QCOMPARE(rig.speaker.said.last().text, name);
            QCOMPARE(rig.speaker.recordings.last(),
                     code.isEmpty() ? QString() : Folder + QLatin1Char('/') + entryOf(name) + QLatin1Char('.') + code + QStringLiteral(".wav"));
        }
    }

    // The right answer's name comes with its recording, after the sound.
    void aRightAnswerOffersTheRecordingOfTheNameAnswered()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(family());
        rig.form1.menuChosen(MenuId::Italian);
        rig.form1.menuChosen(MenuId::Start);
        const QString right = rig.game().AnimalNames.at(static_cast<size_t>(rig.game().CurrentAnimal));
        const int card = cardNamed(rig, right);
        rig.form1.Label_Click(card);
        rig.form1.Label_DblClick(card);
        QCOMPARE(rig.speaker.played.last().sound, ui::Sound::Right);
        QCOMPARE(rig.speaker.played.last().then, right);
        QCOMPARE(rig.speaker.recordings.last(), Folder + QLatin1Char('/') + entryOf(right) + QStringLiteral(".it.wav"));
    }

    // The farm animals' recordings are in a folder of their own.
    void theFarmAnimalsRecordingsAreTheirFolders()
    {
        Rig rig;
        rig.game().services.voicesFolder = QStringLiteral("/home/parent/voices");
        rig.random.then = &m_draws;
        rig.form1.menuChosen(MenuId::Italian);
        rig.start({2, 5});
        const int animal = rig.game().CurrentAnimal;
        const int card = cardNamed(rig, rig.game().AnimalNames.at(static_cast<size_t>(animal)));
        rig.form1.Label_Click(card);
        QCOMPARE(rig.speaker.said.last().text, animal == 2 ? QStringLiteral("Mucca") : QStringLiteral("Gatto"));
        QCOMPARE(rig.speaker.recordings.last(), QStringLiteral("/home/parent/voices/%1.it.wav").arg(animal));
    }

    // A name changed in the list since is not what the parent recorded: it
    // is read instead.
    void aNameRenamedInTheListIsReadNotPlayed()
    {
        Rig rig;
        rig.game().services.voicesFolder = QStringLiteral("/home/parent/voices");
        rig.random.then = &m_draws;
        rig.form.NameList.setCurrent(2);
        rig.dialogs.answers = {QStringLiteral("Moo")};
        rig.form1.menuChosen(MenuId::EditName);
        rig.start({2, 5});
        if (rig.game().CurrentAnimal != 2) {
            const int right = cardNamed(rig, QStringLiteral("Cat"));
            rig.form1.Label_Click(right);
            rig.form1.Label_DblClick(right);
        }
        QCOMPARE(rig.game().CurrentAnimal, 2);
        const int cow = cardNamed(rig, QStringLiteral("Moo"));
        QVERIFY(cow > 0);
        rig.form1.Label_Click(cow);
        QCOMPARE(rig.speaker.said.last().text, QStringLiteral("Moo"));
        QCOMPARE(rig.speaker.recordings.last(), QString());
    }

    // Saved while a game is played: the game goes on with the names it had,
    // and the next Start plays the new ones.
    void anEditedSetWaitsForTheNextStart()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(family());
        rig.form1.menuChosen(MenuId::Start);
        const QString shownBefore = rig.form.Label(1).caption() + rig.form.Label(2).caption();
        sets::Set edited = family();
        edited.entries[0].names.english = QStringLiteral("Granny");
        game::setEdited(rig.game(), edited);
        QCOMPARE(rig.form.Label(1).caption() + rig.form.Label(2).caption(), shownBefore);
        QCOMPARE(rig.game().AnimalNames.at(1), QStringLiteral("Grandma"));
        QCOMPARE(rig.form.NameList.text(1), QStringLiteral("Grandma"));
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.game().AnimalNames.at(1), QStringLiteral("Granny"));
        QVERIFY(cardNamed(rig, QStringLiteral("Granny")) > 0);
    }

    // With no game in progress the list shows the new names at once; the
    // parent's choice of pictures stays while the pictures are the same.
    void anEditedSetIsTakenInAtOnceBetweenGames()
    {
        Rig rig;
        rig.form1.chooseSet(family(3));
        rig.form.NameList.setChecked(3, false);
        sets::Set edited = family(3);
        edited.entries[1].names.english = QStringLiteral("Grandad");
        game::setEdited(rig.game(), edited);
        QCOMPARE(rig.form.NameList.text(2), QStringLiteral("Grandad"));
        QVERIFY(rig.form.NameList.isChecked(1) && rig.form.NameList.isChecked(2) && !rig.form.NameList.isChecked(3));

        // A picture taken out: a new list, all chosen.
        sets::Set fewer = family(3);
        fewer.entries.removeAt(1);
        game::setEdited(rig.game(), fewer);
        QCOMPARE(rig.form.pictureCount(), 2);
        QCOMPARE(rig.form.NameList.text(2), QStringLiteral("Aunt"));
        QVERIFY(rig.form.NameList.isChecked(1) && rig.form.NameList.isChecked(2));
    }
};

QTEST_GUILESS_MAIN(VoiceGameTest)
#include "tst_voicegame.moc"
