#pragma once

#include "names/tables.h"
#include "ui/checklist.h"
#include "ui/menus.h"

#include <QStringList>

namespace names {

// The list's standard layout: a blank entry, then every picture's name, all checked.
void fillNameList(ui::CheckList &list, const Names &names);

// The names of a language as a set gives them, picture 1 first.
QStringList builtInTable(Language language);

// Steps 1 to 4 of a language command with the current set's names in that
// language (picture 1 first); the caller decides about restarting.
void selectLanguage(Language language, const QStringList &table, Names &names, ui::CheckList &list,
                    ui::Menus &menus);

// The caption of "Edit name" for the list's current entry.
QString editNameCaption(const ui::CheckList &list);

// Sets an entry's text and, where the picture exists, its name; entries past
// the last picture have no name slot.
void renameEntry(int entry, const QString &text, ui::CheckList &list, Names &names);

// Flips the check mark of every entry but the blank first one.
void invertSelection(ui::CheckList &list);

} // namespace names
