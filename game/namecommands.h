/*
 * Commands that rename a list entry and save or load Extra names.
 */
#pragma once

namespace game {

struct Game;

void EditName_Click(Game &game);
void SaveExtra_Click(Game &game);
void LoadExtra_Click(Game &game);

} // namespace game
