/*
 * Shows the teacher's class progress window, read from the school's server and then sorted,
 * filtered, exported, printed or saved as PDF. The constructor builds the widgets and starts a
 * read; startRead turns the action buttons off and asks the reader, and the reader's finished
 * signal lands in showRows, which refills the class choice, table and word list. shownRows and
 * shownWords copy what the proxy and class choice currently show. Export, print and PDF hand those
 * copies to QtConcurrent workers, and a QFutureWatcher turns each button back on in the GUI
 * thread. classProgressHtml builds the page that both printing and PDF lay out.
 */
#include "qt/classprogresswindow.h"

#include "qt/classtablemodel.h"
#include "qt/playermenu.h"
#include "ui/platform.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

namespace ui::qt {

namespace {

// Used as the window title, the page heading, the printer's document name and the PDF title.
const QString Title = QStringLiteral("Class progress");

// Lays the page out and prints it; on a worker, as QPainter may on a
// printer or a PDF writer.
void printHtml(const QString &html, QPagedPaintDevice *device)
{
    QTextDocument document;
    document.setHtml(html);
    document.print(device);
}

} // namespace

// Every value taken from the data is HTML-escaped, so a pupil or class name holding < or & stays
// text and does not become markup.
QString classProgressHtml(const QList<classroom::PupilProgress> &rows, const QList<classroom::WordMixUp> &words,
                          const QString &readAt)
{
    QString html = QStringLiteral("<html><body><h2>%1</h2><p>As the school's server had it at %2.</p>")
                       .arg(Title, readAt.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>");
    // The page always shows these columns in this order, whatever sort or column widths the table
    // view has.
    const QList<int> columns{ClassTableModel::Class,     ClassTableModel::Pupil,     ClassTableModel::Tried,
                             ClassTableModel::Skips,     ClassTableModel::FirstTry,  ClassTableModel::LastGames,
                             ClassTableModel::MixedUp,   ClassTableModel::LastPlayed};
    // A model with no rows, used only to read the heading text, so the page's headings are the
    // ones the table shows.
    ClassTableModel header;
    for (int column : columns)
        html += QStringLiteral("<th>%1</th>").arg(header.headerData(column, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const classroom::PupilProgress &row : rows) {
        html += QStringLiteral("<tr>");
        for (int column : columns)
            html += QStringLiteral("<td>%1</td>").arg(ClassTableModel::text(row, column).toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    // With no words, the heading is left out as well as the list.
    if (!words.isEmpty()) {
        html += QStringLiteral("<h3>Words most often mixed up</h3><ul>");
        for (const classroom::WordMixUp &word : words)
            html += QStringLiteral("<li>%1 (%2)</li>").arg(classroom::wordMixUpText(word).toHtmlEscaped(), word.className.toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    return html + QStringLiteral("</body></html>");
}

// Ends by calling refresh, so reading starts as soon as the window is made.
ClassProgressWindow::ClassProgressWindow(const QString &connectOptions, PlayerPrompts &prompts, Dialogs &dialogs,
                                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_reader(new classroom::ClassReader(connectOptions, this))
    , m_prompts(prompts)
    , m_dialogs(dialogs)
    , m_status(new QLabel(this))
    , m_classes(new QComboBox(this))
    , m_filter(new QLineEdit(this))
    , m_model(new ClassTableModel(this))
    , m_sorted(new ClassFilter(this))
    , m_table(new QTableView(this))
    , m_words(new QListWidget(this))
    , m_refresh(new QPushButton(QStringLiteral("Read again"), this))
    , m_export(new QPushButton(QStringLiteral("Export as CSV…"), this))
    , m_print(new QPushButton(QStringLiteral("Print…"), this))
    , m_pdf(new QPushButton(QStringLiteral("Save as PDF…"), this))
    , m_hide(new QPushButton(QStringLiteral("Hide a computer…"), this))
    , m_showAll(new QPushButton(QStringLiteral("Show every computer"), this))
{
    // Closing destroys the window and everything parented to it, including the reader and any
    // watcher still waiting.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Title);
    resize(1000, 640);
    m_status->setObjectName(QStringLiteral("classStatus"));
    m_status->setWordWrap(true);
    m_classes->setObjectName(QStringLiteral("classChoice"));
    m_filter->setObjectName(QStringLiteral("pupilFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Pupil's name"));
    m_filter->setClearButtonEnabled(true);
    // m_sorted sits between the model and the view; sorting uses the model's SortRole values
    // rather than the shown text, and ignores case.
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(ClassTableModel::SortRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_table->setObjectName(QStringLiteral("classTable"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    // The server's order (most mixed up first) until a heading is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Fitting the columns looks at the first rows only: with thousands of
    // rows, measuring every one would hold the window.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except MixedUp, which takes the width that is left.
    m_table->horizontalHeader()->setSectionResizeMode(ClassTableModel::MixedUp, QHeaderView::Stretch);
    m_words->setObjectName(QStringLiteral("classWords"));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Class:"), this));
    filters->addWidget(m_classes);
    filters->addWidget(new QLabel(QStringLiteral("Pupil:"), this));
    filters->addWidget(m_filter, 1);
    auto *wordsBox = new QWidget(this);
    auto *wordsLayout = new QVBoxLayout(wordsBox);
    wordsLayout->setContentsMargins(0, 0, 0, 0);
    wordsLayout->addWidget(new QLabel(QStringLiteral("Words most often mixed up"), wordsBox));
    wordsLayout->addWidget(m_words);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(wordsBox);
    // The table gets three parts of the height for every one the word list gets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_hide);
    buttons->addWidget(m_showAll);
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_export);
    buttons->addWidget(m_print);
    buttons->addWidget(m_pdf);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // The reader's finished signal carries both the progress and an error text; showRows decides
    // between them.
    connect(m_reader, &classroom::ClassReader::finished, this, &ClassProgressWindow::showRows);
    connect(m_refresh, &QPushButton::clicked, this, &ClassProgressWindow::refresh);
    connect(m_export, &QPushButton::clicked, this, &ClassProgressWindow::exportRows);
    connect(m_print, &QPushButton::clicked, this, &ClassProgressWindow::print);
    connect(m_pdf, &QPushButton::clicked, this, &ClassProgressWindow::savePdf);
    connect(m_hide, &QPushButton::clicked, this, &ClassProgressWindow::hideMachine);
    // Passes an empty string as the hide value, where refresh passes std::nullopt.
    connect(m_showAll, &QPushButton::clicked, this, [this] { startRead(QString()); });
    // A new class narrows both the table and the word list; showRows blocks this signal while it
    // refills the box and makes the same two calls itself.
    connect(m_classes, &QComboBox::currentIndexChanged, this, [this] {
        m_sorted->setClass(m_classes->currentData().toString());
        showWords();
    });
    // Each change to the text re-filters the pupils straight away, with no button.
    connect(m_filter, &QLineEdit::textChanged, m_sorted, &ClassFilter::setPupilText);
    refresh();
}

void ClassProgressWindow::refresh()
{
    startRead(std::nullopt);
}

// All six action buttons stay off until showRows, so no second read, export or print starts from
// data that is about to change.
void ClassProgressWindow::startRead(const std::optional<QString> &hide)
{
    m_status->setText(QStringLiteral("Reading the class from the school's server…"));
    m_refresh->setEnabled(false);
    m_hide->setEnabled(false);
    m_showAll->setEnabled(false);
    m_export->setEnabled(false);
    m_print->setEnabled(false);
    m_pdf->setEnabled(false);
    m_reader->read(hide);
}

void ClassProgressWindow::hideMachine()
{
    const auto machine = m_prompts.askName(
        QStringLiteral("Which computer's answers should your view leave out? (As the Machines column names it.)"),
        QStringLiteral("Hide a computer"));
    // A cancelled prompt and a name of only spaces both do nothing; otherwise the name is sent
    // without its surrounding spaces.
    if (!machine || machine->trimmed().isEmpty())
        return;
    startRead(machine->trimmed());
}

void ClassProgressWindow::showRows(const classroom::ClassProgress &progress, const QString &error)
{
    m_refresh->setEnabled(true);
    m_hide->setEnabled(true);
    m_showAll->setEnabled(true);
    // Taken before m_progress is replaced; on an error the earlier rows stay in the table, and
    // export, print and PDF come back only if that earlier read had pupils.
    const bool had = !m_progress.pupils.isEmpty();
    if (!error.isEmpty()) {
        m_status->setText(QStringLiteral("The class could not be read from the school's server:\n%1").arg(error.trimmed()));
        m_export->setEnabled(had);
        m_print->setEnabled(had);
        m_pdf->setEnabled(had);
        return;
    }
    m_progress = progress;
    // The full date and time go on the printed page; the status line shows only the hour and
    // minute.
    m_readAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The chosen class is kept across the refill; if it is gone, findData gives -1 and std::max
    // picks 0, "All classes".
    const QString chosen = m_classes->currentData().toString();
    QStringList classes;
    // Skips a class that repeats the one before it; removeDuplicates then drops any class seen
    // again later, keeping first-seen order. Rows A, A, B, A give A, B, A, then A, B.
    for (const classroom::PupilProgress &row : progress.pupils) {
        if (classes.isEmpty() || classes.constLast() != row.className)
            classes.append(row.className);
    }
    classes.removeDuplicates();
    {
        // While the box is cleared and refilled, currentIndexChanged would fire with a half-filled
        // list; the blocker holds it back until the end of this scope.
        const QSignalBlocker quiet(m_classes);
        m_classes->clear();
        // The empty data stands for every class; shownWords keeps all words when it sees it.
        m_classes->addItem(QStringLiteral("All classes"), QString());
        for (const QString &className : std::as_const(classes))
            m_classes->addItem(className, className);
        m_classes->setCurrentIndex(std::max(0, m_classes->findData(chosen)));
    }
    m_sorted->setClass(m_classes->currentData().toString());
    m_model->setRows(progress.pupils);
    showWords();
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    m_status->setText(progress.pupils.isEmpty()
                          ? QStringLiteral("No answers from your classes have reached the server yet (read at %1).").arg(time)
                          : QStringLiteral("%1 pupils, as the server had them at %2; the most animals still mixed up "
                                           "first. Click a heading to sort by it.")
                                .arg(progress.pupils.size())
                                .arg(time));
    // With no pupils there is nothing to export, print or save.
    const bool any = !progress.pupils.isEmpty();
    m_export->setEnabled(any);
    m_print->setEnabled(any);
    m_pdf->setEnabled(any);
}

QList<classroom::WordMixUp> ClassProgressWindow::shownWords() const
{
    // The empty data of "All classes" keeps every word; otherwise only that class's words pass, in
    // the server's order.
    const QString className = m_classes->currentData().toString();
    QList<classroom::WordMixUp> words;
    for (const classroom::WordMixUp &word : m_progress.words) {
        if (className.isEmpty() || word.className == className)
            words.append(word);
    }
    return words;
}

void ClassProgressWindow::showWords()
{
    m_words->clear();
    // When all classes are shown, each word is labelled with its class, since the same word may
    // appear for two classes.
    const bool oneClass = !m_classes->currentData().toString().isEmpty();
    for (const classroom::WordMixUp &word : shownWords()) {
        const QString text = classroom::wordMixUpText(word);
        m_words->addItem(oneClass ? text : QStringLiteral("%1 – %2").arg(word.className, text));
    }
}

// Walks the proxy's rows in view order and maps each back to the model, so the copy follows the
// current sort and filter: the rows the teacher sees.
QList<classroom::PupilProgress> ClassProgressWindow::shownRows() const
{
    QList<classroom::PupilProgress> rows;
    rows.reserve(m_sorted->rowCount());
    for (int r = 0; r < m_sorted->rowCount(); ++r)
        rows.append(m_model->rows().at(m_sorted->mapToSource(m_sorted->index(r, 0)).row()));
    return rows;
}

void ClassProgressWindow::exportRows()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Today's date in ISO form keeps each day's export apart, as in "Class progress
    // YYYY-MM-DD.csv" in Documents.
    const QString suggested = folder + QStringLiteral("/Class progress %1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString file = m_prompts.saveFileName(suggested, QStringLiteral("Export as CSV"));
    // An empty name means the save prompt was cancelled.
    if (file.isEmpty())
        return;
    // Written on a worker: a memory stick or a school's network folder can
    // keep a write waiting for seconds.
    m_export->setEnabled(false);
    // Parented to the window and freed by deleteLater in its own finished slot, which runs in the
    // GUI thread.
    auto *exporting = new QFutureWatcher<QString>(this);
    connect(exporting, &QFutureWatcherBase::finished, this, [this, exporting, file] {
        const QString error = exporting->result();
        exporting->deleteLater();
        // Checks m_progress as it is now, which a read that finished in the meantime may have
        // changed.
        m_export->setEnabled(!m_progress.pupils.isEmpty());
        if (!error.isEmpty())
            m_dialogs.message(QStringLiteral("The class could not be saved to\r%1\r\r%2")
                                  .arg(QDir::toNativeSeparators(file), error),
                              QStringLiteral("Export as CSV"));
    });
    // The rows are copied in the capture, in the GUI thread, so the worker never touches the
    // window's members. An empty result means success; a failure with no message becomes "unknown
    // error", so the dialog never shows a blank reason.
    exporting->setFuture(QtConcurrent::run([rows = shownRows(), file] {
        QString error;
        if (classroom::exportClassProgress(rows, file, &error))
            return QString();
        return error.isEmpty() ? QStringLiteral("unknown error") : error;
    }));
}

void ClassProgressWindow::print()
{
    // Shared, because the printer must outlive print() and stay with the worker until printing
    // ends; the last copy of the lambda frees it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(Title);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Print the class"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Laid out and sent to the printer on a worker: a print server can be
    // slow to take it.
    m_print->setEnabled(false);
    auto *printing = new QFutureWatcher<void>(this);
    connect(printing, &QFutureWatcherBase::finished, this, [this, printing] {
        printing->deleteLater();
        m_print->setEnabled(!m_progress.pupils.isEmpty());
    });
    // Rows, words and read time are copied now, so a read that finishes during printing does not
    // change what is printed.
    printing->setFuture(QtConcurrent::run([printer, rows = shownRows(), words = shownWords(), at = m_readAt] {
        printHtml(classProgressHtml(rows, words, at), printer.get());
    }));
}

void ClassProgressWindow::savePdf()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = folder + QStringLiteral("/Class progress %1.pdf").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString file = m_prompts.saveFileName(suggested, QStringLiteral("Save as PDF"));
    if (file.isEmpty())
        return;
    m_pdf->setEnabled(false);
    // Works like the CSV export: a copy for the worker, an empty result for success, and the
    // button restored from the watcher in the GUI thread.
    auto *saving = new QFutureWatcher<QString>(this);
    connect(saving, &QFutureWatcherBase::finished, this, [this, saving, file] {
        const QString error = saving->result();
        saving->deleteLater();
        m_pdf->setEnabled(!m_progress.pupils.isEmpty());
        if (!error.isEmpty())
            m_dialogs.message(QStringLiteral("The class could not be saved to\r%1\r\r%2")
                                  .arg(QDir::toNativeSeparators(file), error),
                              QStringLiteral("Save as PDF"));
    });
    saving->setFuture(QtConcurrent::run([rows = shownRows(), words = shownWords(), at = m_readAt, file] {
        // Written beside the file, then put in its place once complete.
        const QString part = file + QStringLiteral(".part");
        {
            // The scope ends the writer, so the file is finished and closed before its size is
            // checked and it is renamed.
            QPdfWriter pdf(part);
            pdf.setTitle(Title);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setResolution(150);
            printHtml(classProgressHtml(rows, words, at), &pdf);
        }
        // An empty part file counts as a failed write and is removed.
        if (QFileInfo(part).size() == 0) {
            QFile::remove(part);
            return QStringLiteral("the file could not be written");
        }
        // The old file is removed first, because QFile::rename does not overwrite a file that
        // already exists.
        QFile::remove(file);
        if (!QFile::rename(part, file)) {
            QFile::remove(part);
            return QStringLiteral("the file could not be put in place");
        }
        return QString();
    }));
}

} // namespace ui::qt
