#pragma once

namespace game {

struct Game;

void RandomBackColor(Game &game);
// How many of the first pictures may offer their name as a wrong one.
int wrongNameRange(const Game &game);
void PlacePictures(Game &game);
void Start_Click(Game &game);
void MakeList(Game &game);
void ShowAnimal(Game &game);
void ArrangeLabels(Game &game);

} // namespace game
