#pragma once

namespace game {

struct Game;

// Reads card i's name aloud, when the voice is on.
void SayCard(Game &game, int index);
// Reads the name of the animal on show, when the voice is on.
void SayAnimal(Game &game);

void VoiceOn_Click(Game &game);
void VoiceOff_Click(Game &game);

} // namespace game
