#include "qt/voicesetting.h"

#include <QSettings>

namespace ui::qt {

namespace {

const QString VoiceKey = QStringLiteral("voice/on");

QSettings settings()
{
    return QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill"));
}

} // namespace

bool savedVoiceOn()
{
    return settings().value(VoiceKey, true).toBool();
}

void saveVoiceOn(bool on)
{
    settings().setValue(VoiceKey, on);
}

} // namespace ui::qt
