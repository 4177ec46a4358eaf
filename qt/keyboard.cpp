// Playing without a pointer: focus among the cards and the picture, full
// screen, and the way into the menu bar.
#include "qt/quizwindow.h"

#include "qt/widgets.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

#include <algorithm>

namespace ui::qt {

void QuizWindow::buildKeys()
{
    // Window-wide keys, on no menu: every menu keeps its design.
    auto *fullScreen = new QAction(this);
    fullScreen->setObjectName(QStringLiteral("ToggleFullScreen"));
    fullScreen->setShortcut(Qt::Key_F11);
    connect(fullScreen, &QAction::triggered, this, [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    addAction(fullScreen);

    auto *leave = new QAction(this);
    leave->setObjectName(QStringLiteral("LeaveFullScreen"));
    leave->setShortcut(Qt::Key_Escape);
    connect(leave, &QAction::triggered, this, [this] {
        // The name list first, as its Hide does: it lies over the game.
        if (m_model.NameList.visible)
            handle([this] { m_form1->menuChosen(MenuId::Hide); });
        else if (isFullScreen())
            setWindowState(windowState() & ~Qt::WindowFullScreen);
    });
    addAction(leave);

    auto *menus = new QAction(this);
    menus->setObjectName(QStringLiteral("OpenMenuBar"));
    menus->setShortcut(Qt::Key_F10);
    connect(menus, &QAction::triggered, this, [this] { showMenuBar(); });
    addAction(menus);

    m_surface->setFocusPolicy(Qt::ClickFocus);
    // The ring shows where the keys put focus; a picture that Qt focuses
    // when the window becomes active gets none, so a mouse player sees the
    // game as it always was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            m_focusRing->follow(now == m_keyFocus ? now : nullptr, scaling().scale());
    });
}

// The same as a lone press of Alt: the first menu is highlighted, the arrows
// move along the bar and Enter or Down opens a menu.
void QuizWindow::showMenuBar()
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

int QuizWindow::cardIndex(const QWidget *widget) const
{
    const auto it = std::find(m_cards.begin(), m_cards.end(), widget);
    return it == m_cards.end() ? 0 : static_cast<int>(it - m_cards.begin()) + 1;
}

QWidget *QuizWindow::playButton() const
{
    return m_play;
}

void QuizWindow::highlight(QWidget *target)
{
    if (target) {
        focusPlayable(target);
        return;
    }
    m_keyFocus = nullptr;
    m_focusRing->follow(nullptr, scaling().scale());
}

void QuizWindow::choose(QWidget *target, AnswerWay way)
{
    if (const int card = cardIndex(target))
        handle([this, card, way] { m_form1->Label_Choose(card, way); });
    else if (target == m_play)
        m_play->click();
    else if (target && target == currentPicture())
        handle([this] { m_form1->Image1_DblClick(m_form1->game().CurrentAnimal); });
}

std::vector<QWidget *> QuizWindow::focusOrder() const
{
    std::vector<QWidget *> order;
    for (PictureWidget *picture : m_pictures) {
        if (picture && picture->isVisible())
            order.push_back(picture);
    }
    for (CardWidget *card : m_cards) {
        if (card->isVisible())
            order.push_back(card);
    }
    if (m_play->isVisible())
        order.push_back(m_play);
    if (m_playFullScreen->isVisible())
        order.push_back(m_playFullScreen);
    // Column by column from the left, each from the top: the picture, then
    // the cards beside it.
    std::stable_sort(order.begin(), order.end(), [](const QWidget *a, const QWidget *b) {
        return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
    });
    return order;
}

void QuizWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (!focusOrder().empty() && !m_nameList->isVisible()) {
            moveFocus(event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
            return;
        }
        break;
    default:
        break;
    }
    QMainWindow::keyPressEvent(event);
}

bool QuizWindow::focusNextPrevChild(bool next)
{
    QWidget *focused = QApplication::focusWidget();
    const bool playable = focused && focused->parentWidget() == m_surface && focused != m_nameList;
    if (playable && !focused->isVisible()) {
        // Hidden under the focus by the game: rest on the background rather
        // than select another card the player did not choose.
        m_refocusPicture = cardIndex(focused) == 0 && focused == m_keyFocus;
        m_surface->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (m_nameList->isVisible()) {
        // The list lies above everything else: nothing under it is reachable.
        m_nameList->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (focusOrder().empty() || (focused && focused != m_surface && !playable && focused->window() == this))
        return QMainWindow::focusNextPrevChild(next);
    moveFocus(next);
    return true;
}

void QuizWindow::moveFocus(bool next)
{
    const std::vector<QWidget *> order = focusOrder();
    if (order.empty())
        return;
    // Focus that Qt gave the picture on activation is not shown: the first
    // key starts from the beginning, where the player can see it.
    QWidget *focused = QApplication::focusWidget();
    const auto at = focused == m_keyFocus ? std::find(order.begin(), order.end(), focused) : order.end();
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t index = 0;
    if (at == order.end())
        index = next ? 0 : count - 1;
    else
        index = ((at - order.begin()) + (next ? 1 : count - 1)) % count;
    focusPlayable(order.at(static_cast<size_t>(index)));
}

void QuizWindow::focusPlayable(QWidget *target)
{
    m_keyFocus = target;
    target->setFocus(Qt::TabFocusReason);
    if (const int card = cardIndex(target))
        handle([this, card] { m_form1->Label_Click(card); });
    m_focusRing->follow(target, scaling().scale());
}

void QuizWindow::syncFocus()
{
    QWidget *focused = QApplication::focusWidget();
    // After a right answer card 1 would keep the focus, and card 1 always
    // carries the right name: Enter alone would be right every time. A new
    // animal takes the keys to its picture, where Enter only skips and
    // nothing is given away; the cards come next, from the top, as at the
    // start of a game.
    const int showings = m_form1->game().Showings;
    if (showings != m_seenShowings) {
        m_seenShowings = showings;
        PictureWidget *picture = currentPicture();
        if (focused && cardIndex(focused) > 0 && picture && picture->isVisible()) {
            m_keyFocus = picture;
            picture->setFocus(Qt::OtherFocusReason);
            focused = picture;
        }
    }
    if (m_refocusPicture && (!focused || focused == m_surface)) {
        PictureWidget *picture = currentPicture();
        if (picture && picture->isVisible()) {
            m_refocusPicture = false;
            m_keyFocus = picture;
            picture->setFocus(Qt::OtherFocusReason);
            focused = picture;
        }
    }
    // The list lies above everything else; so must the ring, or not show.
    const bool shown = focused && focused == m_keyFocus && focused->isVisible() && !m_nameList->isVisible();
    m_focusRing->follow(shown ? focused : nullptr, scaling().scale());
}

} // namespace ui::qt
