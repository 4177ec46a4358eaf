/*
 * Plays the feedback on the card in hand. A right answer grows its font one point per step, holds
 * it, then puts the size back. A wrong one shows a frowning face on the card through the same
 * pulse, then restores its caption and font. Both hide the highlight frame and dim every other
 * card while they last.
 */
#include "game/feedback.h"

#include "game/game.h"

namespace game {

namespace {

constexpr int PulseSteps = 40;
constexpr int StepMilliseconds = 20;
constexpr int HoldMilliseconds = 1000;

// The other cards fade while the feedback shows: none of them can be taken
// until it is over, and the child sees why.
class OthersDimmed {
public:
    explicit OthersDimmed(Game &game) : m_game(game)
    {
        for (int i = 1; i <= ui::Form::CardCount; ++i) {
            ui::Card &card = m_game.form.Label(i);
            // Every card's earlier dimmed state is kept, so the destructor puts back exactly what
            // was there, including cards already dimmed.
            m_was[i - 1] = card.dimmed;
            if (i != m_game.DragLabel)
                card.dimmed = true;
        }
    }
    ~OthersDimmed()
    {
        for (int i = 1; i <= ui::Form::CardCount; ++i)
            m_game.form.Label(i).dimmed = m_was[i - 1];
    }
    OthersDimmed(const OthersDimmed &) = delete;
    OthersDimmed &operator=(const OthersDimmed &) = delete;

private:
    Game &m_game;
    bool m_was[ui::Form::CardCount] = {};
};

} // namespace

void PulseLabel(Game &game)
{
    const OthersDimmed dimmed(game);
    game.form.HiLiteShape.visible = false;
    ui::Card &card = game.form.Label(game.DragLabel);
    const float size = card.fontSize();
    // With 40 steps of 20 ms the card grows for 800 ms, then holds for 1000 ms at 40 points above
    // its starting size.
    for (int step = 0; step < PulseSteps; ++step) {
        card.setFontSize(card.fontSize() + 1);
        game.services.pause.pause(StepMilliseconds);
    }
    game.services.pause.pause(HoldMilliseconds);
    card.setFontSize(size);
}

void ShowSadFace(Game &game)
{
    const OthersDimmed dimmed(game);
    game.form.HiLiteShape.visible = false;
    ui::Card &card = game.form.Label(game.DragLabel);
    const QString caption = card.caption();
    const QString face = card.fontName();
    card.setFontName(SadFaceFont);
    card.setCaption(SadFaceCaption);
    // The pulse's own dimming nests inside this one; it restores the dimmed state, and this
    // guard's destructor then brings back the original.
    PulseLabel(game);
    card.setFontName(face);
    card.setCaption(caption);
}

} // namespace game
