// The chart module: Qt Charts, loaded only when a chart is shown.
#include "qt/scorechart.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Game numbers along the bottom: every game at first, then a round step, so
// that the labels never crowd.
double tickStep(qsizetype games)
{
    const double rough = std::max(1.0, static_cast<double>(games) / 10);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= rough)
            return step * power;
    }
    return 10 * power;
}

QString tip(const QList<history::GameFirstTries> &games, qsizetype index)
{
    const history::GameFirstTries &game = games.at(index);
    return QStringLiteral("Game %1, %2\n%3 of %4 animals right at the first try (%5%)")
        .arg(index + 1)
        .arg(QLocale().toString(QDateTime::fromMSecsSinceEpoch(game.ended), QLocale::ShortFormat))
        .arg(game.rightFirst)
        .arg(game.animals)
        .arg(qRound(game.percent()));
}

QWidget *firstTryChart(const QList<history::GameFirstTries> &games, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Animals named right at the first try, in each finished game"));
    chart->legend()->hide();
    // One point per game in the order played, whatever the day: games of
    // one day stand apart, each with its date in its tip.
    QList<QPointF> points;
    points.reserve(games.size());
    for (qsizetype i = 0; i < games.size(); ++i)
        points.append({static_cast<double>(i + 1), games.at(i).percent()});
    auto *series = new QLineSeries;
    series->replace(points);
    chart->addSeries(series);
    QList<QXYSeries *> hovered{series};
    // Dots while there are few games: a single game is a point, not a line.
    if (games.size() < 50) {
        auto *dots = new QScatterSeries;
        dots->setMarkerSize(10);
        dots->replace(points);
        chart->addSeries(dots);
        dots->setColor(series->color());
        hovered.append(dots);
    }
    for (QXYSeries *s : hovered) {
        QObject::connect(s, &QXYSeries::hovered, s, [games](const QPointF &point, bool on) {
            const qsizetype index = qRound64(point.x()) - 1;
            if (on && index >= 0 && index < games.size())
                QToolTip::showText(QCursor::pos(), tip(games, index));
            else
                QToolTip::hideText();
        });
    }

    auto *order = new QValueAxis;
    order->setTitleText(QStringLiteral("Game"));
    order->setRange(0.5, static_cast<double>(games.size()) + 0.5);
    order->setTickType(QValueAxis::TicksDynamic);
    order->setTickAnchor(1);
    order->setTickInterval(tickStep(games.size()));
    order->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(order, Qt::AlignBottom);
    auto *percent = new QValueAxis;
    // A little room above 100% and below 0%, so that no dot is cut in half.
    percent->setRange(-4, 104);
    percent->setTickType(QValueAxis::TicksDynamic);
    percent->setTickAnchor(0);
    percent->setTickInterval(25);
    percent->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(percent, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(order);
        s->attachAxis(percent);
    }

    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

} // namespace

extern "C" Q_DECL_EXPORT QWidget *strawmill_first_try_chart(const QList<history::GameFirstTries> *games,
                                                            QWidget *parent)
{
    return firstTryChart(*games, parent);
}
