#include "qt/progresswindow.h"

#include "history/progress.h"
#include "qt/progressmodel.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui::qt {

namespace {

QChartView *scoreChart(const QList<history::GameScore> &scores, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Score of each finished game"));
    chart->legend()->hide();
    auto *series = new QLineSeries;
    QList<QPointF> points;
    points.reserve(scores.size());
    double low = 0;
    for (const history::GameScore &score : scores) {
        points.append({static_cast<double>(score.ended), score.score});
        low = std::min(low, score.score);
    }
    series->replace(points);
    chart->addSeries(series);
    // A single game is a point, not a line.
    if (scores.size() < 50) {
        auto *dots = new QScatterSeries;
        dots->setMarkerSize(8);
        dots->replace(points);
        chart->addSeries(dots);
        dots->setColor(series->color());
    }

    auto *dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("d MMM yyyy"));
    dates->setTickCount(5);
    if (!scores.isEmpty()) {
        const qint64 first = scores.first().ended;
        const qint64 last = std::max(scores.last().ended, first + 60 * 60 * 1000);
        dates->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    }
    chart->addAxis(dates, Qt::AlignBottom);
    auto *percent = new QValueAxis;
    percent->setRange(std::floor(low / 10) * 10, 100);
    percent->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(percent, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(dates);
        s->attachAxis(percent);
    }

    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

} // namespace

ProgressWindow::ProgressWindow(history::History &history, qint64 player, const QString &playerName, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Progress of %1").arg(playerName));
    resize(760, 700);

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    m_model = new ProgressModel(history::animalProgress(history, player), this);
    m_table = new QTableView(splitter);
    m_table->setObjectName(QStringLiteral("progressTable"));
    m_table->setModel(m_model);
    m_table->setIconSize(QSize(72, 48));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    if (m_model->rowCount() == 0) {
        auto *empty = new QLabel(QStringLiteral("%1 has not named any animal yet.").arg(playerName), splitter);
        empty->setAlignment(Qt::AlignCenter);
        m_table->hide();
    }

    m_chart = scoreChart(history::finishedScores(history, player), splitter);
    m_chart->setObjectName(QStringLiteral("scoreChart"));
    splitter->addWidget(m_chart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
}

} // namespace ui::qt
