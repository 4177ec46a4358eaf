#pragma once

#include <QString>

namespace game {

struct Game;

inline const QString CapitalsFace = QStringLiteral("tahoma");
inline const QString CursiveFace = QStringLiteral("script mt bold");

// Case conversion by the user's locale, one character at a time so that the
// length never changes.
QString toUpperKeepingLength(const QString &text);
QString toLowerKeepingLength(const QString &text);

void Two_Click(Game &game);
void Tre_Click(Game &game);
void Uppercase_Click(Game &game);
void Lowercase_Click(Game &game);
void Capitals_Click(Game &game);
void Cursive_Click(Game &game);

} // namespace game
