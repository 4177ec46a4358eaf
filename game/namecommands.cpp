#include "game/namecommands.h"

#include "game/game.h"
#include "names/namelist.h"

namespace game {

void EditName_Click(Game &game)
{
    ui::CheckList &list = game.form.NameList;
    const int entry = list.current();
    if (entry <= 0)
        return;
    const QString prompt = QStringLiteral("Write a new name.\r\rChanges will take place when the game (re)starts!");
    QString name;
    while (name.isEmpty())
        name = game.services.dialogs.input(prompt, list.text(entry));
    names::renameEntry(entry, name, list, game.AnimalNames);
}

void SaveExtra_Click(Game &)
{
}

void LoadExtra_Click(Game &)
{
}

} // namespace game
