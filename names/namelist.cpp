#include "names/namelist.h"

namespace names {

void fillNameList(ui::CheckList &list, const Names &names)
{
    list.clear();
    list.append(QStringLiteral(" "));
    for (int i = 1; i <= NameCount; ++i)
        list.append(names[static_cast<size_t>(i)], true);
}

void selectLanguage(Language language, Names &names, ui::CheckList &list, ui::Menus &menus)
{
    menus[ui::MenuId::Language].caption = languageCaption(language);
    const auto &table = builtInNames(language);
    for (int i = 1; i <= NameCount; ++i)
        names[static_cast<size_t>(i)] = table[static_cast<size_t>(i - 1)];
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
    if (entry >= 1 && entry <= NameCount)
        names[static_cast<size_t>(entry)] = text;
}

void invertSelection(ui::CheckList &list)
{
    for (int i = 1; i < list.count(); ++i)
        list.setChecked(i, !list.isChecked(i));
}

} // namespace names
