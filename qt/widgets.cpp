#include "qt/widgets.h"

#include "ui/form.h"
#include "qt/fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace ui::qt {

CardWidget::CardWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A press on a card belongs to the card: the moves and the release after
    // it must not reach the background, where they would drag or drop a card.
    setAttribute(Qt::WA_NoMousePropagation);
}

void CardWidget::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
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
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void CardWidget::mousePressEvent(QMouseEvent *event)
{
    m_clickPending = event->button() == Qt::LeftButton;
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The release that ends a double-click makes no second click.
    if (m_clickPending && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    m_clickPending = false;
}

void CardWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_clickPending = false;
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

PictureWidget::PictureWidget(const QString &resource, QWidget *parent)
    : QWidget(parent)
    , m_resource(resource)
{
    setAttribute(Qt::WA_NoMousePropagation); // as for a card
}

void PictureWidget::paintEvent(QPaintEvent *)
{
    if (m_resource.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_pixmap.isNull() || !qFuzzyCompare(m_pixmap.devicePixelRatio(), ratio)) {
        QPixmap source(m_resource);
        // Drawn at the screen's own resolution, so nothing blurs twice.
        m_pixmap = ratio == 1.0 ? source
                                : source.scaled(size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_pixmap.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawPixmap(0, 0, m_pixmap);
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

namespace {

// Large white check boxes: the usual ones are small for a child's hand and
// their empty boxes vanish on the list's dark blue.
class CheckBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return 24;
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
};

} // namespace

NameListWidget::NameListWidget(QWidget *parent)
    : QListWidget(parent)
{
    auto *style = new CheckBoxStyle;
    style->setParent(this);
    setStyle(style);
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
}

void Surface::paintEvent(QPaintEvent *)
{
    if (m_lines.empty())
        return;
    QPainter painter(this);
    for (const PrintedLine &line : m_lines) {
        painter.setFont(toQFont(line.font));
        painter.setPen(QColor(line.color.red, line.color.green, line.color.blue));
        const qreal top = line.top / Form::TwipsPerPixel;
        painter.drawText(QPointF(0, top + painter.fontMetrics().ascent()), line.text);
    }
}

void Surface::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->buttons(), event->position());
}

void Surface::mouseReleaseEvent(QMouseEvent *)
{
    emit mouseReleased();
}

} // namespace ui::qt
