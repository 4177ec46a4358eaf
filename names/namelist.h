#pragma once

#include "names/tables.h"
#include "ui/checklist.h"
#include "ui/menus.h"

namespace names {

// The list's standard layout: a blank entry, then pictures 1 to 20, all checked.
void fillNameList(ui::CheckList &list, const Names &names);

// Steps 1 to 4 of a language command; the caller decides about restarting.
void selectLanguage(Language language, Names &names, ui::CheckList &list, ui::Menus &menus);

// The caption of "Edit name" for the list's current entry.
QString editNameCaption(const ui::CheckList &list);

// Sets an entry's text and, where the picture exists, its name; entries past
// picture 20 have no name slot.
void renameEntry(int entry, const QString &text, ui::CheckList &list, Names &names);

// Flips the check mark of every entry but the blank first one.
void invertSelection(ui::CheckList &list);

} // namespace names
