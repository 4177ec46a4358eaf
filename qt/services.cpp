/*
 * Qt versions of the game's platform services. The pause paints each animation step and then waits
 * in a nested event loop. The dialogs turn carriage returns into line breaks. Pop-up menus open at
 * the pointer or at a position set once beforehand. URLs are handed to the desktop.
 */
#include "qt/services.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace ui::qt {

namespace {

// A pause that starts this soon after the last one ended continues the same
// animation, so painting time is taken out of the next wait, not added.
constexpr qint64 ContinuationSlackMs = 100;

QString withLineBreaks(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

QtPause::QtPause(QWidget *window, std::function<void()> show)
    : m_window(window)
    , m_show(std::move(show))
{
    m_clock.start();
}

void QtPause::pause(int milliseconds)
{
    if (!m_window || !m_window->isVisible())
        return; // closed during the animation: nothing left to show
    m_show();
    const qint64 now = m_clock.elapsed();
    // Back-to-back pauses chain: a pause starting within the slack of the last due time counts
    // from that due time, so three 100 ms steps that painted late still end about 300 ms after the
    // first began.
    const qint64 start = m_due && now - *m_due < ContinuationSlackMs ? *m_due : now;
    m_due = start + milliseconds;
    const qint64 remaining = *m_due - m_clock.elapsed();
    if (remaining <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // User input stays queued until the loop quits and is delivered afterwards.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QtDialogs::QtDialogs(QWidget *parent, std::function<QMenu *(MenuId)> menuFor)
    : m_parent(parent)
    , m_menuFor(std::move(menuFor))
{
}

void QtDialogs::message(const QString &text, const QString &title)
{
    QMessageBox::warning(m_parent, title, withLineBreaks(text), QMessageBox::Ok);
}

QString QtDialogs::input(const QString &prompt, const QString &title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, withLineBreaks(prompt), QLineEdit::Normal,
                                               QString(), &ok);
    return ok ? text : QString();
}

void QtDialogs::popup(MenuId menu)
{
    const QPoint at = m_nextPopupAt.value_or(QCursor::pos());
    // The position is used once: it is cleared before exec, so the next pop-up falls back to the
    // pointer.
    m_nextPopupAt.reset();
    if (QMenu *popup = m_menuFor(menu))
        popup->exec(at);
}

void QtDialogs::setNextPopupPosition(QPoint global)
{
    m_nextPopupAt = global;
}

bool DesktopUrlOpener::open(const QString &url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace ui::qt
