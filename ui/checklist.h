#pragma once

#include <QString>

#include <vector>

namespace ui {

struct ListEntry {
    QString text;
    bool checked = false;
    bool operator==(const ListEntry &) const = default;
};

// A list box with a check box on every entry, numbered from 0.
class CheckList {
public:
    int count() const { return static_cast<int>(m_entries.size()); }
    bool contains(int n) const { return n >= 0 && n < count(); }
    const std::vector<ListEntry> &entries() const { return m_entries; }

    void clear();
    void append(const QString &text, bool checked = false);
    void setEntries(std::vector<ListEntry> entries);

    // Entries past the end read as empty and unchecked; writes to them are dropped.
    QString text(int n) const;
    void setText(int n, const QString &text);
    bool isChecked(int n) const;
    void setChecked(int n, bool checked);
    int checkedCount() const;

    // The entry that holds the list's focus, or -1 for none.
    int current() const { return m_current; }
    void setCurrent(int n) { m_current = contains(n) ? n : -1; }

    bool visible = false;
    float left = 120;
    float top = 120;
    float width = 11175;
    float height = 7830;

private:
    std::vector<ListEntry> m_entries;
    int m_current = -1;
};

} // namespace ui
