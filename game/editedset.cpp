/*
 * Holds a set saved by the set editor until it can replace the set in play without disturbing a
 * game. setEdited stores it and takes it in at once when nothing is in progress; otherwise
 * takeInEditedSet does it later. Taking it in rebuilds the pictures and names in the language and
 * extra-names choice the menus show. The checked names carry over only when the picture ids match
 * one for one.
 */
#include "game/editedset.h"

#include "game/game.h"
#include "game/namecommands.h"
#include "game/pictureset.h"
#include "game/showing.h"
#include "names/namelist.h"

#include <vector>

namespace game {

namespace {

bool inProgress(const Game &game)
{
    // A picture still on show counts as a game in progress, even when GameOpen is false.
    return game.GameOpen || game.form.Image1(game.CurrentAnimal).visible;
}

names::Language languageInPlay(const ui::Menus &menus)
{
    if (menus[ui::MenuId::Italian].checked)
        return names::Language::Italian;
    if (menus[ui::MenuId::RiverPlatan].checked)
        return names::Language::RiverPlate;
    return names::Language::English;
}

bool samePictures(const sets::Set &a, const sets::Set &b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        if (a.entries.at(i).id != b.entries.at(i).id)
            return false;
    }
    return true;
}

} // namespace

void setEdited(Game &game, sets::Set set)
{
    if (set.id != game.set.id)
        return;
    game.editedSet = std::move(set);
    if (!inProgress(game))
        takeInEditedSet(game);
}

void takeInEditedSet(Game &game)
{
    if (!game.editedSet)
        return;
    sets::Set set = std::move(*game.editedSet);
    // Cleared before the id test, so a set saved for another set id is dropped rather than left
    // waiting.
    game.editedSet.reset();
    if (set.id != game.set.id)
        return; // another set was chosen meanwhile
    ui::Form &form = game.form;
    const bool same = samePictures(set, game.set);
    std::vector<bool> chosen;
    if (same) {
        for (int i = 1; i <= form.pictureCount(); ++i)
            chosen.push_back(form.NameList.isChecked(i));
    }

    game.set = std::move(set);
    ++game.editedSetsTakenIn;
    form.setPictures(setPictures(game.set));
    PlacePictures(game);
    const names::Language language = languageInPlay(form.menus);
    const bool extra = form.menus[ui::MenuId::LoadExtra].checked;
    names::selectLanguage(language, setNames(game, language), game.AnimalNames, form.NameList, form.menus);
    if (extra)
        LoadExtra_Click(game);
    // Flag i goes to item i + 1, and only while that index is below count(): with 5 saved flags
    // and a list of 4 items, items 1 to 3 get flags 0 to 2.
    for (size_t i = 0; i < chosen.size() && int(i) + 1 < form.NameList.count(); ++i)
        form.NameList.setChecked(int(i) + 1, chosen[i]);
}

} // namespace game
