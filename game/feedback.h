#pragma once

#include <QString>

namespace game {

struct Game;

// No "wingdings" here: the frowning face is drawn as its Unicode symbol.
inline const QString SadFaceFont = QStringLiteral("DejaVu Sans");
inline const QString SadFaceCaption = QStringLiteral("\u2639");

void PulseLabel(Game &game);
void ShowSadFace(Game &game);

} // namespace game
