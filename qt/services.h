#pragma once

#include "ui/platform.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace ui::qt {

// Shows each animation step at once, then waits while the window keeps
// painting; the player's input waits until the animation is over.
class QtPause : public Pause {
public:
    // show: brings the widgets in line with the model and paints them now.
    QtPause(QWidget *window, std::function<void()> show);
    void pause(int milliseconds) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_show;
    QElapsedTimer m_clock;
    std::optional<qint64> m_due;
};

class QtDialogs : public Dialogs {
public:
    // menuFor: the pop-up menu for a menu that is not on the bar.
    QtDialogs(QWidget *parent, std::function<QMenu *(MenuId)> menuFor);
    void message(const QString &text, const QString &title) override;
    QString input(const QString &prompt, const QString &title) override;
    void popup(MenuId menu) override;
    // The next pop-up opens here rather than at the pointer: one opened
    // from the keyboard belongs where the keyboard's focus is.
    void setNextPopupPosition(QPoint global);

private:
    QPointer<QWidget> m_parent;
    std::function<QMenu *(MenuId)> m_menuFor;
    std::optional<QPoint> m_nextPopupAt;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QString &url) override;
};

} // namespace ui::qt
