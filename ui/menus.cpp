/*
 * Keeps the menus' designed captions in one table, built on first use, and copies them into each
 * Menus object when it is made.
 */
#include "ui/menus.h"

namespace ui {

const std::array<MenuDesign, MenuCount> &menuDesign()
{
    // Each row gives an item's id, its caption and two flags. After the colon, the Labels and
    // Voice rows carry the same text as one of the rows just below them: '2' and 'On'.
    static const std::array<MenuDesign, MenuCount> design = {{
        {MenuId::Start, "Start", true, false},
        {MenuId::Labels, "Labels : 2", true, false},
        {MenuId::Two, "2", false, false},
        {MenuId::Tre, "3", false, false},
        {MenuId::FontCase, "Case", true, false},
        {MenuId::Uppercase, "Uppercase", false, false},
        {MenuId::Lowercase, "Lowercase", false, false},
        {MenuId::Fonts, "Font", true, false},
        {MenuId::Capitals, "Capitals", false, false},
        {MenuId::Cursive, "Cursive", false, false},
        {MenuId::Voice, "Voice : On", true, false},
        {MenuId::VoiceOn, "On", false, false},
        {MenuId::VoiceOff, "Off", false, false},
        {MenuId::Language, "Language", true, false},
        {MenuId::English, "English", false, false},
        {MenuId::RiverPlatan, "River Plate Spanish", false, false},
        {MenuId::Italian, "Italian", false, false},
        {MenuId::LoadExtra, "Extra language", false, false},
        {MenuId::Animals, "Animals", true, false},
        {MenuId::Edit, "Edit list", false, false},
        {MenuId::Reset, "Reset", false, false},
        {MenuId::Help, "Help", true, false},
        {MenuId::Credits, "Credits", true, false},
        {MenuId::Website, "Website", true, false},
        {MenuId::POPnamelist, "POPnamelist", true, true},
        {MenuId::EditName, "Edit name", false, false},
        {MenuId::Hide, "Hide", false, false},
        {MenuId::Invert, "Invert selection", false, false},
        {MenuId::SaveExtra, "Save as Extra", false, false},
    }};
    return design;
}

Menus::Menus()
{
    // Each row's caption, converted from UTF-8, goes to the item its id selects; a later row with
    // the same id would overwrite an earlier one.
    for (const MenuDesign &item : menuDesign())
        (*this)[item.id].caption = QString::fromUtf8(item.caption);
}

} // namespace ui
