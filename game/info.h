#pragma once

#include <QString>

namespace game {

struct Game;

// The author's web page, set when the program is built.
QString websiteAddress();
// "https://host/path" as the credits write it: "host/path".
QString addressWithoutScheme(const QString &address);

void Help_Click(Game &game);
void Credits_Click(Game &game);
void Website_Click(Game &game);

} // namespace game
