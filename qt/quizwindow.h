#pragma once

#include "game/form1.h"
#include "ui/form.h"
#include "ui/speaker.h"
#include "qt/measurer.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace ui::qt {

class CardWidget;
class FrameWidget;
class NameListWidget;
class PictureWidget;
class Surface;

// Parts of the game that tests may replace; anything left empty gets the real one.
struct QuizParts {
    std::unique_ptr<game::RandomSource> random;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<Pause> pause;
    std::unique_ptr<Speaker> speaker;
};

// The one window: it shows the model with real widgets and turns Qt's
// events into the game's handlers, bringing the widgets in line after each.
class QuizWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QuizWindow(QuizParts parts = {});
    ~QuizWindow() override;

    game::Form1 &form1() { return *m_form1; }
    Form &model() { return m_model; }
    QAction *action(MenuId item) const { return m_actions.value(item); }
    QMenu *menu(MenuId item) const { return m_menus.value(item); }

    // Brings every widget in line with the model.
    void sync();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void buildMenus();
    void buildControls();
    void readOuterSize();
    // Every event goes through here, so the widgets follow the model after it.
    template<typename Handler>
    void handle(Handler &&handler);
    void syncCards();
    void syncStacking();
    void syncNameList();

    QtTextMeasurer m_measurer;
    Form m_model;
    QuizParts m_parts;
    std::unique_ptr<game::Form1> m_form1;

    Surface *m_surface = nullptr;
    std::array<CardWidget *, Form::CardCount> m_cards{};
    std::array<PictureWidget *, Form::PictureCount + 1> m_pictures{};
    FrameWidget *m_frame = nullptr;
    NameListWidget *m_nameList = nullptr;
    QHash<MenuId, QAction *> m_actions;
    QHash<MenuId, QMenu *> m_menus;

    std::vector<ListEntry> m_shownEntries;
    std::vector<int> m_shownStacking;
    bool m_activated = false;
    bool m_syncingList = false;
};

} // namespace ui::qt
