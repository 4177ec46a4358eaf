#pragma once

#include "ui/speaker.h"

namespace game {

struct Game;

// Reads card i's name aloud, when the voice is on.
void SayCard(Game &game, int index);
// The sound of an answer or of a game's end, when the voice is on.
void PlaySound(Game &game, ui::Sound sound);
// The sound, then the name of the animal on show, when the voice is on.
void PlaySoundAndSayAnimal(Game &game, ui::Sound sound);

void VoiceOn_Click(Game &game);
void VoiceOff_Click(Game &game);

} // namespace game
