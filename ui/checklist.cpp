/*
 * Holds the entries in one vector beside the focus index; every access by number passes through
 * contains(), so a number outside 0 to count() - 1 reads as empty and unchecked, and a write to it
 * does nothing.
 */
#include "ui/checklist.h"

#include <algorithm>

namespace ui {

void CheckList::clear()
{
    m_entries.clear();
    // The old focus may name no entry of the next list, so it is dropped; append() keeps it, since
    // the existing numbers stay valid.
    m_current = -1;
}

void CheckList::append(const QString &text, bool checked)
{
    m_entries.push_back({text, checked});
}

void CheckList::setEntries(std::vector<ListEntry> entries)
{
    m_entries = std::move(entries);
    m_current = -1;
}

QString CheckList::text(int n) const
{
    return contains(n) ? m_entries[static_cast<size_t>(n)].text : QString();
}

void CheckList::setText(int n, const QString &text)
{
    if (contains(n))
        m_entries[static_cast<size_t>(n)].text = text;
}

bool CheckList::isChecked(int n) const
{
    return contains(n) && m_entries[static_cast<size_t>(n)].checked;
}

void CheckList::setChecked(int n, bool checked)
{
    if (contains(n))
        m_entries[static_cast<size_t>(n)].checked = checked;
}

int CheckList::checkedCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const ListEntry &e) { return e.checked; }));
}

} // namespace ui
