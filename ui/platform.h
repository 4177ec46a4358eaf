#pragma once

#include "ui/menus.h"

#include <QString>

// What the window model needs from the platform. The Qt binding implements
// these for the real window; tests use fakes that answer at once.
namespace ui {

struct Font {
    QString face;
    float size = 0; // points
    bool bold = false;
    bool operator==(const Font &) const = default;
};

struct Size {
    float width = 0; // twips
    float height = 0;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The box, in twips, that a label sized to its caption takes.
    virtual Size textSize(const QString &text, const Font &font) const = 0;
    // How far printing a line moves the print position down, in twips.
    virtual float lineHeight(const Font &font) const = 0;
};

class Pause {
public:
    virtual ~Pause() = default;
    // Shows the window as it is now, then holds the game for the given time.
    virtual void pause(int milliseconds) = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal box with one OK button and a warning icon.
    virtual void message(const QString &text, const QString &title) = 0;
    // Modal text input; Cancel gives the empty text, like OK on an empty field.
    virtual QString input(const QString &prompt, const QString &title) = 0;
    // Opens a menu that is not on the menu bar at the pointer; returns when it closes.
    virtual void popup(MenuId menu) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString &url) = 0;
};

} // namespace ui
