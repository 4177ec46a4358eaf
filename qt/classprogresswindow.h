#pragma once

#include "classroom/classview.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace ui {
class Dialogs;
}

namespace ui::qt {

class ClassFilter;
class ClassTableModel;
class PlayerPrompts;

// The class as a printed page shows it: the pupils' table (the rows given,
// in that order) and the words most often mixed up. HTML for QTextDocument.
QString classProgressHtml(const QList<classroom::PupilProgress> &rows, const QList<classroom::WordMixUp> &words,
                          const QString &readAt);

// The teacher's view of the class, read from the school's server on a
// thread of its own: per pupil what they tried, skipped, got right at the
// first try and still mix up; for the class the words most often mixed
// up. Sorted and filtered by column and class, exported, printed.
class ClassProgressWindow : public QWidget {
    Q_OBJECT
public:
    ClassProgressWindow(const QString &connectOptions, PlayerPrompts &prompts, Dialogs &dialogs,
                        QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    QLabel *status() const { return m_status; }
    QComboBox *classChoice() const { return m_classes; }
    QLineEdit *pupilFilter() const { return m_filter; }
    QListWidget *words() const { return m_words; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *pdfButton() const { return m_pdf; }
    QPushButton *hideButton() const { return m_hide; }
    QPushButton *showAllButton() const { return m_showAll; }

    void refresh();

private:
    void showRows(const classroom::ClassProgress &progress, const QString &error);
    void showWords();
    void exportRows();
    QList<classroom::PupilProgress> shownRows() const;
    QList<classroom::WordMixUp> shownWords() const;
    void print();
    void savePdf();
    void hideMachine();
    void startRead(const std::optional<QString> &hide);

    classroom::ClassReader *m_reader;
    PlayerPrompts &m_prompts;
    Dialogs &m_dialogs;
    QLabel *m_status;
    QComboBox *m_classes;
    QLineEdit *m_filter;
    ClassTableModel *m_model;
    ClassFilter *m_sorted;
    QTableView *m_table;
    QListWidget *m_words;
    QPushButton *m_refresh;
    QPushButton *m_export;
    QPushButton *m_print;
    QPushButton *m_pdf;
    QPushButton *m_hide;
    QPushButton *m_showAll;
    classroom::ClassProgress m_progress;
    QString m_readAt;
};

} // namespace ui::qt
