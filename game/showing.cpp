#include "game/showing.h"

#include "game/editedset.h"
#include "game/game.h"
#include "game/recording.h"

#include <QSet>

#include <array>

namespace game {

namespace {

constexpr std::array<ui::Color, 4> BackColors = {{{0, 64, 0}, {64, 0, 64}, {0, 0, 64}, {64, 0, 0}}};
constexpr float PictureLeft = 200;
constexpr float PictureTop = 300;
constexpr float CardGap = 100;
constexpr float FirstSlotTop = 200;

int drawIndex(Game &game, int range)
{
    return static_cast<int>(game.random() * range);
}

QString wrongName(Game &game)
{
    return game.AnimalNames.at(static_cast<size_t>(drawIndex(game, wrongNameRange(game)) + 1));
}

// How many different wrong names the pictures that may offer one can supply;
// renamed or loaded lists can hold too few, and then the drawing below would
// never end.
int availableWrongNames(const Game &game, const QString &right)
{
    QSet<QString> names;
    const int range = wrongNameRange(game);
    names.reserve(range);
    for (int k = 1; k <= range; ++k)
        names.insert(game.AnimalNames.at(static_cast<size_t>(k)));
    names.remove(right);
    return static_cast<int>(names.size());
}

// Entries past the last picture, which a long Extra file brings, count as
// checked but bring no animal; a game of none would break on its first answer.
bool checksAnAnimal(const ui::CheckList &list, int pictures)
{
    for (int i = 1; i <= pictures; ++i) {
        if (list.isChecked(i))
            return true;
    }
    return false;
}

} // namespace

ui::Color randomBrightColor(Game &game)
{
    return ui::paletteColor(10 + drawIndex(game, 5));
}

void RandomBackColor(Game &game)
{
    game.form.backColor = BackColors.at(static_cast<size_t>(drawIndex(game, 4)));
}

int wrongNameRange(const Game &game)
{
    // The built-in set never offers picture 20's name as a wrong one, as the
    // quiz always did; a set of one's own offers every name, so that a set
    // of two gives both pictures a wrong card.
    const int pictures = std::min(game.form.pictureCount(), static_cast<int>(game.AnimalNames.size()) - 1);
    return game.set.builtIn ? pictures - 1 : pictures;
}

void PlacePictures(Game &game)
{
    for (int i = 1; i <= game.form.pictureCount(); ++i) {
        game.form.Image1(i).left = PictureLeft;
        game.form.Image1(i).top = PictureTop;
    }
}

void Start_Click(Game &game)
{
    takeInEditedSet(game);
    RandomBackColor(game);
    game.form.printed.clear();
    if (game.form.NameList.checkedCount() < 2 || !checksAnAnimal(game.form.NameList, game.form.pictureCount())) {
        game.services.dialogs.message(QStringLiteral("Select the animals from the list!"),
                                      QStringLiteral("ATTENTION"));
        return;
    }
    game.form.NameList.visible = false;
    recordGameEnd(game, false);
    game.Mistakes = 0;
    game.Shots = 0;
    recordGameStart(game);
    MakeList(game);
    ui::Form &form = game.form;
    form.playButton.visible = false;
    form.celebration = {};
    form.progressRow.visible = true;
    form.progressRow.total = static_cast<int>(game.AnimalList.size());
    form.progressRow.named = 0;
    ShowAnimal(game);
    game.services.recorder.store();
}

void MakeList(Game &game)
{
    game.AnimalList.clear();
    for (int i = 1; i <= game.form.pictureCount(); ++i) {
        // Entries missing from a short list count as not selected.
        if (game.form.NameList.isChecked(i))
            game.AnimalList.insert(drawIndex(game, static_cast<int>(game.AnimalList.size())), i);
    }
}

void ShowAnimal(Game &game)
{
    ui::Form &form = game.form;
    form.Image1(game.CurrentAnimal).visible = false;
    form.HiLiteShape.visible = false;

    game.PickIndex = drawIndex(game, static_cast<int>(game.AnimalList.size()));
    const int animal = game.AnimalList.value(game.PickIndex, 0);
    form.Image1(animal).visible = true;
    form.bringToFront(form.Image1(animal));
    game.CurrentAnimal = animal;
    ++game.Showings;
    game.services.recorder.animalShown();

    ui::Card &right = form.Label(1);
    right.setCaption(game.AnimalNames.at(static_cast<size_t>(animal)));
    const int wanted = game.LabelCount - 1;
    const int wrongCards = std::min(wanted, availableWrongNames(game, right.caption()));
    if (wrongCards == 2) {
        ui::Card &second = form.Label(2);
        ui::Card &third = form.Label(3);
        do {
            second.setCaption(wrongName(game));
            third.setCaption(wrongName(game));
        } while (second.caption() == right.caption() || third.caption() == right.caption()
                 || second.caption() == third.caption());
    } else if (wrongCards == 1) {
        do {
            form.Label(2).setCaption(wrongName(game));
        } while (form.Label(2).caption() == right.caption());
    }
    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        const bool shown = i <= wrongCards + 1;
        if (!shown && i <= wanted + 1)
            form.Label(i).setCaption(QString()); // no name left that could be offered
        form.Label(i).visible = shown;
    }

    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        form.Label(i).backColor = ui::paletteColor(drawIndex(game, 6) + 1);
        ArrangeLabels(game);
    }
}

void ArrangeLabels(Game &game)
{
    ui::Form &form = game.form;
    const ui::Picture &picture = form.Image1(game.CurrentAnimal);
    const float left = picture.left + picture.width + CardGap;
    const float third = form.outerHeight / 3;
    const std::array<float, 3> slotTops = {FirstSlotTop, third, third * 2};
    for (int i = 1; i <= ui::Form::CardCount; ++i) {
        form.Label(i).left = left;
        form.Label(i).top = slotTops.at(static_cast<size_t>(i - 1));
    }
    // With two cards the right one takes slot 1 or 2, each with equal chance,
    // and the wrong one the other: both visible places are as likely to hold
    // either card. (Drawn from three slots, the hidden card could take a
    // place, so the bottom slot only ever held the right card.) Same one draw.
    int shown = 0;
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        shown += form.Label(i).visible ? 1 : 0;
    const int slot = drawIndex(game, shown == 2 ? 2 : 3) + 1;
    if (slot > 1) {
        form.Label(slot).top = slotTops[0];
        form.Label(1).top = slotTops.at(static_cast<size_t>(slot - 1));
    }
}

} // namespace game
