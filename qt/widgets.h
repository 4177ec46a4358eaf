#pragma once

#include "ui/printsurface.h"

#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

// Passive widgets: they draw what the window model says and report the
// player's mouse actions.
namespace ui::qt {

class CardWidget : public QWidget {
    Q_OBJECT
public:
    explicit CardWidget(QWidget *parent);
    void setCaption(const QString &caption);
    void setBackColor(const QColor &color);

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    QColor m_backColor;
    bool m_clickPending = false;
};

class PictureWidget : public QWidget {
    Q_OBJECT
public:
    PictureWidget(const QString &resource, QWidget *parent);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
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

signals:
    // After a left press has moved the current entry; other buttons leave
    // the current entry and the check marks alone.
    void pressed(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The window's own background: its colour, the printed lines, and the
// presses, moves and releases that begin on it.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget *parent);
    void setLines(const std::vector<PrintedLine> &lines);

signals:
    void mouseMoved(Qt::MouseButtons buttons, QPointF position);
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<PrintedLine> m_lines;
};

} // namespace ui::qt
