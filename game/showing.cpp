#include "game/showing.h"

#include "game/editedset.h"
#include "game/game.h"
#include "game/recording.h"

#include <QSet>

#include <array>
#include <optional>

namespace game {

namespace {

constexpr std::array<ui::Color, 4> BackColors = {{{0, 64, 0}, {64, 0, 64}, {0, 0, 64}, {64, 0, 0}}};
constexpr float PictureLeft = 200;
constexpr float PictureTop = 300;
constexpr float CardGap = 100;
constexpr float FirstSlotTop = 200;
// Beside a picture nearly as wide as the window, a card still gets this much.
constexpr float MinimumRoom = 1500;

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

// WCAG's ratio for large text, which a card's name is: below it a card is
// hard to tell from the background (a dark green card on dark green).
constexpr double LeastCardContrast = 3.0;
// Draws a card's colour may take before the first acceptable one is taken
// without a draw; only a scripted or broken source gets that far.
constexpr int MostColourDraws = 32;

bool standsOut(ui::Color card, ui::Color back)
{
    return ui::contrastRatio(card, back) >= LeastCardContrast;
}

// The colour drawn, or, on a background where none of the six dark colours
// stands out (the dark green), its bright form when the white name stays
// readable on it (bright red or magenta); nothing when neither will do.
std::optional<ui::Color> acceptable(int n, ui::Color back)
{
    const ui::Color dark = ui::paletteColor(n);
    if (standsOut(dark, back))
        return dark;
    for (int k = 1; k <= 6; ++k) {
        if (standsOut(ui::paletteColor(k), back))
            return std::nullopt; // another draw can give one of those
    }
    const ui::Color bright = ui::paletteColor(n + 8);
    if (standsOut(bright, back) && standsOut(bright, ui::Card::foreColor))
        return bright;
    return std::nullopt;
}

// Palette colour 1 to 6 as ever, drawn again while it does not stand out
// against the window's background.
ui::Color cardColor(Game &game)
{
    const ui::Color back = game.form.backColor;
    for (int tries = 0; tries < MostColourDraws; ++tries) {
        if (const std::optional<ui::Color> color = acceptable(drawIndex(game, 6) + 1, back))
            return *color;
    }
    for (int n = 1; n <= 6; ++n) {
        if (const std::optional<ui::Color> color = acceptable(n, back))
            return *color;
    }
    return ui::paletteColor(1);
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
        // The game goes on, on the new background: a card that no longer
        // stands out against it takes a new colour.
        for (int i = 1; i <= ui::Form::CardCount; ++i) {
            ui::Card &card = game.form.Label(i);
            if (card.visible && !standsOut(card.backColor, game.form.backColor))
                card.backColor = cardColor(game);
        }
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
        form.Label(i).backColor = cardColor(game);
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
        // Up to the window's right edge: a longer name is drawn smaller.
        form.Label(i).setRoom(std::max(ui::Form::DesignClientWidth - left, MinimumRoom));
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
