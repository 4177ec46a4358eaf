/*
 * Gives Qt's accessibility layer its own interfaces for the quiz's widgets. factory returns one
 * for each name card, picture, surface and name list, and nullptr for any other object, which
 * leaves that object to Qt. Cards and pictures are buttons whose press action emits the widget's
 * activated signal, as a click would. The surface reads out its printed lines as read-only text
 * and lists its controls in screen order. The name list makes one checkbox interface per row on
 * demand and caches it by row.
 */
#include "qt/accessible.h"

#include "qt/widgets.h"

#include <QAccessibleWidget>
#include <QListWidget>

#include <algorithm>

namespace ui::qt {

namespace {

class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(CardWidget *card) : QAccessibleWidget(card, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // The card's caption is its name, so a screen reader speaks the name printed on the card.
        if (t == QAccessible::Name)
            return card()->caption();
        if (t == QAccessible::Description)
            return QStringLiteral("Name card: press it to put it on the picture.");
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }

    void doAction(const QString &action) override
    {
        // Press takes the same path as a click, through activated; any other action goes to
        // QAccessibleWidget.
        if (action == pressAction())
            emit card()->activated();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // Only factory makes a CardAccessible, and always for a CardWidget, so this cast of widget()
    // holds.
    CardWidget *card() const { return static_cast<CardWidget *>(widget()); }
};

// Named for what it is, never for the animal: that is the question.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureWidget *picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        // A set of one's own names its pictures on the widget: they need not be animals.
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? QStringLiteral("Animal photograph") : widget()->accessibleName();
        case QAccessible::Description: {
            QString description = widget()->accessibleDescription().isEmpty()
                ? QStringLiteral("A photograph of a farm animal. Which animal is it?")
                : widget()->accessibleDescription();
            // A tooltip, when there is one, is added after a space as one more sentence with a
            // full stop.
            if (!widget()->toolTip().isEmpty())
                description += QLatin1Char(' ') + widget()->toolTip() + QLatin1Char('.');
            return description;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            emit static_cast<PictureWidget *>(widget())->activated();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The window's background with the lines printed on it: the report, the
// help and the credits read as plain text while they are shown.
class SurfaceAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SurfaceAccessible(Surface *surface) : QAccessibleWidget(surface, QAccessible::Client) {}

    // The controls in their order on the screen, column by column from the
    // left, each from the top, as the keys visit them. In the order the
    // widgets were made, card 1, which always carries the right name, would
    // be read first every time.
    int childCount() const override { return static_cast<int>(onScreen().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = onScreen();
        // Any index outside the list gives nullptr.
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The order is worked out again on every call, so an index holds only while no widget
        // moves; a child that is not on the surface gives -1.
        return child ? static_cast<int>(onScreen().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the surface answers the text interface; every other interface comes from
        // QAccessibleWidget.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return all();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: read-only, without a caret or selection.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // mid clips the range, so a start past the end of the text gives an empty string.
    QString text(int start, int end) const override { return all().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(all().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The one attribute run is empty and covers the whole text, from 0 to at least its end.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

private:
    QList<QWidget *> onScreen() const
    {
        QList<QWidget *> children = widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // Dialogs and other windows parented to the surface are left out, since they are not
        // controls on it.
        children.removeIf([](const QWidget *child) { return child->isWindow(); });
        // The sort is stable, so widgets at the same spot keep the order they were made in.
        std::stable_sort(children.begin(), children.end(), [](const QWidget *a, const QWidget *b) {
            return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
        });
        return children;
    }

    QString all() const
    {
        QStringList texts;
        // Each line is trimmed so that its padding spaces are not read out.
        for (const PrintedLine &line : static_cast<Surface *>(widget())->lines())
            texts << line.text.trimmed();
        return texts.join(QLatin1Char('\n'));
    }
};

// An entry of the name list: a check box named by its text.
class EntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    EntryAccessible(QListWidget *list, int row) : m_list(list), m_row(row) {}

    // Checked on each call because rows can vanish after the interface was made; the QPointer also
    // turns null once the list is deleted.
    bool isValid() const override { return m_list && m_row < m_list->count(); }
    // No QObject stands behind a row; parent() leads to the list's interface instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && isValid())
            return m_list->item(m_row)->text();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_list->visualItemRect(m_list->item(m_row));
        // The item's rectangle is in viewport coordinates and Qt wants screen ones, so its corner
        // is mapped through the viewport.
        return {m_list->viewport()->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.checkable = true;
        state.checked = m_list->item(m_row)->checkState() == Qt::Checked;
        state.focusable = true;
        state.focused = m_list->hasFocus() && m_list->currentRow() == m_row;
        // This is the whole list's visibility: a row scrolled out of view still counts as visible.
        state.invisible = !m_list->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {QStringLiteral("Space")}; }
    void doAction(const QString &action) override
    {
        if (action != toggleAction() || !isValid())
            return;
        QListWidgetItem *item = m_list->item(m_row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    int row() const { return m_row; }

private:
    QPointer<QListWidget> m_list;
    int m_row;
};

class NameListAccessible : public QAccessibleWidget {
public:
    explicit NameListAccessible(NameListWidget *list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override { return list()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        // Looked up by row and made on the first request, so each row keeps the same interface and
        // id across calls; the interface stays tied to the row number, not to the item.
        auto &entries = m_entries[index];
        if (!entries) {
            auto *entry = new EntryAccessible(list(), index);
            QAccessible::registerAccessibleInterface(entry); // owned by Qt's cache from here on
            // Only the id is kept; Qt hands back the interface from it.
            entries = QAccessible::uniqueId(entry);
        }
        return QAccessible::accessibleInterface(entries);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            // Linear over the rows made so far; a row never asked for gives -1.
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        // There is no focused child while the list lacks focus or has no current row (-1).
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Qt passes screen coordinates and indexAt wants viewport ones; a point on no item gives
        // row -1.
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = list()->indexAt(local).row();
        return row >= 0 ? child(row) : nullptr;
    }

    ~NameListAccessible() override
    {
        // Every cached row interface goes with the list's interface, so none outlives it.
        for (QAccessible::Id id : std::as_const(m_entries))
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    QListWidget *list() const { return static_cast<QListWidget *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_entries;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *card = qobject_cast<CardWidget *>(object))
        return new CardAccessible(card);
    if (auto *picture = qobject_cast<PictureWidget *>(object))
        return new PictureAccessible(picture);
    if (auto *surface = qobject_cast<Surface *>(object))
        return new SurfaceAccessible(surface);
    if (auto *list = qobject_cast<NameListWidget *>(object))
        return new NameListAccessible(list);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    // A function-local static runs its initializer once, even when several threads call, so the
    // factory is installed a single time however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    // Q_UNUSED only silences the warning for the otherwise unread flag.
    Q_UNUSED(installed);
}

} // namespace ui::qt
