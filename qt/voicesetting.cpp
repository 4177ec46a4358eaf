/*
 * Keeps the spoken-names choice in the lasting settings under one key; with nothing saved yet,
 * names are spoken.
 */
#include "qt/voicesetting.h"

#include "ui/lastingsettings.h"

namespace ui::qt {

namespace {

const QString VoiceKey = QStringLiteral("voice/on");

} // namespace

bool savedVoiceOn()
{
    return LastingSettings::value(VoiceKey, true).toBool();
}

void saveVoiceOn(bool on)
{
    LastingSettings::setValue(VoiceKey, on);
}

} // namespace ui::qt
