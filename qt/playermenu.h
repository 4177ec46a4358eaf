#pragma once

#include <QObject>
#include <QPointer>

#include "classroom/settings.h"
#include "classroom/state.h"
#include "qt/classprogresswindow.h"
#include "qt/progresswindow.h"
#include "sets/set.h"

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace classroom {
class Sender;
}

namespace history {
class Keeper;
}

namespace ui {
class Dialogs;
}

namespace ui::qt {
// The questions the player menu asks; tests script them.
class PlayerPrompts {
public:
    virtual ~PlayerPrompts() = default;
    // The text typed, or nothing on Cancel.
    virtual std::optional<QString> askName(const QString &prompt, const QString &title) = 0;
    virtual bool confirm(const QString &text, const QString &title) = 0;
    // Where to save, or the empty text on Cancel.
    virtual QString saveFileName(const QString &suggested, const QString &title) = 0;
};

class QtPlayerPrompts : public PlayerPrompts {
public:
    explicit QtPlayerPrompts(QWidget *parent) : m_parent(parent) {}
    std::optional<QString> askName(const QString &prompt, const QString &title) override;
    bool confirm(const QString &text, const QString &title) override;
    QString saveFileName(const QString &suggested, const QString &title) override;

private:
    QPointer<QWidget> m_parent;
};

// "Player : <name>": the players, then the commands for the current one;
// where the settings name a class server, how far sending has got, and for
// a teacher the class's progress.
class PlayerMenu : public QObject {
    Q_OBJECT
public:
    PlayerMenu(history::Keeper &keeper, PlayerPrompts &prompts, Dialogs &dialogs, QWidget *window);
    ~PlayerMenu() override;

    QMenu *menu() const { return m_menu; }
    QAction *newPlayer() const { return m_new; }
    QAction *showProgress() const { return m_show; }
    QAction *exportCsv() const { return m_export; }
    QAction *forget() const { return m_forget; }
    QAction *playerAction(const QString &name) const;
    ProgressWindow *progressWindow() const { return m_progress; }
    // "Class: …", shown only where the settings name a class service.
    QAction *classLine() const { return m_classLine; }
    QAction *classProgress() const { return m_classProgress; }
    ClassProgressWindow *classProgressWindow() const { return m_classWindow; }
    classroom::Sender *classSender() const { return m_sender.get(); }

    // The caption and the players' items as the history has them now.
    void refresh();
    // The picture set played: the progress and the export are of its pictures.
    void setCurrentSet(const sets::Set *set) { m_set = set; }
    // The menu is about to show: the same, and a fresh look at the file.
    void opening();

private:
    void addPlayer();
    void openProgress();
    void exportAnswers();
    void forgetPlayer();
    void startClass();
    void showClassState(const classroom::ClassState &state);
    void openClassProgress();

    history::Keeper &m_keeper;
    PlayerPrompts &m_prompts;
    Dialogs &m_dialogs;
    QWidget *m_window;
    QMenu *m_menu;
    QActionGroup *m_group;
    QAction *m_separator;
    QAction *m_new;
    QAction *m_show;
    QAction *m_export;
    QAction *m_forget;
    QPointer<ProgressWindow> m_progress;
    const sets::Set *m_set = nullptr;

    classroom::Settings m_class;
    QAction *m_classLine = nullptr;
    QAction *m_classProgress = nullptr;
    std::unique_ptr<classroom::Sender> m_sender;
    QPointer<ClassProgressWindow> m_classWindow;
};

} // namespace ui::qt
