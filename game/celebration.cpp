/*
 * Collects the pictures named right for the end-of-game smile and shows or hides that smile:
 * NoteNamed adds one per right answer, EndOfGame shows the report and, only while a game is open,
 * the smile, and EndCelebration swaps the smile for the play button.
 */
#include "game/celebration.h"

#include "game/game.h"
#include "game/recording.h"
#include "game/report.h"
#include "game/speaking.h"

namespace game {

void NoteNamed(Game &game)
{
    ui::Form &form = game.form;
    form.progressRow.named = std::min(form.progressRow.named + 1, form.progressRow.total);
    std::vector<int> &named = form.celebration.pictures;
    named.push_back(game.CurrentAnimal);
    // Each call pushes just one picture, so dropping the oldest once keeps the list at
    // MostPictures.
    if (named.size() > ui::Celebration::MostPictures)
        named.erase(named.begin());
}

void EndOfGame(Game &game)
{
    ShowReport(game);
    // Only the game that ends now is celebrated, not a report printed again.
    if (game.GameOpen) {
        PlaySound(game, ui::Sound::GameWon);
        game.form.celebration.visible = !game.form.celebration.pictures.empty();
        game.form.playButton.visible = !game.form.celebration.visible;
    }
    recordGameEnd(game, true);
}

void EndCelebration(Game &game)
{
    if (!game.form.celebration.visible)
        return;
    game.form.celebration.visible = false;
    game.form.playButton.visible = true;
}

} // namespace game
