#pragma once

#include "game/form1.h"
#include "ui/form.h"
#include "ui/speaker.h"
#include "qt/measurer.h"
#include "qt/scaling.h"
#include "qt/picturesmenu.h"
#include "qt/playermenu.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace history {
class Keeper;
}

namespace names {
class FileWriter;
}

namespace ui::qt {

class Access;
class CardWidget;
class CelebrationWidget;
class FocusRing;
class PlayButtonWidget;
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
    std::unique_ptr<PlayerPrompts> prompts;
    std::unique_ptr<PicturePrompts> picturePrompts;
    QString historyFile; // empty: the user's own, in AppDataLocation
    QString setsFolder;  // empty: the user's own, in AppDataLocation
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
    history::Keeper &keeper() { return *m_keeper; }
    PlayerMenu *playerMenu() const { return m_playerMenu; }
    PicturesMenu *picturesMenu() const { return m_picturesMenu; }
    // Plays another picture set from now on (see game::chooseSet).
    void chooseSet(sets::Set set);
    // The set played, as the set editor saved it (see game::setEdited).
    void setEdited(sets::Set set);

    // Brings every widget in line with the model.
    void sync();
    // Where the design area lies in the client area, and at what scale.
    const Scaling &scaling() const;

    // The cards and the picture that keyboard focus moves among, in their
    // on-screen order, and the play button while it shows.
    std::vector<QWidget *> focusOrder() const;

    // For a switch or a resting pointer (see Access): the highlight moved
    // as the arrow keys move it, and a choice made through the same paths
    // as a double-click on a card or the picture and a click on the play
    // button; way names a card's answer in the history.
    // (none: no ring, as while the scan rests)
    void highlight(QWidget *target);
    void choose(QWidget *target, AnswerWay way);
    bool pausing() const { return m_pausing; }
    QWidget *playButton() const;
    // 1 to 3 for a card's widget, 0 for any other.
    int cardIndex(const QWidget *widget) const;
    Access &access() { return *m_access; }

    // The window's size when it opens: the design size, or as much of it as
    // fits the screen's free area with the given frame around it (the game
    // then scaled down as in a window made smaller by hand).
    QSize openingSize(const QRect &available, const QMargins &frame) const;

    // How long the smile at the end of a game stays, unless clicked.
    static constexpr int CelebrationMilliseconds = 4000;
    // How long young children take between the two clicks of a double-click.
    static constexpr int DoubleClickMilliseconds = 700;
    // How long a parent holds Esc, or the lock, to leave child mode.
    static constexpr int ParentHoldMilliseconds = 2000;

    // Child mode: full screen, with the menu bar and every key that could
    // end the game out of reach, until a parent holds Esc or the lock in
    // the corner for ParentHoldMilliseconds.
    bool childMode() const { return m_childMode; }
    void setChildMode(bool on);
    // How long closing waits for a history that cannot be written (another
    // program's lock) before the answers go into a file for the next start.
    static constexpr int HistoryCloseWaitMilliseconds = 5000;
    // How long closing waits, held, for a file still being written.
    static constexpr int FileCloseWaitMilliseconds = 5000;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildControls();
    void buildKeys();
    void buildChildMode();
    // Positions the lock of child mode in the client area's corner.
    void placeLock();
    // While child mode is on: Esc held starts the parent's way out, the
    // keys that leave full screen or open the menus do nothing.
    bool childModeKey(QObject *watched, QEvent *event);
    // Input made while an answer's feedback showed waits until it is over
    // (as the window was always held then); a card taken up in it is not
    // taken: the cards were faded, and have moved since.
    bool refusesPickup(QObject *watched, QEvent *event);
    void deliverInputMadeDuringFeedback();
    void readOuterSize();
    // Tells screen readers that an entry's check mark changed.
    void announceCheck(int row);
    void rescale();
    // Moves keyboard focus to the next or previous card or picture; focus
    // on a card selects it as a click does.
    void moveFocus(bool next);
    void focusPlayable(QWidget *target);
    // Keeps focus on the picture when the animal changes, the ring on the focus.
    void syncFocus();
    void showMenuBar();
    // Every event goes through here, so the widgets follow the model after it.
    template<typename Handler>
    void handle(Handler &&handler)
    {
        if (m_pausing)
            return; // the game is in the middle of an animation
        handler();
        sync();
        if (m_feedbackShown)
            deliverInputMadeDuringFeedback();
    }

    // The game's pause, marking the time when no other handler may run.
    class HeldPause : public Pause {
    public:
        explicit HeldPause(QuizWindow &window);
        void pause(int milliseconds) override;

    private:
        QuizWindow &m_window;
    };
    // The widgets for the model's pictures, after a set has been chosen.
    void buildPictures();
    PictureWidget *makePicture(int i);
    // The current picture's widget, or null when it has none.
    PictureWidget *currentPicture() const;
    void syncPictures();
    void syncCards();
    void syncStacking();
    void syncNameList();
    void syncGoal();
    // A pointer position, global, in the model's twips.
    QPointF twipsAt(QPointF global) const;
    // Once the window manager has framed the window: the whole frame on the screen.
    void keepFrameOnScreen();

    QtTextMeasurer m_measurer;
    Form m_model;
    QuizParts m_parts;
    HeldPause m_heldPause;
    bool m_pausing = false;
    std::unique_ptr<history::Keeper> m_keeper;
    std::unique_ptr<game::Form1> m_form1;
    // Declared after the game: gone first, its writes finished, so that no
    // outcome reaches a game that is no more.
    std::unique_ptr<names::FileWriter> m_fileWriter;
    PlayerMenu *m_playerMenu = nullptr;
    PicturesMenu *m_picturesMenu = nullptr;
    bool m_historyOpening = false;
    // Closing: the game's end is recorded once; with the history's writing
    // stopped, the window waits a moment for it (see closeEvent).
    bool m_unloaded = false;
    bool m_historySettling = false;
    bool m_historySettled = false;
    bool m_filesSettling = false;
    bool m_filesSettled = false;

    Surface *m_surface = nullptr;
    std::array<CardWidget *, Form::CardCount> m_cards{};
    // One per picture of the set; a set of one's own has only the ones on
    // show, made when shown and dropped when hidden (see syncPictures).
    std::vector<PictureWidget *> m_pictures;
    bool m_picturesOnDemand = false;
    int m_editedSetsShown = 0; // the game's editedSetsTakenIn when the pictures were made
    FrameWidget *m_frame = nullptr;
    NameListWidget *m_nameList = nullptr;
    FocusRing *m_focusRing = nullptr;
    PlayButtonWidget *m_play = nullptr;
    PlayButtonWidget *m_playFullScreen = nullptr;
    class LockWidget *m_lock = nullptr;
    QTimer *m_parentHold = nullptr;
    bool m_childMode = false;
    Qt::WindowStates m_stateBeforeChildMode;
    bool m_feedbackShown = false;   // a pause ran in the handler now running
    bool m_refusingPickups = false; // the input made meanwhile is being delivered
    bool m_eatingPointer = false;   // a refused press: its moves and release go too
    CelebrationWidget *m_celebration = nullptr;
    QTimer *m_celebrationTimer = nullptr;
    QHash<MenuId, QAction *> m_actions;
    QHash<MenuId, QMenu *> m_menus;

    std::vector<ListEntry> m_shownEntries;
    std::vector<int> m_shownStacking;
    bool m_activated = false;
    bool m_syncingList = false;
    bool m_refocusPicture = false;
    int m_seenShowings = 0;
    bool m_framed = false; // the frame has been seen and kept on the screen
    QSize m_openingSize;
    QPointer<QWidget> m_keyFocus; // where the keys last put focus
    Access *m_access = nullptr;
};

} // namespace ui::qt
