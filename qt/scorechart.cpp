// The chart module: Qt Charts, loaded only when a chart is shown.
#include "qt/scorechart.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

QWidget *scoreChart(const QList<history::GameScore> &scores, QWidget *parent)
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
    // Dots while there are few games: a single game is a point, not a line.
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

extern "C" Q_DECL_EXPORT QWidget *strawmill_score_chart(const QList<history::GameScore> *scores, QWidget *parent)
{
    return scoreChart(*scores, parent);
}
