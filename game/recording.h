#pragma once

#include "ui/recorder.h"

namespace game {

struct Game;

// The language of the names now in play, as the Language menu names it.
QString currentLanguage(const Game &game);

// A new game begins; end the one still running first.
void recordGameStart(Game &game);
// At the moment of the answer, before any feedback, so its time is the child's;
// handed to the writer at once.
void recordAnswer(Game &game, ui::AnswerWay way, bool right);
// Ends the running game, if any, with the report's figures.
void recordGameEnd(Game &game, bool finished);

} // namespace game
