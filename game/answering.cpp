#include "game/answering.h"

#include "game/celebration.h"
#include "game/feedback.h"
#include "game/game.h"
#include "game/recording.h"
#include "game/report.h"
#include "game/showing.h"
#include "game/speaking.h"

#include <QPointF>

#include <algorithm>
#include <optional>

namespace game {

namespace {

constexpr float FrameMargin = 100;

bool isRight(const Game &game)
{
    return game.form.Label(game.DragLabel).caption()
        == game.AnimalNames.at(static_cast<size_t>(game.CurrentAnimal));
}

// The feedback, then the next animal or the cards shuffled; shared by every
// way of answering.
void judge(Game &game, ui::AnswerWay way)
{
    const bool right = isRight(game);
    recordAnswer(game, way, right);
    if (right) {
        NoteNamed(game); // the child sees the mark fill while the card swells
        // Heard while the card swells; the swell does not wait for it.
        PlaySoundAndSayAnimal(game, ui::Sound::Right);
        PulseLabel(game);
        if (game.PickIndex < game.AnimalList.size())
            game.AnimalList.removeAt(game.PickIndex);
        ShowAnimal(game);
    } else {
        PlaySound(game, ui::Sound::Wrong);
        ShowSadFace(game);
        ArrangeLabels(game);
        game.Mistakes += 1;
    }
}

// The picture's edges included.
bool onPicture(float x, float y, const ui::Picture &picture)
{
    return picture.left <= x && x <= picture.left + picture.width && picture.top <= y
        && y <= picture.top + picture.height;
}

// A card let go with any part of it outside the game area would be lost
// there, out of sight: it comes back, wholly inside, the least way.
void keepInside(Game &game, ui::Card &card)
{
    const float left = std::clamp(card.left, 0.0F, std::max(0.0F, ui::Form::DesignClientWidth - card.width()));
    const float top = std::clamp(card.top, 0.0F, std::max(0.0F, ui::Form::DesignClientHeight - card.height()));
    if (left == card.left && top == card.top)
        return;
    card.left = left;
    card.top = top;
    game.form.HiLiteShape.left = card.left - FrameMargin;
    game.form.HiLiteShape.top = card.top - FrameMargin;
}

// A button let go over the window: judged when the point that decides is
// on the picture, by default the card's top-left corner. way: how the card
// got there, for the history.
void release(Game &game, ui::AnswerWay way, std::optional<QPointF> point = std::nullopt)
{
    bool judged = false;
    if (!game.AnimalList.isEmpty() && game.DragLabel > 0) {
        ui::Card &card = game.form.Label(game.DragLabel);
        const QPointF at = point.value_or(QPointF(card.left, card.top));
        if (onPicture(float(at.x()), float(at.y()), game.form.Image1(game.CurrentAnimal))) {
            game.Shots += 1;
            judge(game, way);
            judged = true;
        } else if (card.visible) {
            keepInside(game, card);
        }
    }
    if (game.Shots > 0 && game.AnimalList.isEmpty())
        EndOfGame(game);
    if (judged)
        game.services.recorder.store();
}

void judgeAsDoubleClick(Game &game, ui::AnswerWay way)
{
    judge(game, way);
    if (game.AnimalList.isEmpty())
        EndOfGame(game);
    game.services.recorder.store();
}

} // namespace

void Label_Click(Game &game, int index)
{
    game.DragLabel = index;
    ui::Card &card = game.form.Label(index);
    game.form.bringToFront(card);
    ui::Frame &frame = game.form.HiLiteShape;
    frame.visible = true;
    frame.width = card.width() + 2 * FrameMargin;
    frame.height = card.height() + 2 * FrameMargin;
    frame.left = card.left - FrameMargin;
    frame.top = card.top - FrameMargin;
    SayCard(game, index);
}

void Label_DblClick(Game &game, int /*index: the click before it set DragLabel*/)
{
    if (game.DragLabel < 1)
        return;
    judgeAsDoubleClick(game, ui::AnswerWay::DoubleClick);
}

void Label_Choose(Game &game, int index, ui::AnswerWay way)
{
    if (index < 1 || index > ui::Form::CardCount || !game.form.Label(index).visible || game.AnimalList.isEmpty())
        return;
    if (game.DragLabel != index)
        Label_Click(game, index);
    judgeAsDoubleClick(game, way);
}

void Image1_DblClick(Game &game, int /*index: only the current picture is shown*/)
{
    if (game.GameOpen && game.CurrentAnimal > 0)
        recordAnswer(game, ui::AnswerWay::Skip, false);
    ShowAnimal(game);
    game.services.recorder.store();
}

void Form_MouseMove(Game &game, int buttons, float x, float y)
{
    if (buttons != LeftButton || game.DragLabel <= 0)
        return;
    ui::Card &card = game.form.Label(game.DragLabel);
    card.top = y;
    card.left = x;
    game.form.HiLiteShape.left = card.left - FrameMargin;
    game.form.HiLiteShape.top = card.top - FrameMargin;
}

void Label_KeyAnswer(Game &game, int index)
{
    if (index < 1 || index > ui::Form::CardCount || !game.form.Label(index).visible || game.AnimalList.isEmpty())
        return;
    if (game.DragLabel != index)
        Label_Click(game, index);
    const ui::Picture &picture = game.form.Image1(game.CurrentAnimal);
    Form_MouseMove(game, LeftButton, picture.left + picture.width / 2, picture.top + picture.height / 2);
    release(game, ui::AnswerWay::Keyboard);
}

void Form_MouseUp(Game &game)
{
    release(game, ui::AnswerWay::Drop);
}

void Label_DragStart(Game &game, int index, float x, float y)
{
    if (index < 1 || index > ui::Form::CardCount || !game.form.Label(index).visible)
        return;
    Label_Click(game, index);
    const ui::Card &card = game.form.Label(index);
    game.HeldLabel = index;
    game.GrabX = x - card.left;
    game.GrabY = y - card.top;
}

void Label_DragMove(Game &game, int buttons, float x, float y)
{
    if (buttons != LeftButton || game.HeldLabel <= 0 || game.HeldLabel != game.DragLabel)
        return;
    ui::Card &card = game.form.Label(game.HeldLabel);
    card.top = y - game.GrabY;
    card.left = x - game.GrabX;
    game.form.HiLiteShape.left = card.left - FrameMargin;
    game.form.HiLiteShape.top = card.top - FrameMargin;
}

void Label_DragEnd(Game &game)
{
    // Another card selected meanwhile (by the keys) ends the hold unjudged.
    const bool held = game.HeldLabel > 0 && game.HeldLabel == game.DragLabel;
    game.HeldLabel = 0;
    if (!held)
        return;
    // Judged where the card is held: the finger on the photograph names it,
    // wherever the card's corner hangs.
    const ui::Card &card = game.form.Label(game.DragLabel);
    release(game, ui::AnswerWay::Drop, QPointF(card.left + game.GrabX, card.top + game.GrabY));
}

} // namespace game
