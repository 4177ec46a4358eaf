#include "qt/classprogresswindow.h"

#include "qt/playermenu.h"
#include "ui/platform.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace ui::qt {

namespace {

const QString Title = QStringLiteral("Class progress");

QTableWidgetItem *item(const QString &text, const QVariant &sortKey = {})
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (sortKey.isValid())
        cell->setData(Qt::UserRole, sortKey);
    return cell;
}

} // namespace

ClassProgressWindow::ClassProgressWindow(const QString &connectOptions, PlayerPrompts &prompts, Dialogs &dialogs,
                                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_reader(new classroom::ClassReader(connectOptions, this))
    , m_prompts(prompts)
    , m_dialogs(dialogs)
    , m_status(new QLabel(this))
    , m_table(new QTableWidget(0, 5, this))
    , m_refresh(new QPushButton(QStringLiteral("Read again"), this))
    , m_export(new QPushButton(QStringLiteral("Export as CSV…"), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Title);
    resize(820, 560);
    m_status->setObjectName(QStringLiteral("classStatus"));
    m_status->setWordWrap(true);
    m_table->setObjectName(QStringLiteral("classTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("Pupil"),
                                        QStringLiteral("Animals still mixed up"), QStringLiteral("Last played"),
                                        QStringLiteral("Answers")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    connect(m_reader, &classroom::ClassReader::finished, this, &ClassProgressWindow::showRows);
    connect(m_refresh, &QPushButton::clicked, this, &ClassProgressWindow::refresh);
    connect(m_export, &QPushButton::clicked, this, &ClassProgressWindow::exportRows);
    refresh();
}

void ClassProgressWindow::refresh()
{
    m_status->setText(QStringLiteral("Reading the class from the school's server…"));
    m_refresh->setEnabled(false);
    m_export->setEnabled(false);
    m_reader->read();
}

void ClassProgressWindow::showRows(const QList<classroom::PupilProgress> &rows, const QString &error)
{
    m_refresh->setEnabled(true);
    if (!error.isEmpty()) {
        m_status->setText(QStringLiteral("The class could not be read from the school's server:\n%1").arg(error.trimmed()));
        m_export->setEnabled(!m_rows.isEmpty());
        return;
    }
    m_rows = rows;
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const classroom::PupilProgress &row = rows.at(r);
        const QString last = QDateTime::fromMSecsSinceEpoch(row.lastPlayed).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        m_table->setItem(r, 0, item(row.className));
        m_table->setItem(r, 1, item(row.pupil));
        m_table->setItem(r, 2, item(row.mixedUp.isEmpty() ? QStringLiteral("none") : classroom::mixUpText(row.mixedUp),
                                    static_cast<int>(row.mixedUp.size())));
        m_table->setItem(r, 3, item(last));
        m_table->setItem(r, 4, item(QString::number(row.answers)));
    }
    m_table->resizeRowsToContents();
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    m_status->setText(rows.isEmpty()
                          ? QStringLiteral("No answers from your classes have reached the server yet (read at %1).").arg(time)
                          : QStringLiteral("%1 pupils, as the server had them at %2; the most animals still mixed up first.")
                                .arg(rows.size())
                                .arg(time));
    m_export->setEnabled(!rows.isEmpty());
}

void ClassProgressWindow::exportRows()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = folder + QStringLiteral("/Class progress %1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString file = m_prompts.saveFileName(suggested, QStringLiteral("Export as CSV"));
    if (file.isEmpty())
        return;
    // Written on a worker: a memory stick or a school's network folder can
    // keep a write waiting for seconds.
    m_export->setEnabled(false);
    auto *exporting = new QFutureWatcher<QString>(this);
    connect(exporting, &QFutureWatcherBase::finished, this, [this, exporting, file] {
        const QString error = exporting->result();
        exporting->deleteLater();
        m_export->setEnabled(!m_rows.isEmpty());
        if (!error.isEmpty())
            m_dialogs.message(QStringLiteral("The class could not be saved to\r%1\r\r%2")
                                  .arg(QDir::toNativeSeparators(file), error),
                              QStringLiteral("Export as CSV"));
    });
    exporting->setFuture(QtConcurrent::run([rows = m_rows, file] {
        QString error;
        if (classroom::exportClassProgress(rows, file, &error))
            return QString();
        return error.isEmpty() ? QStringLiteral("unknown error") : error;
    }));
}

} // namespace ui::qt
