#pragma once

#include "classroom/classview.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {
class Dialogs;
}

namespace ui::qt {

class PlayerPrompts;

// The teacher's view of the class, read from the school's server on a
// thread of its own: pupils with the animals they still mix up, when they
// last played, and a CSV export.
class ClassProgressWindow : public QWidget {
    Q_OBJECT
public:
    ClassProgressWindow(const QString &connectOptions, PlayerPrompts &prompts, Dialogs &dialogs,
                        QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QLabel *status() const { return m_status; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *exportButton() const { return m_export; }

    void refresh();

private:
    void showRows(const QList<classroom::PupilProgress> &rows, const QString &error);
    void exportRows();

    classroom::ClassReader *m_reader;
    PlayerPrompts &m_prompts;
    Dialogs &m_dialogs;
    QLabel *m_status;
    QTableWidget *m_table;
    QPushButton *m_refresh;
    QPushButton *m_export;
    QList<classroom::PupilProgress> m_rows;
};

} // namespace ui::qt
