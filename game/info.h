#pragma once

#include <QString>

namespace game {

struct Game;

// The author's web page, set when the program is built.
QString websiteAddress();

void Help_Click(Game &game);
void Credits_Click(Game &game);
void Website_Click(Game &game);

} // namespace game
