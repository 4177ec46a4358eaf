#pragma once

#include "names/tables.h"
#include "sets/set.h"
#include "ui/controls.h"

#include <QStringList>

#include <vector>

namespace game {

struct Game;

// The current set's names in a built-in language, picture 1 first: the
// farm animals' own tables, or a set's names with the file-made name where
// the set gives none.
QStringList setNames(const Game &game, names::Language language);

// The pictures of a set as the window shows them. The farm animals keep
// their own sizes; a set's picture is scaled to fit the picture area,
// keeping its shape.
std::vector<ui::Picture> setPictures(const sets::Set &set);

// Plays another set from now on: its pictures in place, its names in the
// language now chosen, every picture selected. A game on show starts anew
// with the new pictures, as after a language command; any other game in
// progress ends, abandoned.
void chooseSet(Game &game, sets::Set set);

} // namespace game
