#pragma once

#include "ui/voiceinput.h"

#include <QStringList>

#include <memory>

namespace ui::qt {

// The microphone, from the speech module (which brings Qt Multimedia), loaded
// when the set editor first opens; nothing, with why, when it cannot be
// loaded. modules: where the module may be, best first.
std::shared_ptr<VoiceInput> loadVoiceInput(const QStringList &modules, QString *why);

} // namespace ui::qt
