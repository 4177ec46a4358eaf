#include "game/feedback.h"

#include "game/game.h"

namespace game {

namespace {

constexpr int PulseSteps = 40;
constexpr int StepMilliseconds = 20;
constexpr int HoldMilliseconds = 1000;

} // namespace

void PulseLabel(Game &game)
{
    game.form.HiLiteShape.visible = false;
    ui::Card &card = game.form.Label(game.DragLabel);
    const float size = card.fontSize();
    for (int step = 0; step < PulseSteps; ++step) {
        card.setFontSize(card.fontSize() + 1);
        game.services.pause.pause(StepMilliseconds);
    }
    game.services.pause.pause(HoldMilliseconds);
    card.setFontSize(size);
}

void ShowSadFace(Game &game)
{
    game.form.HiLiteShape.visible = false;
    ui::Card &card = game.form.Label(game.DragLabel);
    const QString caption = card.caption();
    const QString face = card.fontName();
    card.setFontName(SadFaceFont);
    card.setCaption(SadFaceCaption);
    PulseLabel(game);
    card.setFontName(face);
    card.setCaption(caption);
}

} // namespace game
