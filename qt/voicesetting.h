#pragma once

namespace ui::qt {

// Whether the names are spoken, kept for the next start.
bool savedVoiceOn();
void saveVoiceOn(bool on);

} // namespace ui::qt
