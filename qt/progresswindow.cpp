/*
 * Builds a player's progress window: a vertical splitter with the per-picture table above and the
 * score chart below, both fed from one ProgressData read from the history. The table's model takes
 * data.animals and the set; when it has no rows the table is hidden and a centred sentence sits in
 * the splitter instead. The chart is made only when data.games holds games; otherwise, or when
 * makeScoreChart returns null, a wrapped label takes its place, so chart() is never null once the
 * constructor returns.
 */
#include "qt/progresswindow.h"

#include "qt/progressmodel.h"
#include "qt/scorechart.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace ui::qt {

ProgressWindow::ProgressWindow(const history::ProgressData &data, const QString &playerName, QWidget *parent,
                               const sets::Set &set)
    : QWidget(parent, Qt::Window)
{
    // The window deletes itself when closed, so a pointer kept to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The farm animals' window as it always was; another set says which.
    setWindowTitle(set.builtIn ? QStringLiteral("Progress of %1").arg(playerName)
                               : QStringLiteral("Progress of %1: %2").arg(playerName, set.name));
    resize(760, 700);

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    // Parented to the window, the model lives exactly as long as it.
    m_model = new ProgressModel(data.animals, set, this);
    m_table = new QTableView(splitter);
    m_table->setObjectName(QStringLiteral("progressTable"));
    m_table->setModel(m_model);
    // Rows of 52 pixels leave a few pixels around each 72×48 photograph.
    m_table->setIconSize(QSize(72, 48));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // An empty model hides the table rather than removing it.
    if (m_model->rowCount() == 0) {
        auto *empty = new QLabel(set.builtIn ? QStringLiteral("%1 has not named any animal yet.").arg(playerName)
                                             : QStringLiteral("%1 has not named any of these pictures yet.").arg(playerName),
                                 splitter);
        empty->setAlignment(Qt::AlignCenter);
        m_table->hide();
    }

    const QList<history::GameFirstTries> &games = data.games;
    // With nothing to draw, a sentence rather than an empty chart and its axes.
    m_chart = games.isEmpty() ? nullptr : makeScoreChart(games, splitter);
    if (!m_chart) {
        // games is empty here, or makeScoreChart gave no widget; the sentence tells which.
        m_chart = new QLabel(games.isEmpty()
                                 ? QStringLiteral("No finished game yet: each game %1 finishes shows here.").arg(playerName)
                                 : QStringLiteral("The chart cannot be shown: its module is missing."),
                             splitter);
        static_cast<QLabel *>(m_chart)->setAlignment(Qt::AlignCenter);
        static_cast<QLabel *>(m_chart)->setWordWrap(true);
    }
    // One object name for the chart or the label standing in for it, so either is found the same
    // way.
    m_chart->setObjectName(QStringLiteral("scoreChart"));
    splitter->addWidget(m_chart);
    // Extra height is shared three to two between the splitter's first two widgets.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
}

} // namespace ui::qt
