#include "game/answering.h"

#include "game/celebration.h"
#include "game/feedback.h"
#include "game/game.h"
#include "game/recording.h"
#include "game/report.h"
#include "game/showing.h"
#include "game/speaking.h"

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

bool cornerOnPicture(const ui::Card &card, const ui::Picture &picture)
{
    return picture.left <= card.left && card.left <= picture.left + picture.width
        && picture.top <= card.top && card.top <= picture.top + picture.height;
}

// A button let go over the window: judged when the card's corner is on the
// picture. way: how the card got there, for the history.
void release(Game &game, ui::AnswerWay way)
{
    bool judged = false;
    if (!game.AnimalList.isEmpty() && game.DragLabel > 0
        && cornerOnPicture(game.form.Label(game.DragLabel), game.form.Image1(game.CurrentAnimal))) {
        game.Shots += 1;
        judge(game, way);
        judged = true;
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
    if (held)
        release(game, ui::AnswerWay::Drop);
}

} // namespace game
