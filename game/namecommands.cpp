#include "game/namecommands.h"

#include "game/game.h"
#include "names/extrafile.h"
#include "names/namelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace game {

namespace {

void showLoadFailure(Game &game)
{
    game.services.dialogs.message(
        QStringLiteral("File not found on current path :\r\r") + game.services.programFolder
            + QStringLiteral("\r\rCustomize the animal list and save the list (click on the list with the RIGHT MOUSE BUTTON)"),
        QStringLiteral("Extra language"));
}

void showSaveFailure(Game &game, const QString &reason)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(game.services.extraFile).absoluteFilePath());
    game.services.dialogs.message(
        QStringLiteral("The list could not be saved to\r\r") + path + QStringLiteral("\r\r") + reason,
        QStringLiteral("Save as Extra"));
}

// Every line of the file becomes an entry, even past picture 20: those keep
// their name in the list but have no picture and no slot in the table.
void applyExtraList(std::vector<ui::ListEntry> entries, Game &game)
{
    const size_t named = std::min(entries.size(), game.AnimalNames.size());
    for (size_t i = 0; i < named; ++i)
        game.AnimalNames[i] = entries[i].text;
    game.form.NameList.setEntries(std::move(entries));

    ui::Menus &menus = game.form.menus;
    menus[ui::MenuId::Language].caption = QStringLiteral("Language : Extra");
    menus[ui::MenuId::Italian].checked = false;
    menus[ui::MenuId::English].checked = false;
    menus[ui::MenuId::RiverPlatan].checked = false;
    menus[ui::MenuId::LoadExtra].checked = true;
}

} // namespace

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

void SaveExtra_Click(Game &game)
{
    const ui::CheckList &list = game.form.NameList;
    if (list.checkedCount() < 2) {
        game.services.dialogs.message(QStringLiteral("You must select at least two items!"),
                                      QStringLiteral("ATTENTION"));
        return;
    }
    const QByteArray bytes = names::encodeExtraFile(list.entries());
    // The new file replaces the old one only once it is complete, so a failed
    // save leaves the last good list in place.
    QSaveFile file(game.services.extraFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        showSaveFailure(game, file.errorString());
}

void LoadExtra_Click(Game &game)
{
    // Read whole before anything changes, so that a failure leaves all as it was.
    QFile file(game.services.extraFile);
    if (!file.open(QIODevice::ReadOnly)) {
        showLoadFailure(game);
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        showLoadFailure(game);
        return;
    }
    applyExtraList(names::decodeExtraFile(bytes), game);
}

} // namespace game
