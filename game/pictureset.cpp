/*
 * Puts a picture set into play: its pictures, sized for the window, and its names in a language.
 * The built-in set takes both from fixed tables; any other set builds them from its entries,
 * scaling each picture to the picture area and naming it by language index. chooseSet ties these
 * together: it clears what is on show, ends any recorded game, installs the set, reselects the
 * checked language, reloads Extra names when Extra is checked, and then restarts or stores.
 */
#include "game/pictureset.h"

#include "game/game.h"
#include "game/namecommands.h"
#include "game/recording.h"
#include "game/showing.h"
#include "names/namelist.h"

#include <algorithm>
#include <optional>

namespace game {

namespace {

// Maps a names language to the set's language index; English is also the fallback after the
// switch.
int setLanguage(names::Language language)
{
    switch (language) {
    case names::Language::Italian: return sets::Italian;
    case names::Language::RiverPlate: return sets::RiverPlate;
    case names::Language::English: break;
    }
    return sets::English;
}

ui::Picture fitted(const sets::Entry &entry)
{
    const QSize area = sets::pictureArea();
    // The area comes in pixels and is scaled by TwipsPerPixel into the window's units.
    const float areaWidth = static_cast<float>(area.width()) * ui::Form::TwipsPerPixel;
    const float areaHeight = static_cast<float>(area.height()) * ui::Form::TwipsPerPixel;
    ui::Picture picture;
    picture.resource = entry.picture;
    // A picture whose size is empty fills the whole area.
    if (entry.size.isEmpty()) {
        picture.width = areaWidth;
        picture.height = areaHeight;
    } else {
        const float width = static_cast<float>(entry.size.width());
        const float height = static_cast<float>(entry.size.height());
        // The smaller ratio makes the picture fit both ways and keep its shape: a 400 by 200
        // picture in a 300 by 300 area scales by 0.75 to 300 by 150.
        const float scale = std::min(areaWidth / width, areaHeight / height);
        picture.width = width * scale;
        picture.height = height * scale;
    }
    if (!entry.author.isEmpty())
        picture.toolTip = QStringLiteral("Photo by ") + entry.author;
    return picture;
}

// Which language's names are in play, as the Language menu's check marks say.
std::optional<names::Language> checkedLanguage(const ui::Menus &menus)
{
    if (menus[ui::MenuId::Italian].checked)
        return names::Language::Italian;
    if (menus[ui::MenuId::RiverPlatan].checked)
        return names::Language::RiverPlate;
    if (menus[ui::MenuId::English].checked)
        return names::Language::English;
    return std::nullopt;
}

} // namespace

QStringList setNames(const Game &game, names::Language language)
{
    if (game.set.builtIn)
        return names::builtInTable(language);
    QStringList names;
    names.reserve(game.set.entries.size());
    const int index = setLanguage(language);
    for (const sets::Entry &entry : game.set.entries)
        names.append(entry.nameFor(index));
    return names;
}

std::vector<ui::Picture> setPictures(const sets::Set &set)
{
    if (set.builtIn)
        return ui::Form::builtInPictures();
    std::vector<ui::Picture> pictures;
    pictures.reserve(static_cast<size_t>(set.entries.size()));
    for (const sets::Entry &entry : set.entries)
        pictures.push_back(fitted(entry));
    return pictures;
}

void chooseSet(Game &game, sets::Set set)
{
    ui::Form &form = game.form;
    // As a language command: a game on show starts anew.
    const bool onShow = form.Image1(game.CurrentAnimal).visible;
    form.Image1(game.CurrentAnimal).visible = false;
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        form.Label(i).visible = false;
    form.HiLiteShape.visible = false;
    form.progressRow.visible = false;
    form.celebration = {};
    form.playButton.visible = true;
    // recordGameEnd clears GameOpen, so it is read first; an ended game is stored below unless
    // Start_Click stores it.
    const bool ended = game.GameOpen;
    recordGameEnd(game, false);
    game.AnimalList.clear();
    game.CurrentAnimal = 0;
    game.PickIndex = 0;
    game.HeldLabel = 0;

    game.set = std::move(set);
    form.setPictures(setPictures(game.set));
    PlacePictures(game);

    const bool extra = form.menus[ui::MenuId::LoadExtra].checked;
    const names::Language language = checkedLanguage(form.menus).value_or(names::Language::English);
    // The names of the language in play; Extra ones are loaded over them, so
    // that a list that cannot be loaded leaves the set named.
    names::selectLanguage(language, setNames(game, language), game.AnimalNames, form.NameList, form.menus);
    if (extra)
        LoadExtra_Click(game);

    if (onShow)
        Start_Click(game);
    else if (ended)
        game.services.recorder.store();
}

} // namespace game
