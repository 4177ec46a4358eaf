#pragma once

namespace game {

struct Game;

enum MouseButton { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

void Label_Click(Game &game, int index);
void Label_DblClick(Game &game, int index);
void Image1_DblClick(Game &game, int index);
// buttons: the sum of the MouseButton values held; x and y in twips.
void Form_MouseMove(Game &game, int buttons, float x, float y);
void Form_MouseUp(Game &game);
// Enter or Space on a card: the card is put on the picture and judged and
// counted exactly as a drop there.
void Label_KeyAnswer(Game &game, int index);

} // namespace game
