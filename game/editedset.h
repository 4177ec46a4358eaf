#pragma once

#include "sets/set.h"

namespace game {

struct Game;

// The set being played, as the set editor saved it. With no game in
// progress it is taken in at once; a game in progress keeps its pictures
// and names, and the next Start takes it in.
void setEdited(Game &game, sets::Set set);
// Start's first step: an edited set that waits is taken in. The parent's
// choice of pictures stays when the set still has the same ones.
void takeInEditedSet(Game &game);

} // namespace game
