#pragma once

#include "ui/controls.h"
#include "ui/printsurface.h"
#include "qt/scaling.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

// Passive widgets: they draw what the window model says and report the
// player's mouse, key and assistive actions.
namespace ui::qt {

class CardWidget : public QWidget {
    Q_OBJECT
public:
    explicit CardWidget(QWidget *parent);
    // lines: the caption as the card draws it, on one line or two.
    void setCaption(const QString &caption, const QStringList &lines);
    void setBackColor(const QColor &color);
    void setScale(qreal scale);
    // Faded while it cannot be taken.
    void setDimmed(bool dimmed);

    const QString &caption() const { return m_caption; }
    const QStringList &lines() const { return m_lines; }
    // The font its text is painted in.
    const QFont &paintedFont() { return fittedFont(); }

signals:
    void clicked();
    void doubleClicked();
    // Enter or Space, or a screen reader's press: the card is put on the picture.
    void activated();
    // A left press on the card that has moved further than a click may: the
    // card is taken up at the point pressed. Positions are global.
    void dragStarted(QPointF pressedAt);
    void dragMoved(Qt::MouseButtons buttons, QPointF position);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    const QFont &fittedFont();

    QString m_caption;
    QStringList m_lines;
    bool m_dimmed = false;
    QColor m_backColor;
    QFont m_fitted;
    qreal m_scale = 1;
    bool m_fitDirty = true;
    bool m_clickPending = false;
    bool m_dragging = false;
    QPointF m_pressedAt; // global
};

// The large round button with a play triangle that starts a game: a
// picture, for children who cannot read the menu. Its full-screen twin
// wears four corners around the triangle.
class PlayButtonWidget : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayButtonWidget(QWidget *parent, bool fullScreen = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    bool m_fullScreen = false;
};

// A small padlock in a corner of the window in child mode: held down for
// a while it gives the window back to a parent; a tap does nothing.
class LockWidget : public QWidget {
    Q_OBJECT
public:
    explicit LockWidget(QWidget *parent);
    static constexpr int HoldMilliseconds = 2000;

signals:
    void held();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class QTimer *m_hold = nullptr;
};

// The end of a game at a glance, over the report for a moment: a big smile
// and the animals just named. A click on it ends it early.
class CelebrationWidget : public QWidget {
    Q_OBJECT
public:
    explicit CelebrationWidget(QWidget *parent);
    // resources: the photographs, in the order of rects; rects and smile in
    // this widget's own pixels.
    void show(const QStringList &resources, const std::vector<QRect> &rects, const QRect &smile);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::vector<QPixmap> m_thumbnails;
    std::vector<QRect> m_rects;
    QRect m_smile;
};

class PictureWidget : public QWidget {
    Q_OBJECT
public:
    PictureWidget(const QString &resource, QWidget *parent);

signals:
    void doubleClicked();
    // Enter or Space, or a screen reader's press: skip, as a double-click does.
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_resource;
    QPixmap m_pixmap; // decoded the first time it is shown
};

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class NameListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit NameListWidget(QWidget *parent);
    void setScale(qreal scale);

signals:
    // After a left press has moved the current entry; other buttons leave
    // the current entry and the check marks alone.
    void pressed(Qt::MouseButton button);
    // The Menu key or Shift+F10: the pop-up, at the current entry.
    void menuRequested(QPoint global);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPoint currentEntryCorner() const;

    class CheckBoxStyle *m_style = nullptr;
};

// The window's own background: its colour, the printed lines, and the
// presses, moves and releases that begin on it.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget *parent);
    void setLines(const std::vector<PrintedLine> &lines);
    const std::vector<PrintedLine> &lines() const { return m_lines; }
    void setScaling(const Scaling &scaling);
    const Scaling &scaling() const { return m_scaling; }
    // The row of marks under the game; hidden when row.visible is false.
    void setProgressRow(const ProgressRow &row);

signals:
    void mouseMoved(Qt::MouseButtons buttons, QPointF position);
    void mousePressed();
    void mouseReleased();
    void resized(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<PrintedLine> m_lines;
    Scaling m_scaling;
    ProgressRow m_row;
};

// A thick yellow ring edged in black around the control that has keyboard
// focus: one of the two stands out on every background and card colour.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *parent);
    // Around target, or hidden when there is none.
    void follow(QWidget *target, qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width = 0;
};

} // namespace ui::qt
