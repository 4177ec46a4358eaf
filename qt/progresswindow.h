#pragma once

#include "history/progress.h"
#include "sets/set.h"

#include <QWidget>

class QTableView;

namespace ui::qt {

class ProgressModel;

// What one player still mixes up, and how their scores went.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    // The figures as read from the history (history::readProgress) for
    // that picture set, whose photographs the table shows.
    ProgressWindow(const history::ProgressData &data, const QString &playerName, QWidget *parent = nullptr,
                   const sets::Set &set = sets::builtIn());

    ProgressModel *model() const { return m_model; }
    // The chart, or a line saying why there is none.
    QWidget *chart() const { return m_chart; }

private:
    ProgressModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_chart = nullptr;
};

} // namespace ui::qt
