#pragma once

#include "ui/recorder.h"

namespace game {

struct Game;

enum MouseButton { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

void Label_Click(Game &game, int index);
void Label_DblClick(Game &game, int index);
void Image1_DblClick(Game &game, int index);
// buttons: the sum of the MouseButton values held; x and y in twips.
void Form_MouseMove(Game &game, int buttons, float x, float y);
void Form_MouseUp(Game &game);
// A press on a card that then moves takes the card up where it was pressed,
// (x, y) in twips: it is selected as a click selects it and then follows the
// pointer, held at that point, until the button is let go, when it is judged
// and counted as a drop there. The old way, a click on the card and then a
// drag on the background, works beside it.
void Label_DragStart(Game &game, int index, float x, float y);
void Label_DragMove(Game &game, int buttons, float x, float y);
void Label_DragEnd(Game &game);
// Enter or Space on a card: the card is put on the picture and judged and
// counted exactly as a drop there.
void Label_KeyAnswer(Game &game, int index);
// A card chosen by a switch or a resting pointer: selected as a click
// selects it, then judged and counted exactly as a double-click; way says
// how it was chosen, for the history.
void Label_Choose(Game &game, int index, ui::AnswerWay way);

} // namespace game
