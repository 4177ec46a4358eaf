#include "qt/widgets.h"

#include "ui/form.h"
#include "qt/fonts.h"

#include <QAccessible>
#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>

#include <cmath>

namespace ui::qt {

namespace {

bool isActivationKey(const QKeyEvent *event)
{
    const int key = event->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

CardWidget::CardWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reached by Tab and the arrows only: a click keeps its own meaning.
    setFocusPolicy(Qt::TabFocus);
    // A press on a card belongs to the card: the moves and the release after
    // it must not reach the background, where they would drag or drop a card.
    setAttribute(Qt::WA_NoMousePropagation);
}

void CardWidget::setCaption(const QString &caption, const QStringList &lines)
{
    if (caption == m_caption && lines == m_lines)
        return;
    const bool renamed = caption != m_caption;
    m_caption = caption;
    m_lines = lines;
    m_fitDirty = true;
    update();
    if (!renamed)
        return;
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CardWidget::setScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    m_fitDirty = true;
    update();
}

void CardWidget::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void CardWidget::setBackColor(const QColor &color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    update();
}

void CardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    painter.setPen(Qt::white);
    painter.setFont(fittedFont());
    const int count = std::max<int>(1, int(m_lines.size()));
    for (int i = 0; i < count; ++i) {
        const QRect row(0, height() * i / count, width(), height() * (i + 1) / count - height() * i / count);
        painter.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, m_lines.value(i, m_caption));
    }
    if (m_dimmed) // half-way to the window's background: asleep, not gone
        painter.fillRect(rect(), QColor(0, 0, 0, 150));
}

void CardWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_fitDirty = true;
    QWidget::changeEvent(event);
}

void CardWidget::resizeEvent(QResizeEvent *event)
{
    m_fitDirty = true;
    QWidget::resizeEvent(event);
}

// The card's size is measured at the design scale and then scaled, while
// its font's pixel size is rounded and hinted: at another scale the text may
// come out wider than the card. A smaller size then keeps every letter whole.
// At the design scale the card is drawn as it always was.
const QFont &CardWidget::fittedFont()
{
    if (!m_fitDirty)
        return m_fitted;
    m_fitDirty = false;
    m_fitted = font();
    if (qFuzzyCompare(m_scale, 1.0) || m_caption.isEmpty())
        return m_fitted;
    const QStringList lines = m_lines.isEmpty() ? QStringList{m_caption} : m_lines;
    const qreal rowHeight = qreal(height()) / lines.size();
    const auto fits = [&](const QFont &font) {
        const QFontMetricsF metrics(font);
        // The line is centred in its row by its height; only the letters'
        // ink has to stay inside, not the room kept above and below them.
        const qreal baseline = (rowHeight - metrics.height()) / 2 + metrics.ascent();
        bool whole = true;
        for (const QString &line : lines) {
            // Drawn centred on its advance; the ink may reach past it either side.
            const qreal start = (width() - metrics.horizontalAdvance(line)) / 2;
            const QRectF ink = metrics.tightBoundingRect(line);
            whole = whole && start + ink.left() >= 1 && start + ink.right() <= width() - 1
                 && baseline + ink.top() >= 0 && baseline + ink.bottom() <= rowHeight;
        }
        return whole;
    };
    // Unhinted, the letters grow and shrink with the window as the card
    // does, so the text fills the card as it was measured.
    m_fitted.setHintingPreference(QFont::PreferNoHinting);
    int size = m_fitted.pixelSize();
    for (; size > 1; --size) {
        m_fitted.setPixelSize(size);
        if (fits(m_fitted))
            break;
    }
    if (size == font().pixelSize())
        return m_fitted; // as large as asked
    // A whole pixel is a large step for small letters: the largest quarter
    // of one that still fits, so the text fills the card as measured.
    const qreal dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    for (const qreal part : {0.75, 0.5, 0.25}) {
        QFont finer = m_fitted;
        finer.setPointSizeF((size + part) * 72 / dpi);
        if (fits(finer)) {
            m_fitted = finer;
            break;
        }
    }
    return m_fitted;
}

void CardWidget::keyPressEvent(QKeyEvent *event)
{
    if (!isActivationKey(event) || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    emit activated();
}

void CardWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        m_clickPending = false; // no click; a drag under way goes on
        return;
    }
    // A left press begins afresh, also after a drag whose release never came
    // (the card hidden under the pointer).
    m_dragging = false;
    m_clickPending = true;
    m_pressedAt = event->globalPosition();
}

void CardWidget::mouseMoveEvent(QMouseEvent *event)
{
    // A press that moves no further than a shaky hand does stays a click.
    if (m_clickPending && (event->globalPosition() - m_pressedAt).manhattanLength()
                              >= QApplication::startDragDistance()) {
        m_clickPending = false;
        m_dragging = true;
        emit dragStarted(m_pressedAt);
    }
    if (m_dragging)
        emit dragMoved(event->buttons(), event->globalPosition());
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        if (event->button() == Qt::LeftButton) {
            m_dragging = false;
            emit dragEnded();
        }
        return;
    }
    // The release that ends a double-click makes no second click.
    if (m_clickPending && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    m_clickPending = false;
}

void CardWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_clickPending = false;
    if (event->button() == Qt::LeftButton && !m_dragging)
        emit doubleClicked();
}

PlayButtonWidget::PlayButtonWidget(QWidget *parent, bool fullScreen)
    : QAbstractButton(parent)
    , m_fullScreen(fullScreen)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    if (fullScreen) {
        setAccessibleName(QStringLiteral("Play full screen"));
        setAccessibleDescription(QStringLiteral(
            "Starts a new game over the whole screen, with the menus out of reach. Hold Esc for 2 seconds to leave."));
        setToolTip(QStringLiteral("Play full screen"));
    } else {
        setAccessibleName(QStringLiteral("Play"));
        setAccessibleDescription(QStringLiteral("Starts a new game, as Start in the menu does."));
        setToolTip(QStringLiteral("Play"));
    }
}

bool PlayButtonWidget::hitButton(const QPoint &position) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF from = QPointF(position) - centre;
    const qreal radius = std::min(width(), height()) / 2.0;
    return QPointF::dotProduct(from, from) <= radius * radius;
}

void PlayButtonWidget::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PlayButtonWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal edge = std::max(2.0, side / 25);
    const QRectF disc = QRectF(QPointF(0, 0), QSizeF(side, side)).adjusted(edge, edge, -edge, -edge);
    // Bright green on every background colour, edged in white, darker while pressed.
    painter.setPen(QPen(Qt::white, edge));
    painter.setBrush(isDown() ? QColor(0, 150, 0) : QColor(40, 200, 40));
    painter.drawEllipse(disc);
    const QPointF c = disc.center();
    const qreal r = disc.width() / 2;
    const QPointF triangle[] = {{c.x() - r * 0.3, c.y() - r * 0.45}, {c.x() - r * 0.3, c.y() + r * 0.45},
                                {c.x() + r * 0.5, c.y()}};
    painter.setPen(QPen(Qt::white, edge / 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    if (!m_fullScreen) {
        painter.drawPolygon(triangle, 3);
        return;
    }
    // A smaller triangle inside the four corners of a screen.
    const QPointF small[] = {{c.x() - r * 0.15, c.y() - r * 0.22}, {c.x() - r * 0.15, c.y() + r * 0.22},
                             {c.x() + r * 0.25, c.y()}};
    painter.drawPolygon(small, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, edge * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal near = r * 0.45;
    const qreal arm = r * 0.2;
    for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
            const QPointF corner(c.x() + sx * near, c.y() + sy * near);
            const QPointF corners[] = {corner - QPointF(0, sy * arm), corner, corner - QPointF(sx * arm, 0)};
            painter.drawPolyline(corners, 3);
        }
    }
}

LockWidget::LockWidget(QWidget *parent)
    : QWidget(parent)
    , m_hold(new QTimer(this))
{
    setAttribute(Qt::WA_NoMousePropagation);
    setAccessibleName(QStringLiteral("Parent's lock"));
    setAccessibleDescription(QStringLiteral("Hold for 2 seconds to get the menus back."));
    m_hold->setSingleShot(true);
    m_hold->setInterval(HoldMilliseconds);
    connect(m_hold, &QTimer::timeout, this, &LockWidget::held);
    hide();
}

void LockWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_hold->start();
}

void LockWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_hold->stop();
}

void LockWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(width() * 0.2, height() * 0.1, -width() * 0.2, -height() * 0.1);
    const qreal line = std::max(1.5, width() / 12.0);
    painter.setPen(QPen(QColor(255, 255, 255, 160), line));
    painter.setBrush(Qt::NoBrush);
    const QRectF shackle(box.left() + box.width() * 0.2, box.top(), box.width() * 0.6, box.height() * 0.8);
    painter.drawArc(shackle, 0, 180 * 16);
    painter.setBrush(QColor(255, 255, 255, 160));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(box.left(), box.top() + box.height() * 0.4, box.width(), box.height() * 0.6),
                            line, line);
}

CelebrationWidget::CelebrationWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Well done: every animal named!"));
    hide();
}

void CelebrationWidget::show(const QStringList &resources, const std::vector<QRect> &rects, const QRect &smile)
{
    m_rects = rects;
    m_smile = smile;
    m_thumbnails.clear();
    const qreal ratio = devicePixelRatioF();
    for (qsizetype i = 0; i < resources.size() && i < static_cast<qsizetype>(rects.size()); ++i) {
        const QSize box = rects.at(static_cast<size_t>(i)).size() * ratio;
        QImageReader reader(resources.at(i));
        // Decoded straight at the small size, as the progress table does.
        reader.setScaledSize(reader.size().scaled(box, Qt::KeepAspectRatio));
        QPixmap pixmap = QPixmap::fromImage(reader.read());
        pixmap.setDevicePixelRatio(ratio);
        m_thumbnails.push_back(pixmap);
    }
    QWidget::show();
    raise();
    update();
}

void CelebrationWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
        const QRect box = m_rects.at(i);
        const QPixmap &pixmap = m_thumbnails.at(i);
        const QSizeF drawn = pixmap.deviceIndependentSize();
        const QPointF corner(box.x() + (box.width() - drawn.width()) / 2, box.y() + (box.height() - drawn.height()) / 2);
        painter.setPen(QPen(Qt::white, std::max(2, box.width() / 40)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(corner, drawn).adjusted(-1, -1, 1, 1));
        painter.drawPixmap(corner, pixmap);
    }
    // The smile: a yellow face, edged in black, two eyes and a wide mouth.
    const QRectF face = QRectF(m_smile).adjusted(4, 4, -4, -4);
    const qreal line = std::max(3.0, face.width() / 30);
    painter.setPen(QPen(Qt::black, line));
    painter.setBrush(QColor(255, 220, 0));
    painter.drawEllipse(face);
    painter.setBrush(Qt::black);
    const qreal eye = face.width() / 12;
    painter.drawEllipse(QPointF(face.left() + face.width() * 0.35, face.top() + face.height() * 0.38), eye, eye * 1.4);
    painter.drawEllipse(QPointF(face.left() + face.width() * 0.65, face.top() + face.height() * 0.38), eye, eye * 1.4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, line * 1.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF mouth(face.left() + face.width() * 0.22, face.top() + face.height() * 0.3, face.width() * 0.56,
                       face.height() * 0.5);
    painter.drawArc(mouth, 200 * 16, 140 * 16);
}

void CelebrationWidget::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

PictureWidget::PictureWidget(const QString &resource, QWidget *parent)
    : QWidget(parent)
    , m_resource(resource)
{
    setAttribute(Qt::WA_NoMousePropagation); // as for a card
    setFocusPolicy(Qt::TabFocus);
}

void PictureWidget::paintEvent(QPaintEvent *)
{
    if (m_resource.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize device = size() * ratio;
    if (m_pixmap.isNull() || m_pixmap.size() != device) {
        // Scaled once to the window's scale at the screen's own resolution,
        // so nothing blurs twice and painting copies pixels only.
        if (m_resource.startsWith(QLatin1String(":/"))) {
            // A farm animal, compiled in at its design size.
            QPixmap source(m_resource);
            m_pixmap = source.size() == device
                         ? source
                         : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            // A set's picture is stored larger than it is shown: the JPEG
            // decoder scales while it decodes, far faster than scaling after.
            QImageReader reader(m_resource);
            reader.setScaledSize(device);
            m_pixmap = QPixmap::fromImage(reader.read());
        }
        m_pixmap.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawPixmap(0, 0, m_pixmap);
}

void PictureWidget::keyPressEvent(QKeyEvent *event)
{
    if (!isActivationKey(event) || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    emit activated();
}

void PictureWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

FrameWidget::FrameWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FrameWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 255, 0));
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Large white check boxes: the usual ones are small for a child's hand and
// their empty boxes vanish on the list's dark blue.
class CheckBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return qRound(24 * scale);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorItemViewItemCheck) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(2, 2, -2, -2);
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box);
        if (option->state.testFlag(State_On)) {
            painter->setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF tick[] = {{box.left() + box.width() * 0.2, box.top() + box.height() * 0.5},
                                    {box.left() + box.width() * 0.42, box.top() + box.height() * 0.75},
                                    {box.left() + box.width() * 0.8, box.top() + box.height() * 0.25}};
            painter->drawPolyline(tick, 3);
        }
        painter->restore();
    }

    qreal scale = 1;
};

NameListWidget::NameListWidget(QWidget *parent)
    : QListWidget(parent)
    , m_style(new CheckBoxStyle)
{
    m_style->setParent(this);
    setStyle(m_style);
}

void NameListWidget::setScale(qreal scale)
{
    if (qFuzzyCompare(m_style->scale, scale))
        return;
    m_style->scale = scale;
    setFont(toQFont({QStringLiteral("Verdana"), 21.75F, true}, scale));
    // Item sizes are cached with the old check box size.
    doItemsLayout();
}

void NameListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        emit menuRequested(currentEntryCorner());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void NameListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // A right press already opened the pop-up through pressed().
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit menuRequested(currentEntryCorner());
}

QPoint NameListWidget::currentEntryCorner() const
{
    const QRect entry = visualItemRect(currentItem());
    return viewport()->mapToGlobal(entry.isValid() ? entry.bottomLeft() : QPoint());
}

void NameListWidget::mousePressEvent(QMouseEvent *event)
{
    // Only the left button moves the current entry, as in a native list box;
    // the pop-up's commands act on the entry that was current before.
    if (event->button() == Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
        // The check box takes its press without moving the current entry,
        // yet it is a click on the entry all the same.
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0 && row != currentRow())
            setCurrentRow(row);
    }
    emit pressed(event->button());
}

Surface::Surface(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void Surface::setLines(const std::vector<PrintedLine> &lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void Surface::setScaling(const Scaling &scaling)
{
    if (scaling == m_scaling)
        return;
    m_scaling = scaling;
    update();
}

void Surface::setProgressRow(const ProgressRow &row)
{
    if (row == m_row)
        return;
    m_row = row;
    update();
}

namespace {

// A five-pointed star filling box.
QPolygonF star(const QRectF &box)
{
    QPolygonF points;
    const QPointF c = box.center();
    const qreal outer = std::min(box.width(), box.height()) / 2;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? outer * 0.45 : outer;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        points << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    }
    return points;
}

} // namespace

void Surface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto boxOf = [this](const Rect &r) {
        return QRectF(m_scaling.origin() + QPointF(m_scaling.pixels(r.left / Form::TwipsPerPixel),
                                                   m_scaling.pixels(r.top / Form::TwipsPerPixel)),
                      QSizeF(m_scaling.pixels(r.width / Form::TwipsPerPixel),
                             m_scaling.pixels(r.height / Form::TwipsPerPixel)));
    };
    if (m_row.visible && m_row.asBar()) {
        // Gold as far as the child has come, in a white frame.
        const QRectF row = boxOf(m_row.bar());
        const QRectF box = row.adjusted(0, row.height() / 4, 0, -row.height() / 4);
        const qreal line = std::max(1.0, box.height() / 8);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 210, 0));
        const qreal share = m_row.total > 0 ? qreal(std::clamp(m_row.named, 0, m_row.total)) / m_row.total : 0;
        painter.drawRect(QRectF(box.topLeft(), QSizeF(box.width() * share, box.height())));
        painter.setPen(QPen(Qt::white, line));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else if (m_row.visible) {
        // A star for each animal: an outline until it is named, then gold.
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < m_row.total; ++i) {
            const QRectF box = boxOf(m_row.mark(i));
            if (!event->rect().intersects(box.toAlignedRect().adjusted(-2, -2, 2, 2)))
                continue; // outside what is painted now
            const bool named = i < m_row.named;
            painter.setPen(QPen(named ? Qt::black : Qt::white, std::max(1.0, box.width() / 12), Qt::SolidLine,
                                Qt::SquareCap, Qt::RoundJoin));
            painter.setBrush(named ? QBrush(QColor(255, 210, 0)) : QBrush(Qt::NoBrush));
            painter.drawPolygon(star(box));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (m_lines.empty())
        return;
    const qreal left = m_scaling.origin().x();
    for (const PrintedLine &line : m_lines) {
        painter.setFont(toQFont(line.font, m_scaling.scale()));
        painter.setPen(QColor(line.color.red, line.color.green, line.color.blue));
        const qreal top = m_scaling.origin().y() + m_scaling.pixels(line.top / Form::TwipsPerPixel);
        painter.drawText(QPointF(left, top + painter.fontMetrics().ascent()), line.text);
    }
}

void Surface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized(size());
}

void Surface::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->buttons(), event->position());
}

void Surface::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    emit mousePressed();
}

void Surface::mouseReleaseEvent(QMouseEvent *)
{
    emit mouseReleased();
}

FocusRing::FocusRing(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void FocusRing::follow(QWidget *target, qreal scale)
{
    if (!target || !target->isVisible()) {
        hide();
        return;
    }
    // Outside the card's frame, so that both stay visible.
    const int width = std::max(4, qRound(6 * scale));
    const int gap = qRound(8 * scale) + width;
    const QRect around = target->geometry().adjusted(-gap, -gap, gap, gap);
    if (isVisible() && around == geometry() && width == m_width) {
        raise();
        return;
    }
    m_width = width;
    setGeometry(around);
    // Only the ring itself: the control and its frame show through the inside.
    setMask(QRegion(rect()) - QRegion(rect().adjusted(m_width, m_width, -m_width, -m_width)));
    show();
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int edge = std::max(1, m_width / 4);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(edge, edge, -edge, -edge), QColor(255, 255, 0));
    painter.fillRect(rect().adjusted(m_width - edge, m_width - edge, edge - m_width, edge - m_width), Qt::black);
}

} // namespace ui::qt
