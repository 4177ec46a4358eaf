#pragma once

#include <QString>

#include <array>

namespace ui {

// Every menu item of the window, in the order they stand in the menu bar.
enum class MenuId {
    Start,
    Labels, Two, Tre,
    FontCase, Uppercase, Lowercase,
    Fonts, Capitals, Cursive,
    Voice, VoiceOn, VoiceOff,
    Language, English, RiverPlatan, Italian, LoadExtra,
    Animals, Edit, Reset,
    Help,
    Credits,
    Website,
    POPnamelist, EditName, Hide, Invert, SaveExtra,
};
inline constexpr int MenuCount = static_cast<int>(MenuId::SaveExtra) + 1;

struct MenuDesign {
    MenuId id;
    const char *caption;
    bool topLevel;       // on the menu bar, or a pop-up of its own
    bool hiddenFromBar;  // only ever opened as a pop-up
};

// The fixed menu tree: a top-level item is followed by its submenu items.
const std::array<MenuDesign, MenuCount> &menuDesign();

struct MenuItem {
    QString caption;
    bool checked = false;
};

class Menus {
public:
    Menus();
    MenuItem &operator[](MenuId id) { return m_items[static_cast<size_t>(id)]; }
    const MenuItem &operator[](MenuId id) const { return m_items[static_cast<size_t>(id)]; }

private:
    std::array<MenuItem, MenuCount> m_items;
};

} // namespace ui
