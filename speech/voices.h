#pragma once

#include "ui/speaker.h"

#include <QLocale>
#include <QStringList>

namespace speech {

// espeak-ng language names to try for a voice, best first.
QStringList voiceCandidates(ui::Voice voice, const QLocale &system);
// The first candidate that espeak-ng has; empty when it has none.
QString pickVoice(const QStringList &candidates, const QStringList &available);

} // namespace speech
