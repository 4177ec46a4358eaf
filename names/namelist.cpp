/*
 * Builds the check list from a Names vector and keeps the two in step: slot 0 and row 0 are the
 * blank entry, and every later row i shows slot i.
 */
#include "names/namelist.h"

namespace names {

void fillNameList(ui::CheckList &list, const Names &names)
{
    list.clear();
    list.append(QStringLiteral(" "));
    // Starts at 1 so slot 0 never adds a second blank row; a vector of size 0 or 1 leaves only the
    // blank.
    for (size_t i = 1; i < names.size(); ++i)
        list.append(names[i], true);
}

QStringList builtInTable(Language language)
{
    const auto &table = builtInNames(language);
    return QStringList(table.cbegin(), table.cend());
}

void selectLanguage(Language language, const QStringList &table, Names &names, ui::CheckList &list,
                    ui::Menus &menus)
{
    menus[ui::MenuId::Language].caption = languageCaption(language);
    // One slot more than the table, for the empty slot 0: twenty names give a size of 21.
    names.resize(static_cast<size_t>(table.size()) + 1);
    for (qsizetype i = 0; i < table.size(); ++i)
        names[static_cast<size_t>(i + 1)] = table.at(i);
    fillNameList(list, names);
    menus[ui::MenuId::English].checked = language == Language::English;
    menus[ui::MenuId::Italian].checked = language == Language::Italian;
    menus[ui::MenuId::RiverPlatan].checked = language == Language::RiverPlate;
    menus[ui::MenuId::LoadExtra].checked = false;
}

QString editNameCaption(const ui::CheckList &list)
{
    return list.text(list.current()) + QStringLiteral(" - Change name");
}

void renameEntry(int entry, const QString &text, ui::CheckList &list, Names &names)
{
    list.setText(entry, text);
    // Row 0, and rows past the last slot, change only on the list.
    if (entry >= 1 && static_cast<size_t>(entry) < names.size())
        names[static_cast<size_t>(entry)] = text;
}

void invertSelection(ui::CheckList &list)
{
    for (int i = 1; i < list.count(); ++i)
        list.setChecked(i, !list.isChecked(i));
}

} // namespace names
