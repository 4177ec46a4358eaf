#pragma once

namespace game {

struct Game;

void RandomBackColor(Game &game);
void PlacePictures(Game &game);
void Start_Click(Game &game);
void MakeList(Game &game);
void ShowAnimal(Game &game);
void ArrangeLabels(Game &game);

} // namespace game
