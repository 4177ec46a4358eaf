/*
 * Builds and drives the quiz's main window: mouse, key, menu and timer events become calls on
 * game::Form1, and the model those calls change is mirrored back onto the widgets. Handlers pass
 * their Form1 call through handle(); sync() then compares the model's back colour, pictures,
 * cards, goal, highlight frame, stacking order, name list, focus and menu captions with what is
 * shown and touches only what differs. Parts the caller leaves empty in QuizParts get Qt defaults
 * before Form1 is made from them. Closing can be held back while the history keeper settles or the
 * file writer drains, then retried.
 */
#include "qt/quizwindow.h"

#include "game/answering.h"
#include "game/editedset.h"
#include "qt/access.h"
#include "qt/accessible.h"
#include "history/keeper.h"
#include "names/filewriter.h"
#include "qt/fonts.h"
#include "qt/lazyspeaker.h"
#include "qt/services.h"
#include "qt/voicesetting.h"
#include "qt/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace ui::qt {

namespace {

// Design twips to whole pixels at the fixed Form::TwipsPerPixel rate, rounded to the nearest.
int toPixels(float twips)
{
    return qRound(twips / Form::TwipsPerPixel);
}

// Wait between the surface's first paint and opening the history; see eventFilter.
constexpr std::chrono::milliseconds HistoryOpenDelay{100};

QColor toQColor(Color color)
{
    return {color.red, color.green, color.blue};
}

// A caption is shown as written: "&" is no mnemonic here.
QString menuText(const QString &caption)
{
    // "A&B" becomes "A&&B", which Qt draws as one literal ampersand.
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Qt's button flags folded into the game's summed code: left and right held together give
// LeftButton + RightButton.
int buttonSum(Qt::MouseButtons buttons)
{
    return (buttons.testFlag(Qt::LeftButton) ? game::LeftButton : 0)
         + (buttons.testFlag(Qt::RightButton) ? game::RightButton : 0)
         + (buttons.testFlag(Qt::MiddleButton) ? game::MiddleButton : 0);
}

} // namespace

QuizWindow::HeldPause::HeldPause(QuizWindow &window)
    : m_window(window)
{
}

// Flags the window as pausing for the pause's length; only the outermost call clears the flag, so
// a pause nested inside another leaves it set until the outer one ends.
void QuizWindow::HeldPause::pause(int milliseconds)
{
    // A screen reader's action or a menu chosen through it is no user input
    // and would otherwise run a handler in the middle of this one.
    const bool outer = !m_window.m_pausing;
    m_window.m_pausing = true;
    // Set here and never cleared by this method.
    m_window.m_feedbackShown = true;
    m_window.m_parts.pause->pause(milliseconds);
    if (outer)
        m_window.m_pausing = false;
}

QuizWindow::QuizWindow(QuizParts parts)
    : m_model(m_measurer)
    , m_parts(std::move(parts))
    , m_heldPause(*this)
{
    setWindowTitle(m_model.caption);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon/strawmill-16.png"));
    icon.addFile(QStringLiteral(":/icon/strawmill-32.png"));
    setWindowIcon(icon);
    // Menus, controls and keys are wired before m_form1 exists; their handlers reach m_form1 only
    // when events arrive.
    installAccessibility();
    buildMenus();
    buildControls();
    buildKeys();
    buildChildMode();

    // Form1 below holds references into these parts, so each empty one must be filled before it is
    // made.
    if (!m_parts.random)
        m_parts.random = std::make_unique<game::SeededRandom>();
    if (!m_parts.dialogs)
        m_parts.dialogs = std::make_unique<QtDialogs>(this, [this](MenuId id) { return menu(id); });
    if (!m_parts.urlOpener)
        m_parts.urlOpener = std::make_unique<DesktopUrlOpener>();
    if (!m_parts.pause)
        m_parts.pause = std::make_unique<QtPause>(this, [this] {
            sync();
            repaint();
        });
    if (!m_parts.speaker)
        m_parts.speaker = std::make_unique<LazySpeaker>(LazySpeaker::defaultModules());
    if (!m_parts.prompts)
        m_parts.prompts = std::make_unique<QtPlayerPrompts>(this);
    if (!m_parts.picturePrompts)
        m_parts.picturePrompts = std::make_unique<QtPicturePrompts>(this);
    if (m_parts.setsFolder.isEmpty())
        m_parts.setsFolder = PicturesMenu::defaultRoot();
    // An empty historyFile means the keeper's default path.
    m_keeper = std::make_unique<history::Keeper>(
        m_parts.historyFile.isEmpty() ? history::Keeper::defaultPath() : m_parts.historyFile, *m_parts.dialogs);
    m_fileWriter = std::make_unique<names::FileWriter>();
    // The voices folder is a sibling of the sets folder: QFileInfo::absolutePath gives the folder
    // the sets folder sits in.
    m_form1 = std::make_unique<game::Form1>(
        m_model, game::Services{*m_parts.random, m_heldPause, *m_parts.dialogs, *m_parts.urlOpener,
                                QStringLiteral("StrawmillExtra.txt"), *m_parts.speaker, *m_keeper,
                                m_parts.setsFolder,
                                // Beside the sets: AppDataLocation/voices.
                                QFileInfo(m_parts.setsFolder).absolutePath() + QStringLiteral("/voices"),
                                m_fileWriter.get()});

    m_playerMenu = new PlayerMenu(*m_keeper, *m_parts.prompts, *m_parts.dialogs, this);
    // The Player menu keeps a pointer to the game's current set, not a copy of it.
    m_playerMenu->setCurrentSet(&m_form1->game().set);
    // Right after Animals: before the first menu that follows it.
    menuBar()->insertMenu(m_actions.value(MenuId::Help), m_playerMenu->menu());
    // The Player menu brings itself up to date each time it opens.
    connect(m_playerMenu->menu(), &QMenu::aboutToShow, m_playerMenu, &PlayerMenu::opening);

    // No larger than the screen's free area; the frame is not known before
    // the window is shown, and is made to fit then (keepFrameOnScreen).
    m_openingSize = openingSize(screen() ? screen()->availableGeometry() : QRect(), {});
    resize(m_openingSize);
    // The outer size is read before Form_Load so the game lays itself out knowing it.
    readOuterSize();
    handle([this] {
        m_form1->Form_Load();
        // A saved "voice off" is replayed as the VoiceOff menu choice, so the game's own state
        // follows it.
        if (!savedVoiceOn())
            m_form1->menuChosen(MenuId::VoiceOff);
    });

    // Made after Form_Load; inserted before the Player menu, so the bar reads Animals, Pictures,
    // Player.
    m_picturesMenu = new PicturesMenu(*this, m_parts.setsFolder, *m_parts.picturePrompts, *m_parts.dialogs);
    // Right after Animals, before the Player menu.
    menuBar()->insertMenu(m_playerMenu->menu()->menuAction(), m_picturesMenu->menu());
    m_picturesMenu->restoreSaved();
    // QHash::value gives nullptr when no Voice menu with items was built.
    m_access = new Access(*this, m_menus.value(MenuId::Voice));
}

QuizWindow::~QuizWindow() = default;

// Walks the flat design list: a top-level entry followed by items becomes a menu that takes them,
// a top-level entry with none becomes a bare action on the bar. For [Game(top), Start, Quit,
// Help(top)], Game is a menu holding Start and Quit and Help is a clickable bar action.
void QuizWindow::buildMenus()
{
    QMenu *parent = nullptr;
    for (const MenuDesign &design : menuDesign()) {
        const QString caption = menuText(QString::fromUtf8(design.caption));
        const MenuId id = design.id;
        if (design.topLevel) {
            // The design is walked in place, so &design + 1 is the next entry; the last entry can
            // have no items.
            const bool hasItems = &design != &menuDesign().back() && !(&design + 1)->topLevel;
            if (!hasItems) {
                // Cleared so no item attaches to the menu before this bare action.
                parent = nullptr;
                QAction *action = menuBar()->addAction(caption);
                m_actions.insert(id, action);
                connect(action, &QAction::triggered, this, [this, id] { handle([this, id] { m_form1->menuChosen(id); }); });
                continue;
            }
            parent = new QMenu(caption, this);
            // A hidden menu is still made and stored by id, just not put on the bar.
            if (!design.hiddenFromBar)
                menuBar()->addMenu(parent);
            m_menus.insert(id, parent);
            m_actions.insert(id, parent->menuAction());
            // Opening Animals first runs Animals_Click, so the game can set its items before they
            // show.
            if (id == MenuId::Animals)
                connect(parent, &QMenu::aboutToShow, this, [this] { handle([this] { m_form1->Animals_Click(); }); });
            // A pop-up opens in the middle of a handler, before the usual sync
            // after it, and must show the captions that handler just set.
            if (design.hiddenFromBar)
                connect(parent, &QMenu::aboutToShow, this, [this] { sync(); });
            continue;
        }
        QAction *action = parent->addAction(caption);
        m_actions.insert(id, action);
        connect(action, &QAction::triggered, this, [this, id] { handle([this, id] { m_form1->menuChosen(id); }); });
        // The voice choice is saved on each trigger, apart from the game's handling; savedVoiceOn
        // reads it back at the next start.
        if (id == MenuId::VoiceOn || id == MenuId::VoiceOff)
            connect(action, &QAction::triggered, this, [id] { saveVoiceOn(id == MenuId::VoiceOn); });
    }
}

void QuizWindow::buildControls()
{
    m_surface = new Surface(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    m_surface->installEventFilter(this);
    setCentralWidget(m_surface);
    // Pixel positions become design twips with the current scaling before they reach the game.
    connect(m_surface, &Surface::mouseMoved, this, [this](Qt::MouseButtons buttons, QPointF position) {
        const QPointF twips = scaling().toTwips(position);
        handle([&] {
            m_form1->Form_MouseMove(buttonSum(buttons), static_cast<float>(twips.x()), static_cast<float>(twips.y()));
        });
    });
    connect(m_surface, &Surface::mouseReleased, this, [this] { handle([this] { m_form1->Form_MouseUp(); }); });
    // A press anywhere on the surface ends a celebration.
    connect(m_surface, &Surface::mousePressed, this, [this] { handle([this] { m_form1->Celebration_End(); }); });
    connect(m_surface, &Surface::resized, this, [this] { rescale(); });

    buildPictures();

    m_frame = new FrameWidget(m_surface);
    m_frame->setObjectName(QStringLiteral("HiLiteShape"));
    m_frame->hide();

    // Cards are numbered from 1 as the game numbers them; card i's widget is m_cards[i - 1].
    for (int i = 1; i <= Form::CardCount; ++i) {
        auto *card = new CardWidget(m_surface);
        card->setObjectName(QStringLiteral("Label%1").arg(i));
        card->hide();
        connect(card, &CardWidget::clicked, this, [this, i] { handle([this, i] { m_form1->Label_Click(i); }); });
        connect(card, &CardWidget::doubleClicked, this, [this, i] { handle([this, i] { m_form1->Label_DblClick(i); }); });
        connect(card, &CardWidget::activated, this, [this, i] { handle([this, i] { m_form1->Label_KeyAnswer(i); }); });
        // Drag positions arrive in global coordinates; twipsAt maps them onto the surface.
        connect(card, &CardWidget::dragStarted, this, [this, i](QPointF at) {
            const QPointF twips = twipsAt(at);
            handle([&] { m_form1->Label_DragStart(i, float(twips.x()), float(twips.y())); });
        });
        connect(card, &CardWidget::dragMoved, this, [this](Qt::MouseButtons buttons, QPointF at) {
            const QPointF twips = twipsAt(at);
            handle([&] { m_form1->Label_DragMove(buttonSum(buttons), float(twips.x()), float(twips.y())); });
        });
        connect(card, &CardWidget::dragEnded, this, [this] { handle([this] { m_form1->Label_DragEnd(); }); });
        m_cards.at(static_cast<size_t>(i - 1)) = card;
    }

    m_nameList = new NameListWidget(m_surface);
    m_nameList->setObjectName(QStringLiteral("NameList"));
    m_nameList->setFont(toQFont({QStringLiteral("Verdana"), 21.75F, true}));
    QPalette palette = m_nameList->palette();
    palette.setColor(QPalette::Base, QColor(0, 0, 64));
    palette.setColor(QPalette::Text, Qt::white);
    m_nameList->setPalette(palette);
    m_nameList->hide();
    connect(m_nameList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // Changes syncNameList makes itself are not sent back to the model.
        if (m_syncingList)
            return;
        const int row = m_nameList->row(item);
        m_model.NameList.setChecked(row, item->checkState() == Qt::Checked);
        // Taking the entries now keeps the next sync from treating the player's own check as a
        // change to redo and announce again.
        m_shownEntries = m_model.NameList.entries();
        announceCheck(row);
    });
    connect(m_nameList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_syncingList)
            m_model.NameList.setCurrent(row);
    });
    connect(m_nameList, &NameListWidget::pressed, this, [this](Qt::MouseButton button) {
        handle([this, button] { m_form1->NameList_MouseDown(buttonSum(button)); });
    });
    connect(m_nameList, &NameListWidget::menuRequested, this, [this](QPoint global) {
        handle([this, global] {
            // The pop-up position is passed on only when the dialogs part is a QtDialogs.
            if (auto *dialogs = dynamic_cast<QtDialogs *>(m_parts.dialogs.get()))
                dialogs->setNextPopupPosition(global);
            m_form1->NameList_MouseDown(game::RightButton);
        });
    });

    m_play = new PlayButtonWidget(m_surface);
    m_play->setObjectName(QStringLiteral("PlayButton"));
    m_play->hide();
    connect(m_play, &QAbstractButton::clicked, this, [this] { handle([this] { m_form1->menuChosen(MenuId::Start); }); });

    m_celebration = new CelebrationWidget(m_surface);
    m_celebration->setObjectName(QStringLiteral("Celebration"));
    // The celebration ends after CelebrationMilliseconds, or sooner when clicked; both go through
    // the same lambda.
    m_celebrationTimer = new QTimer(this);
    m_celebrationTimer->setSingleShot(true);
    m_celebrationTimer->setInterval(CelebrationMilliseconds);
    const auto end = [this] { handle([this] { m_form1->Celebration_End(); }); };
    connect(m_celebrationTimer, &QTimer::timeout, this, end);
    connect(m_celebration, &CelebrationWidget::clicked, this, end);

    m_focusRing = new FocusRing(m_surface);
    m_focusRing->setObjectName(QStringLiteral("FocusRing"));
}

// Throws away the picture widgets and makes new ones for the model's current set, remembering how
// many edited sets the game had taken in so sync() knows when to call it again.
void QuizWindow::buildPictures()
{
    // deleteLater, not delete: the widget may still be inside its own event handler.
    for (PictureWidget *picture : m_pictures) {
        if (picture) {
            picture->hide();
            picture->deleteLater(); // it may be the widget whose event chose the set
        }
    }
    // Index 0 is a picture too, so a count of 12 gives 13 slots.
    m_pictures.assign(static_cast<size_t>(m_model.pictureCount()) + 1, nullptr);
    // Before Form1 exists the count is taken as zero.
    m_editedSetsShown = m_form1 ? m_form1->game().editedSetsTakenIn : 0;
    m_shownStacking.clear();
    // The farm animals' widgets all stand ready, as they always did; a set
    // of a thousand makes only the ones it shows.
    m_picturesOnDemand = m_form1 && !m_form1->game().set.builtIn;
    for (int i = 0; i <= m_model.pictureCount(); ++i) {
        if (i == 0 || !m_picturesOnDemand)
            makePicture(i);
    }
}

// Makes picture i's widget at its model geometry, hidden, and stores it in its slot.
PictureWidget *QuizWindow::makePicture(int i)
{
    const Picture &model = m_model.Image1(i);
    auto *picture = new PictureWidget(model.resource, m_surface);
    picture->setObjectName(QStringLiteral("Image1_%1").arg(i));
    picture->setGeometry(scaling().rect(model.left, model.top, model.width, model.height));
    picture->setToolTip(model.toolTip);
    // Pictures made on demand get a generic accessible name and description.
    if (m_picturesOnDemand && i > 0) {
        picture->setAccessibleName(QStringLiteral("Photograph"));
        picture->setAccessibleDescription(QStringLiteral("What is its name?"));
    }
    picture->hide();
    connect(picture, &PictureWidget::doubleClicked, this, [this, i] { handle([this, i] { m_form1->Image1_DblClick(i); }); });
    // Keyboard activation is handled as a double-click.
    connect(picture, &PictureWidget::activated, this, [this, i] { handle([this, i] { m_form1->Image1_DblClick(i); }); });
    m_pictures.at(static_cast<size_t>(i)) = picture;
    // The cached order is cleared so syncStacking raises the new widget into place.
    m_shownStacking.clear(); // a new widget takes its place in the order
    return picture;
}

PictureWidget *QuizWindow::currentPicture() const
{
    // A CurrentAnimal past the slots, or a slot with no widget, gives nullptr.
    const auto i = static_cast<size_t>(m_form1->game().CurrentAnimal);
    return i < m_pictures.size() ? m_pictures[i] : nullptr;
}

void QuizWindow::chooseSet(sets::Set set)
{
    // The pictures are rebuilt for the new set inside the same handler call as the set change.
    handle([&] {
        m_form1->chooseSet(std::move(set));
        buildPictures();
    });
    if (m_picturesMenu)
        m_picturesMenu->showState();
}

void QuizWindow::setEdited(sets::Set set)
{
    // Not through handle(): an edit saved while an answer's animation runs
    // waits for the next Start all the same.
    game::setEdited(m_form1->game(), std::move(set));
    // During a pause the sync is left for later.
    if (!m_pausing)
        sync();
}

// mapFromGlobal works on whole points, so the fraction toPoint drops is added back: (100.4, 50.7)
// maps as (100, 51) plus (0.4, −0.3).
QPointF QuizWindow::twipsAt(QPointF global) const
{
    return scaling().toTwips(QPointF(m_surface->mapFromGlobal(global.toPoint())) + (global - global.toPoint()));
}

// The design client size plus the menu bar at that width; with room given, shrunk until frame,
// menu bar and client fit.
QSize QuizWindow::openingSize(const QRect &available, const QMargins &frame) const
{
    const QSize design(toPixels(Form::DesignClientWidth), toPixels(Form::DesignClientHeight));
    QSize size(design.width(), design.height() + menuBar()->heightForWidth(design.width()));
    if (available.isEmpty())
        return size;
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    // The menu bar takes more rows in a narrower window: shrink until it all fits.
    qreal scale = std::min(1.0, qreal(roomWidth) / design.width());
    for (int tries = 0; tries < 8; ++tries) {
        const int width = qFloor(design.width() * scale);
        // heightForWidth can be negative; taken as zero here.
        const int menu = std::max(menuBar()->heightForWidth(width), 0);
        size = QSize(width, qFloor(design.height() * scale) + menu);
        if (size.height() <= roomHeight)
            break;
        scale = std::min(scale, qreal(roomHeight - menu) / design.height()) * 0.999;
    }
    return size;
}

void QuizWindow::keepFrameOnScreen()
{
    // Runs once, the first time a real frame is seen around a window in normal state.
    if (m_framed || !isVisible() || isFullScreen() || isMaximized() || !screen())
        return;
    const QRect frame = frameGeometry();
    // Frame and client rectangles agree until the window manager has added its decorations.
    if (frame == geometry())
        return; // not framed yet, or no window manager
    // Set before the size check, so a size the player chose later is never undone.
    m_framed = true;
    if (size() != m_openingSize)
        return; // resized already, by the player or the window manager: theirs to say
    const QRect available = screen()->availableGeometry();
    if (available.contains(frame))
        return;
    // The frame's thickness on each side, taken from the real frame.
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    resize(openingSize(available, margins));
    // Centred on the free area; clamped at 0 so a frame still too large is pinned at its top-left.
    move(available.topLeft() + QPoint(std::max(0, (available.width() - frameGeometry().width()) / 2),
                                      std::max(0, (available.height() - frameGeometry().height()) / 2)));
}

const Scaling &QuizWindow::scaling() const
{
    return m_surface->scaling();
}

void QuizWindow::rescale()
{
    // New scaling from the surface's size, then everything placed again with it.
    m_surface->setScaling(Scaling::forClient(m_surface->size()));
    readOuterSize();
    placeLock();
    sync();
}

// The game lays itself out in the design area whatever the window's size, so
// it is told the outer size the window would have at the design client size:
// its frame, title bar and menu bar around the design area.
void QuizWindow::announceCheck(int row)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_nameList);
    if (QAccessibleInterface *entry = list ? list->child(row) : nullptr) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(entry, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool QuizWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The history opens, and what a stopped import left behind goes, a
    // moment after the window's first paint, so that neither the first sight
    // of the window nor what the window system does right after it waits for
    // the disk.
    if (watched == m_surface && event->type() == QEvent::Paint && !m_historyOpening) {
        m_historyOpening = true;
        // Opened on the history's own thread; the Player menu follows once it is.
        QTimer::singleShot(HistoryOpenDelay, this, [this] {
            m_keeper->open();
            m_picturesMenu->removeLeftovers();
        });
    }
    // Events these two take are consumed and go no further.
    if (refusesPickup(watched, event) || childModeKey(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void QuizWindow::closeEvent(QCloseEvent *event)
{
    // Form_Unload runs once; a close arriving during a pause skips it, and m_unloaded stays false,
    // so a later close runs it.
    if (!m_unloaded && !m_pausing) {
        m_unloaded = true;
        handle([this] { m_form1->Form_Unload(); });
    }
    // The history cannot be written just now (another program holds it):
    // the window stays a moment, saying why, while the answers are tried
    // again; what still cannot go in then waits in a file for the next
    // start. Nothing here waits on the window's thread.
    if (!m_historySettled && m_keeper->writingStopped()) {
        event->ignore();
        if (m_historySettling)
            return;
        m_historySettling = true;
        m_surface->setEnabled(false);
        menuBar()->setEnabled(false);
        auto *notice = new QLabel(QStringLiteral("Saving the last answers…\n\nAnother program is using the progress "
                                                 "history. Strawmill closes in a few seconds, and keeps the answers "
                                                 "for the next start if they cannot be saved now."),
                                  this);
        notice->setObjectName(QStringLiteral("closingNotice"));
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setAutoFillBackground(true);
        notice->setMargin(24);
        notice->setFrameShape(QFrame::Box);
        const QRect area = centralWidget() ? centralWidget()->geometry() : rect();
        // Inset a sixth of the width on each side and a third of the height above and below: a
        // 600×450 area gives a 400×150 notice.
        notice->setGeometry(area.adjusted(area.width() / 6, area.height() / 3, -area.width() / 6, -area.height() / 3));
        notice->show();
        notice->raise();
        m_keeper->settle(HistoryCloseWaitMilliseconds, this, [this](int) {
            m_historySettled = true;
            close();
        });
        return;
    }
    // A list still on its way to the disk: the window stays, held, until it
    // is there (a moment), or for at most a few seconds; whatever is left
    // then is finished before the program ends (see the destructor).
    if (!m_filesSettled && !m_fileWriter->idle()) {
        event->ignore();
        if (m_filesSettling)
            return;
        m_filesSettling = true;
        m_surface->setEnabled(false);
        menuBar()->setEnabled(false);
        QElapsedTimer clock;
        clock.start();
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, clock] {
            if (!m_fileWriter->idle() && clock.elapsed() < FileCloseWaitMilliseconds)
                return;
            poll->deleteLater();
            m_filesSettled = true;
            close();
        });
        poll->start(20);
        return;
    }
    // Reached only when neither wait is needed.
    QMainWindow::closeEvent(event);
}

// Outer size = frame size − client size + design size. A 1000×700 frame around a 960×620 surface,
// with a 640×480 design, gives 680×560, stored in twips.
void QuizWindow::readOuterSize()
{
    const QSize design(toPixels(Form::DesignClientWidth), toPixels(Form::DesignClientHeight));
    // Before it is first shown the client area has not been laid out yet.
    const QSize client = isVisible() ? m_surface->size() : design;
    const QSize outer = frameGeometry().size() - client + design;
    m_model.outerWidth = static_cast<float>(outer.width()) * Form::TwipsPerPixel;
    m_model.outerHeight = static_cast<float>(outer.height()) * Form::TwipsPerPixel;
}

bool QuizWindow::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    // Only the first activation reads the outer size and runs Form_Activate.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        readOuterSize();
        handle([this] { m_form1->Form_Activate(); });
    }
    return result;
}

void QuizWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    readOuterSize();
    // The frame may become known on a resize as well as on a move.
    keepFrameOnScreen();
}

void QuizWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    readOuterSize(); // the frame is known once the window manager has placed the window
    keepFrameOnScreen();
}

void QuizWindow::sync()
{
    QPalette palette = m_surface->palette();
    const QColor back = toQColor(m_model.backColor);
    // The palette is set only when the colour differs.
    if (palette.color(QPalette::Window) != back) {
        palette.setColor(QPalette::Window, back);
        m_surface->setPalette(palette);
    }
    m_surface->setLines(m_model.printed.lines());

    const Scaling &scale = scaling();
    // Start took in a set the set editor saved: its pictures may be others.
    if (m_editedSetsShown != m_form1->game().editedSetsTakenIn)
        buildPictures();
    syncPictures();
    syncCards();
    syncGoal();
    const Frame &frame = m_model.HiLiteShape;
    m_frame->setGeometry(scale.rect(frame.left, frame.top, frame.width, frame.height));
    m_frame->setVisible(frame.visible);
    syncStacking();
    syncNameList();
    syncFocus();

    // Each action's text and check are set only when they differ from the model's.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const MenuItem &item = m_model.menus[it.key()];
        const QString text = menuText(item.caption);
        if (it.value()->text() != text)
            it.value()->setText(text);
        if (item.checked != it.value()->isChecked()) {
            // An action becomes checkable the first time its model check differs from the shown
            // one, so an item never checked stays plain.
            it.value()->setCheckable(true);
            it.value()->setChecked(item.checked);
        }
    }
}

// On-demand sets make a picture's widget when the model first shows it and delete it once hidden;
// picture 0 and the farm animals' widgets stay.
void QuizWindow::syncPictures()
{
    const Scaling &scale = scaling();
    for (int i = 0; i <= m_model.pictureCount(); ++i) {
        const Picture &model = m_model.Image1(i);
        PictureWidget *picture = m_pictures.at(static_cast<size_t>(i));
        if (!picture) {
            // No widget and nothing to show: nothing to make.
            if (!model.visible)
                continue;
            picture = makePicture(i);
        }
        picture->setGeometry(scale.rect(model.left, model.top, model.width, model.height));
        picture->setVisible(model.visible);
        if (!model.visible && m_picturesOnDemand && i > 0) {
            // Its decoded photograph goes with it: a long game keeps one or two.
            picture->deleteLater();
            m_pictures.at(static_cast<size_t>(i)) = nullptr;
        }
    }
}

void QuizWindow::syncCards()
{
    for (int i = 1; i <= Form::CardCount; ++i) {
        const Card &model = m_model.Label(i);
        CardWidget *card = m_cards.at(static_cast<size_t>(i - 1));
        const QFont font = toQFont(model.shownFont(), scaling().scale());
        // The font is replaced only when it differs.
        if (card->font() != font)
            card->setFont(font);
        card->setScale(scaling().scale());
        card->setCaption(model.caption(), model.lines());
        card->setBackColor(toQColor(model.backColor));
        card->setDimmed(model.dimmed);
        card->setGeometry(scaling().rect(model.left, model.top, model.width(), model.height()));
        card->setVisible(model.visible);
    }
}

void QuizWindow::syncGoal()
{
    m_surface->setProgressRow(m_model.progressRow);
    const Scaling &scale = scaling();
    const Rect play = m_model.playButtonRect();
    m_play->setGeometry(scale.rect(play.left, play.top, play.width, play.height));
    m_play->setVisible(m_model.playButton.visible);
    // Its full-screen twin beside it: right, else below, else left.
    const float side = play.width / 2;
    const float gap = play.width / 10;
    Rect twin{play.right() + gap, play.top + (play.height - side) / 2, side, side};
    if (twin.right() > Form::DesignClientWidth) {
        twin = {play.left + (play.width - side) / 2, play.bottom() + gap, side, side};
        if (twin.bottom() > Form::DesignClientHeight)
            twin = {play.left - gap - side, play.top + (play.height - side) / 2, side, side};
    }
    m_playFullScreen->setGeometry(scale.rect(twin.left, twin.top, twin.width, twin.height));
    m_playFullScreen->setVisible(m_model.playButton.visible && !m_childMode);

    const Celebration &end = m_model.celebration;
    // Only a change of visibility is acted on, so a celebration already showing is not restarted.
    if (end.visible == m_celebration->isVisible())
        return;
    if (!end.visible) {
        m_celebration->hide();
        m_celebrationTimer->stop();
        return;
    }
    const QRect area = scale.rect(0, 0, Form::DesignClientWidth, Form::DesignClientHeight);
    m_celebration->setGeometry(area);
    QStringList resources;
    std::vector<QRect> rects;
    for (int k = 0; k < static_cast<int>(end.pictures.size()); ++k) {
        resources << m_model.Image1(end.pictures.at(static_cast<size_t>(k))).resource;
        const Rect box = end.thumbnail(k);
        // Relative to the celebration widget, which covers the whole design area.
        rects.push_back(scale.rect(box.left, box.top, box.width, box.height).translated(-area.topLeft()));
    }
    const Rect smile = end.smile();
    m_celebration->show(resources, rects, scale.rect(smile.left, smile.top, smile.width, smile.height).translated(-area.topLeft()));
    m_celebrationTimer->start();
}

// Raises the stacked widgets in ascending z, so the highest z ends on top and equal z keep their
// collection order, then the fixed widgets above all of them.
void QuizWindow::syncStacking()
{
    std::vector<std::pair<int, QWidget *>> order;
    std::vector<int> stacking;
    for (int i = 0; i <= m_model.pictureCount(); ++i) {
        if (PictureWidget *picture = m_pictures.at(static_cast<size_t>(i)))
            order.emplace_back(m_model.Image1(i).z, picture);
    }
    for (int i = 1; i <= Form::CardCount; ++i)
        order.emplace_back(m_model.Label(i).z, m_cards.at(static_cast<size_t>(i - 1)));
    order.emplace_back(m_model.HiLiteShape.z, m_frame);
    for (const auto &entry : order)
        stacking.push_back(entry.first);
    // Only the z values in order are compared, which is why buildPictures and makePicture clear
    // the cache when the widgets change.
    if (stacking == m_shownStacking)
        return;
    m_shownStacking = stacking;
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : order)
        entry.second->raise();
    m_play->raise();
    m_playFullScreen->raise();
    m_celebration->raise();
    m_nameList->raise(); // the list lies above everything else
    // The lock is raised last and lies above even the list.
    m_lock->raise();
}

void QuizWindow::syncNameList()
{
    const CheckList &model = m_model.NameList;
    // Raised for the whole sync so the list's signals do not write back to the model.
    m_syncingList = true;
    if (model.entries() != m_shownEntries) {
        const auto &entries = model.entries();
        // Items are rebuilt only when the count changes; otherwise the loop below updates them in
        // place.
        if (static_cast<int>(entries.size()) != m_nameList->count()) {
            m_nameList->clear();
            for (const ListEntry &entry : entries) {
                // Added after it is made: an item made with its list looks
                // itself up in the whole list first, which made a long Extra
                // file take seconds to show.
                auto *item = new QListWidgetItem(entry.text);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                // Without a state of its own an item draws no check box at all.
                item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
                m_nameList->addItem(item);
            }
        }
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            QListWidgetItem *item = m_nameList->item(i);
            const ListEntry &entry = entries[static_cast<size_t>(i)];
            if (item->text() != entry.text)
                item->setText(entry.text);
            const Qt::CheckState state = entry.checked ? Qt::Checked : Qt::Unchecked;
            if (item->checkState() != state) {
                item->setCheckState(state);
                // Each check the game changes is announced, as the player's own are.
                announceCheck(i);
            }
        }
        m_shownEntries = entries;
    }
    if (m_nameList->currentRow() != model.current())
        m_nameList->setCurrentRow(model.current());
    m_nameList->setScale(scaling().scale());
    m_nameList->setGeometry(scaling().rect(model.left, model.top, model.width, model.height));
    m_nameList->setVisible(model.visible);
    // Lowered only after setCurrentRow, whose signal is also ignored while it is up.
    m_syncingList = false;
}

} // namespace ui::qt
