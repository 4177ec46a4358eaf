// The game with a picture set of one's own: as many pictures as the set
// has, its names in each language, and the farm animals back unchanged.
#include "support/fakes.h"

#include "game/answering.h"
#include "game/pictureset.h"

#include "sets/importer.h"
#include "sets/storage.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using ui::MenuId;
using ui::Voice;

Q_DECLARE_METATYPE(MenuId)
Q_DECLARE_METATYPE(Voice)

namespace {

// A set as an import makes it: ids and file-made names, pictures in a folder.
sets::Set ownSet(int count, const QString &id = QStringLiteral("family"))
{
    // Entries get ids e1..eN, names "Name i", pictures at folder/i.jpg and a fixed 600 by 400
    // size; no file is read, so the folder need not exist.
    sets::Set set;
    set.id = id;
    set.name = QStringLiteral("Family");
    set.folder = QStringLiteral("/nowhere/sets/") + id;
    for (int i = 1; i <= count; ++i) {
        sets::Entry entry;
        entry.id = QStringLiteral("e%1").arg(i);
        entry.name = QStringLiteral("Name %1").arg(i);
        entry.picture = set.folder + QStringLiteral("/%1.jpg").arg(i);
        entry.size = QSize(600, 400);
        set.entries.append(entry);
    }
    return set;
}

// Grandma has Italian and River Plate names and Grandpa only an English one; the other languages
// fall back to the entry's own name, as the data rows below expect.
sets::Set twoPeople()
{
    sets::Set set = ownSet(2);
    set.entries[0].name = QStringLiteral("Grandma");
    set.entries[0].names.italian = QStringLiteral("Nonna");
    set.entries[0].names.riverPlate = QStringLiteral("Abuela");
    set.entries[1].name = QStringLiteral("Grandpa");
    set.entries[1].names.english = QStringLiteral("Grandad");
    return set;
}

// A draw that picks index k out of n.
double pick(int k, int n)
{
    // Returns the middle of slice k when [0, 1) is cut into n equal slices, well clear of both
    // edges; for k 999 and n 1000 it gives 0.9995.
    return (k + 0.5) / n;
}

QStringList listTexts(const Rig &rig)
{
    // Includes the list's first entry, the placeholder in front of the names.
    QStringList texts;
    for (const ui::ListEntry &entry : rig.form.NameList.entries())
        texts << entry.text;
    return texts;
}

int rightCard(Rig &rig)
{
    // AnimalNames is indexed by picture number, with index 0 left empty, so the current picture's
    // number picks its name directly.
    const QString right = rig.game().AnimalNames.at(static_cast<size_t>(rig.game().CurrentAnimal));
    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        if (rig.form.Label(i).visible && rig.form.Label(i).caption() == right)
            return i;
    }
    // Zero means no visible card carries the right name.
    return 0;
}

void dropOnPicture(Rig &rig, int card)
{
    const ui::Picture &picture = rig.form.Image1(rig.game().CurrentAnimal);
    // Clicking picks the card up, the move with the left button held carries it 10 units inside
    // the current picture's top-left corner, and releasing drops it there.
    rig.form1.Label_Click(card);
    rig.form1.Form_MouseMove(game::LeftButton, picture.left + 10, picture.top + 10);
    rig.form1.Form_MouseUp();
}

void answerRight(Rig &rig)
{
    const int card = rightCard(rig);
    QVERIFY(card > 0);
    // A click to select, then a double-click, answers with that card.
    rig.form1.Label_Click(card);
    rig.form1.Label_DblClick(card);
}

} // namespace

class PictureSetTest : public QObject {
    Q_OBJECT

    // Past the draws a test scripts, real ones: a set's names need several
    // tries to find a wrong one.
    game::SeededRandom m_draws{20260101};

private slots:
    void aSetOfTwoIsAWholeGameWithBothNamesOnEveryPicture()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(twoPeople());
        // The list opens with a placeholder, then each entry's English name.
        QCOMPARE(listTexts(rig), (QStringList{" ", "Grandma", "Grandad"}));
        rig.form1.menuChosen(MenuId::Tre); // only one wrong name exists: two cards
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.game().AnimalList.size(), 2);
        QCOMPARE(rig.form.progressRow.total, 2);
        QVERIFY(!rig.form.progressRow.asBar()); // as few stars as the farm animals have, and fewer

        QSet<int> shown;
        // Each round drops the wrong card first, then the right one, so both pictures are seen
        // once.
        for (int round = 0; round < 2; ++round) {
            const int animal = rig.game().CurrentAnimal;
            QVERIFY(animal == 1 || animal == 2);
            QVERIFY(rig.form.Image1(animal).visible);
            // Each picture offers the other's name, the last picture's too.
            QVERIFY(rig.form.Label(1).visible && rig.form.Label(2).visible && !rig.form.Label(3).visible);
            QCOMPARE(rig.form.Label(1).caption(), animal == 1 ? QStringLiteral("Grandma") : QStringLiteral("Grandad"));
            QCOMPARE(rig.form.Label(2).caption(), animal == 1 ? QStringLiteral("Grandad") : QStringLiteral("Grandma"));

            // The wrong card: the sad face, the same picture.
            dropOnPicture(rig, 2);
            // A wrong drop keeps the same picture on show.
            QCOMPARE(rig.game().CurrentAnimal, animal);
            // The right one swells.
            rig.pause.watched = &rig.form.Label(1);
            rig.pause.sizes.clear();
            dropOnPicture(rig, 1);
            QVERIFY(rig.pause.sizes.size() > 10);
            QVERIFY(rig.pause.sizes.last() > rig.pause.sizes.first());
            rig.pause.watched = nullptr;
            shown.insert(animal);
        }
        QCOMPARE(shown, (QSet<int>{1, 2}));
        QVERIFY(rig.game().AnimalList.isEmpty());
        // Four shots, two of them wrong, give the 50% printed below: 2 right out of 4.
        QCOMPARE(rig.game().Shots, 4);
        QCOMPARE(rig.game().Mistakes, 2);
        QCOMPARE(rig.form.printed.lines().back().text, QStringLiteral(" Score :  50%"));
        QCOMPARE(rig.form.celebration.pictures.size(), size_t(2));
    }

    void theSetsNamesInEachLanguageFallBackToTheFileName_data()
    {
        QTest::addColumn<MenuId>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Voice>("voice");
        QTest::newRow("English") << MenuId::English << QStringList{"Grandma", "Grandad"} << Voice::English;
        QTest::newRow("Italian") << MenuId::Italian << QStringList{"Nonna", "Grandpa"} << Voice::Italian;
        QTest::newRow("River Plate") << MenuId::RiverPlatan << QStringList{"Abuela", "Grandpa"} << Voice::RiverPlate;
    }
    // Italian and River Plate have no name for Grandpa and fall back to "Grandpa", while English
    // uses Grandpa's own "Grandad".
    void theSetsNamesInEachLanguageFallBackToTheFileName()
    {
        QFETCH(MenuId, language);
        QFETCH(QStringList, names);
        QFETCH(Voice, voice);
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(twoPeople());
        rig.form1.menuChosen(language);
        QCOMPARE(listTexts(rig), QStringList{" "} + names);
        rig.form1.menuChosen(MenuId::Start);
        const int animal = rig.game().CurrentAnimal;
        // names is zero-based, so picture 1's name sits at index 0.
        QCOMPARE(rig.form.Label(1).caption(), names.at(animal - 1));
        // Heard in that language's voice, as a farm animal's name is.
        rig.form1.Label_Click(2);
        // Card 2 holds the other name: 2 - animal is index 1 for picture 1 and index 0 for picture
        // 2.
        QCOMPARE(rig.speaker.said.last().text, names.at(2 - animal));
        QCOMPARE(rig.speaker.said.last().voice, voice);
    }

    void caseAndTypeFaceGoForTheSetsNamesAsForTheAnimals()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(twoPeople());
        rig.form1.menuChosen(MenuId::Start);
        rig.form1.menuChosen(MenuId::Uppercase);
        // Uppercase rewrites the names after the start; index 0 stays empty.
        QCOMPARE(rig.game().AnimalNames, (names::Names{QString(), QStringLiteral("GRANDMA"), QStringLiteral("GRANDAD")}));
        QCOMPARE(rig.form.Label(1).caption(), rig.game().CurrentAnimal == 1 ? QStringLiteral("GRANDMA")
                                                                             : QStringLiteral("GRANDAD"));
        rig.form1.menuChosen(MenuId::Cursive);
        // The form keeps the name it asks for, and the window maps it through the font
        // substitutions.
        QCOMPARE(rig.form.Label(1).fontName(), QStringLiteral("script mt bold"));
        QCOMPARE(rig.form.Label(2).fontName(), QStringLiteral("script mt bold"));
        // Judged as the names now are.
        answerRight(rig);
        QCOMPARE(rig.game().Mistakes, 0);
        QCOMPARE(rig.game().AnimalList.size(), 1);
    }

    void aLargeSetDrawsEveryPictureAndEveryName()
    {
        constexpr int Count = 1000;
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(ownSet(Count));
        QCOMPARE(rig.form.pictureCount(), Count);
        // One more entry than pictures because of the leading placeholder, which is never checked.
        QCOMPARE(rig.form.NameList.count(), Count + 1);
        QCOMPARE(rig.form.NameList.checkedCount(), Count);
        rig.form1.menuChosen(MenuId::Invert);
        // Invert unchecks every name, and Reset checks them all again.
        QCOMPARE(rig.form.NameList.checkedCount(), 0);
        rig.form1.menuChosen(MenuId::Reset);
        QCOMPARE(rig.form.NameList.checkedCount(), Count);

        rig.random.draws = 0;
        // Draws are consumed in the order listed; once they run out, rig.random.then supplies
        // seeded ones.
        QList<double> script{0.0};                    // background
        for (int i = 0; i < Count; ++i)
            script << 0.0;                            // every picture goes in front: the list ends with picture 1
        // pick(999, 1000) is 0.9995, the last slot, which picks the list's last entry: picture 1.
        script << pick(Count - 1, Count)              // the last entry of the list: picture 1
               << pick(Count - 1, Count);             // the last picture's name is a wrong name too
        for (double draw : script)
            rig.random.push({draw});
        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.game().AnimalList.size(), Count);
        QCOMPARE(rig.game().AnimalList.front(), Count);
        QCOMPARE(rig.game().CurrentAnimal, 1);
        QCOMPARE(rig.form.Label(1).caption(), QStringLiteral("Name 1"));
        QCOMPARE(rig.form.Label(2).caption(), QStringLiteral("Name 1000"));
        QCOMPARE(rig.form.progressRow.total, Count);
        // A thousand stars would be specks: one bar along the bottom instead.
        QVERIFY(rig.form.progressRow.asBar());
        const ui::Rect bar = rig.form.progressRow.bar();
        // The bar starts where the first mark would, and stays inside the design client area.
        QCOMPARE(bar.left, rig.form.progressRow.mark(0).left);
        QVERIFY(bar.right() <= ui::Form::DesignClientWidth && bar.bottom() <= ui::Form::DesignClientHeight);

        // Played to the end: the report, and the smile over the last twenty named.
        QList<int> named;
        // Every remaining picture is answered right, leaving the seeded draws to choose the order.
        while (!rig.game().AnimalList.isEmpty()) {
            named << rig.game().CurrentAnimal;
            answerRight(rig);
        }
        QCOMPARE(named.size(), Count);
        // 1000 distinct numbers: no picture is shown twice.
        QCOMPARE(QSet<int>(named.cbegin(), named.cend()).size(), Count);
        QCOMPARE(rig.game().Mistakes, 0);
        QCOMPARE(rig.form.progressRow.named, Count);
        const std::vector<int> last(named.cend() - 20, named.cend());
        // The celebration shows the last twenty pictures named, in the order they were named.
        QCOMPARE(rig.form.celebration.pictures, last);
        QVERIFY(rig.form.celebration.visible);
    }

    void aPictureFitsTheAreaKeepingItsShape_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::newRow("wide") << QSize(872, 300);
        QTest::newRow("tall") << QSize(200, 700);
        QTest::newRow("the area's own shape") << QSize(872, 700);
        QTest::newRow("small, made larger") << QSize(40, 30);
    }
    void aPictureFitsTheAreaKeepingItsShape()
    {
        QFETCH(QSize, stored);
        sets::Set set = ownSet(2);
        set.entries[0].size = stored;
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(set);
        const ui::Picture &picture = rig.form.Image1(1);
        // Picture sizes are in units 15 times those of pictureArea, hence the factor.
        const float areaWidth = float(sets::pictureArea().width()) * 15;
        const float areaHeight = float(sets::pictureArea().height()) * 15;
        QVERIFY(picture.width <= areaWidth + 0.01F && picture.height <= areaHeight + 0.01F);
        // At least one side meets the area, so the picture is scaled, up or down, until it fills
        // one dimension.
        QVERIFY(qFuzzyCompare(picture.width, areaWidth) || qFuzzyCompare(picture.height, areaHeight));
        // Width over height must match the stored ratio within 0.001. Example: the tall 200 by 700
        // row keeps 0.2857 whichever side reaches the area.
        QVERIFY(qAbs(picture.width / picture.height - float(stored.width()) / float(stored.height())) < 0.001F);
        // The top-left corner is fixed at (200, 300) whatever the picture's shape.
        QCOMPARE(picture.left, 200.0F);
        QCOMPARE(picture.top, 300.0F);
        QCOMPARE(picture.resource, set.entries[0].picture);
    }

    void choosingASetDuringAGameStartsItAnewWithTheSet()
    {
        Rig rig;
        rig.random.then = &m_draws;
        // The game's first draws are scripted as 4 and 9, so a game is on show before the set is
        // chosen.
        rig.start({4, 9});
        rig.form1.menuChosen(MenuId::Italian);
        rig.form1.chooseSet(twoPeople());
        QCOMPARE(rig.recorder.results.size(), 2); // the language's restart, then the set's
        QVERIFY(!rig.recorder.results.last().finished);
        QCOMPARE(rig.recorder.games.last().setId, QStringLiteral("family"));
        QCOMPARE(rig.game().AnimalList.size(), 2);
        QVERIFY(rig.form.Image1(rig.game().CurrentAnimal).visible);
        // The language chosen stays chosen.
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : Italian"));
        QCOMPARE(rig.form.Label(1).caption(), rig.game().CurrentAnimal == 1 ? QStringLiteral("Nonna")
                                                                             : QStringLiteral("Grandpa"));

        // The farm animals come back as they were.
        rig.form1.chooseSet(sets::builtIn());
        Rig fresh;
        QCOMPARE(rig.form.pictureCount(), 20);
        // Indices 0 to 20 inclusive are compared, entry 0 as well as the 20 farm pictures.
        for (int i = 0; i <= 20; ++i) {
            QCOMPARE(rig.form.Image1(i).resource, fresh.form.Image1(i).resource);
            QCOMPARE(rig.form.Image1(i).width, fresh.form.Image1(i).width);
            QCOMPARE(rig.form.Image1(i).height, fresh.form.Image1(i).height);
            QCOMPARE(rig.form.Image1(i).left, fresh.form.Image1(i).left);
            QCOMPARE(rig.form.Image1(i).toolTip, fresh.form.Image1(i).toolTip);
        }
        // The fresh rig switches to Italian too, so both name lists come from the same language.
        fresh.form1.menuChosen(MenuId::Italian);
        QCOMPARE(rig.game().AnimalNames, fresh.game().AnimalNames);
        QCOMPARE(rig.game().AnimalList.size(), 20);
    }

    void choosingASetWithNoGameOnShowStartsNone()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(twoPeople());
        // No game was on show, so choosing a set records nothing and starts nothing.
        QVERIFY(rig.recorder.calls.isEmpty());
        QVERIFY(!rig.game().GameOpen);
        QVERIFY(rig.form.playButton.visible);
        // Every picture, including index 0, stays hidden.
        for (int i = 0; i <= rig.form.pictureCount(); ++i)
            QVERIFY(!rig.form.Image1(i).visible);
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : English"));
    }

    void answersNameTheSetAndTheEntry()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.start({4, 9});
        rig.form1.chooseSet(ownSet(3));
        rig.form1.menuChosen(MenuId::Start);
        const int animal = rig.game().CurrentAnimal;
        answerRight(rig);
        const int skipped = rig.game().CurrentAnimal;
        // A double-click on the current picture skips it, giving the second answer.
        rig.form1.Image1_DblClick(skipped);
        QCOMPARE(rig.recorder.answers.size(), 2);
        QCOMPARE(rig.recorder.answers.first().setId, QStringLiteral("family"));
        // Own-set answers name the entry by its id, e plus the picture number.
        QCOMPARE(rig.recorder.answers.first().entryId, QStringLiteral("e%1").arg(animal));
        QCOMPARE(rig.recorder.answers.first().picture, animal);
        QVERIFY(rig.recorder.answers.first().right);
        QCOMPARE(rig.recorder.answers.last().entryId, QStringLiteral("e%1").arg(skipped));
        QCOMPARE(rig.recorder.answers.last().way, ui::AnswerWay::Skip);
        QCOMPARE(rig.recorder.games.last().setId, QStringLiteral("family"));
    }

    void theFarmAnimalsAnswersNameTheBuiltInSet()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.start({4, 9});
        const int animal = rig.game().CurrentAnimal;
        rig.form1.Image1_DblClick(animal);
        QCOMPARE(rig.recorder.games.size(), 1);
        QCOMPARE(rig.recorder.games.last().setId, QStringLiteral("farm-animals"));
        QCOMPARE(rig.recorder.answers.size(), 1);
        QCOMPARE(rig.recorder.answers.last().setId, QStringLiteral("farm-animals"));
        // For the built-in set, the entry id is the picture number written as text.
        QCOMPARE(rig.recorder.answers.last().entryId, QString::number(animal));
    }

    void anOwnSetsExtraNamesAreItsFileNames()
    {
        Rig rig;
        rig.random.then = &m_draws;
        rig.form1.chooseSet(twoPeople());
        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY(rig.dialogs.messages.isEmpty()); // no Extra file is looked for
        // With Extra, the list's placeholder is empty rather than a space, and each name is the
        // entry's own name, so Grandpa's English "Grandad" is not used.
        QCOMPARE(listTexts(rig), (QStringList{"", "Grandma", "Grandpa"}));
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : Extra"));
        QCOMPARE(rig.form.NameList.checkedCount(), 2);
        rig.form1.menuChosen(MenuId::Start);
        rig.form1.Label_Click(1);
        QCOMPARE(rig.speaker.said.last().voice, Voice::Extra);

        // Extra stays chosen for the farm animals: their Extra file, here none.
        rig.form1.chooseSet(sets::builtIn());
        // Going back to the farm animals looks for their Extra file; with none there, one message
        // appears and the language returns to English.
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().title, QStringLiteral("Extra language"));
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : English"));
        QCOMPARE(rig.game().AnimalNames.at(4), QStringLiteral("Egg"));
    }

    void anOwnSetSavedAsExtraKeepsItsNamesInItsFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Family"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &file : {QStringLiteral("grandma.png"), QStringLiteral("grandpa.png")}) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(folder + QLatin1Char('/') + file));
        }
        const QString root = dir.filePath(QStringLiteral("sets"));
        // The importer builds a set from the two files under root; the names come from the file
        // names, hence the lower-case "grandpa" later.
        const sets::Summary summary = sets::Importer(root, folder).run();
        QCOMPARE(summary.added, 2);
        sets::Storage storage(root);

        Rig rig;
        // Points the game at the same root the importer filled, so Extra names are saved beside
        // the set.
        rig.game().services.setsFolder = root;
        rig.form1.chooseSet(*storage.load(summary.setId));
        rig.form.NameList.setCurrent(1);
        // The scripted dialog answers the name edit with "Nonna" for entry 1, the current one.
        rig.dialogs.answers << QStringLiteral("Nonna");
        rig.form1.menuChosen(MenuId::EditName);
        rig.form1.menuChosen(MenuId::SaveExtra);
        QVERIFY(rig.dialogs.messages.isEmpty());

        // Another start of the program: the set's Extra names are the ones saved.
        Rig later;
        later.game().services.setsFolder = root;
        later.form1.chooseSet(*storage.load(summary.setId));
        later.form1.menuChosen(MenuId::LoadExtra);
        QCOMPARE(listTexts(later), (QStringList{"", "Nonna", "grandpa"}));

        // A set that has gone meanwhile: a message, and the names stay in play.
        QVERIFY(QDir(root).removeRecursively());
        // With root removed there is nowhere to save; the message below is the only result, and
        // the names in play keep "Nonna".
        rig.form1.menuChosen(MenuId::SaveExtra);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages.first().title, QStringLiteral("Save as Extra"));
        QCOMPARE(listTexts(rig), (QStringList{" ", "Nonna", "grandpa"}));
    }
};

QTEST_GUILESS_MAIN(PictureSetTest)
#include "tst_pictureset.moc"
