#include "game/namecommands.h"

#include "game/game.h"
#include "names/extrafile.h"
#include "names/fileaccess.h"
#include "names/filewriter.h"
#include "names/namelist.h"
#include "sets/storage.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace game {

namespace {

QString extraFilePath(const Game &game)
{
    return QDir::toNativeSeparators(QFileInfo(game.services.extraFile).absoluteFilePath());
}

// Names the folder where the file was looked for: the working folder, which
// need not be the program's own.
void showLoadFailure(Game &game)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(game.services.extraFile).absolutePath());
    game.services.dialogs.message(
        QStringLiteral("File not found on current path :\r\r") + folder
            + QStringLiteral("\r\rCustomize the animal list and save the list (click on the list with the RIGHT MOUSE BUTTON)"),
        QStringLiteral("Extra language"));
}

void showTooLarge(Game &game, const names::ExtraFileLimits &limits)
{
    game.services.dialogs.message(
        QStringLiteral("The file is too large for a list of names :\r\r") + extraFilePath(game)
            + QStringLiteral("\r\rA list of names can take at most %1 MB.").arg(limits.bytes / (1024 * 1024)),
        QStringLiteral("Extra language"));
}

void showLongName(Game &game, int line, const names::ExtraFileLimits &limits)
{
    game.services.dialogs.message(
        QStringLiteral("The name on line %1 is too long for a card :\r\r").arg(line) + extraFilePath(game)
            + QStringLiteral("\r\rA name can have at most %1 characters.").arg(limits.nameLength),
        QStringLiteral("Extra language"));
}

void showSaveFailure(Game &game, const QString &reason)
{
    game.services.dialogs.message(
        QStringLiteral("The list could not be saved to\r\r") + extraFilePath(game) + QStringLiteral("\r\r") + reason,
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

// A set of one's own keeps its Extra names in its own folder: the names it
// was made with, until the list is saved as Extra. (The Extra file's lines
// belong to the twenty farm animals.)
void loadOwnExtra(Game &game)
{
    std::vector<ui::ListEntry> entries;
    entries.reserve(static_cast<size_t>(game.set.entries.size()) + 1);
    entries.push_back({QString(), false});
    for (const sets::Entry &entry : game.set.entries)
        entries.push_back({entry.name, true});
    applyExtraList(std::move(entries), game);
}

void saveOwnExtra(Game &game)
{
    const ui::CheckList &list = game.form.NameList;
    QList<sets::Entry> entries = game.set.entries;
    for (qsizetype i = 0; i < entries.size() && i + 1 < list.count(); ++i) {
        // The loader would refuse a name of blanks; the set keeps its own then.
        const QString name = list.text(static_cast<int>(i + 1)).trimmed();
        if (!name.isEmpty())
            entries[i].name = name;
    }
    QString error;
    sets::Storage storage(game.services.setsFolder);
    if (!storage.saveNames(game.set.id, entries, &error)) {
        game.services.dialogs.message(
            QStringLiteral("The names could not be saved with the pictures \"%1\"\r\r").arg(game.set.name) + error,
            QStringLiteral("Save as Extra"));
        return;
    }
    game.set.entries = std::move(entries);
}

} // namespace

void EditName_Click(Game &game)
{
    ui::CheckList &list = game.form.NameList;
    const int entry = list.current();
    if (entry <= 0)
        return;
    const QString prompt = QStringLiteral("Write a new name.\r\rChanges will take place when the game (re)starts!");
    // A name the loader would refuse is asked again, so that a saved list always loads back.
    const qsizetype longest = names::ExtraFileLimits().nameLength;
    QString name;
    while (name.isEmpty()) {
        name = game.services.dialogs.input(prompt, list.text(entry));
        if (name.size() > longest) {
            game.services.dialogs.message(
                QStringLiteral("A name can have at most %1 characters.").arg(longest),
                QStringLiteral("ATTENTION"));
            name.clear();
        }
    }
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
    if (!game.set.builtIn) {
        saveOwnExtra(game);
        return;
    }
    const QByteArray bytes = names::encodeExtraFile(list.entries());
    // The new file replaces the old one only once it is complete, so a failed
    // save leaves the last good list in place.
    if (names::FileWriter *writer = game.services.fileWriter) {
        // The flush can take seconds on a slow disk: the window goes on, and
        // hears of a failure when it is known.
        writer->replace(game.services.extraFile, bytes, [&game](const QString &failure) {
            if (!failure.isEmpty())
                showSaveFailure(game, failure);
        });
        return;
    }
    const QString failure = names::replaceFile(game.services.extraFile, bytes);
    if (!failure.isEmpty())
        showSaveFailure(game, failure);
}

void LoadExtra_Click(Game &game)
{
    if (!game.set.builtIn) {
        loadOwnExtra(game);
        return;
    }
    // Read and checked whole before anything changes, so that a refusal leaves all as it was.
    const names::ExtraFileLimits limits;
    const names::FileRead file = names::readRegularFile(game.services.extraFile, limits.bytes);
    switch (file.failure) {
    case names::FileRead::Failure::None:
        break;
    case names::FileRead::Failure::Unreadable:
        showLoadFailure(game);
        return;
    case names::FileRead::Failure::TooLarge:
        showTooLarge(game, limits);
        return;
    }
    names::DecodedExtraFile decoded = names::decodeExtraFile(file.bytes, limits);
    if (decoded.tooLarge)
        showTooLarge(game, limits);
    else if (decoded.longNameLine > 0)
        showLongName(game, decoded.longNameLine, limits);
    else
        applyExtraList(std::move(decoded.entries), game);
}

} // namespace game
