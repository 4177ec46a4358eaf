#pragma once

#include <QString>

namespace speech {

// Speech is a help, never a reason to stop the game: what goes wrong is said
// once on standard error, each different thing once per run.
void reportProblem(const QString &line);

} // namespace speech
