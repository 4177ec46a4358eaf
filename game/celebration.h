#pragma once

namespace game {

struct Game;

// A right answer: the animal's mark in the progress row fills, and the
// animal joins those the end of the game shows.
void NoteNamed(Game &game);
// The last animal is named, or a release after it asks for the report again:
// the report, and the first time the smile over the animals just named.
void EndOfGame(Game &game);
// A few seconds have passed, or the child clicked: the smile goes, the report
// and the play button stay.
void EndCelebration(Game &game);

} // namespace game
