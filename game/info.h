#pragma once

#include <QString>

namespace game {

struct Game;

// The author's web page, set when the program is built; empty when none was
// given, and then the handbook that came with the program stands in for it.
QString websiteAddress();
// "https://host/path" as the credits write it: "host/path".
QString addressWithoutScheme(const QString &address);

// The handbook's front page: where it is installed, where it lies in the
// source tree, and the folder the build puts the executable in. All three
// are fixed when the program is built.
struct Handbook {
    QString installed;
    QString inSource;
    QString buildFolder;
};
const Handbook &builtInHandbook();

// What Website opens: the web address when there is one, otherwise the
// handbook as a file URL, the source tree's copy for a program that runs
// from its build folder.
QString websiteTarget(const QString &address, const Handbook &handbook, const QString &programFolder);
// The credits' last line, after its leading blank.
QString creditsWebIntro(const QString &address);
QString creditsWebLine(const QString &address);

void Help_Click(Game &game);
void Credits_Click(Game &game);
void Website_Click(Game &game);

} // namespace game
