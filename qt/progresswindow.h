#pragma once

#include <QWidget>

class QTableView;

namespace history {
class History;
}

namespace ui::qt {

class ProgressModel;

// What one player still mixes up, and how their scores went.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow(history::History &history, qint64 player, const QString &playerName, QWidget *parent = nullptr);

    ProgressModel *model() const { return m_model; }
    // The chart, or a line saying why there is none.
    QWidget *chart() const { return m_chart; }

private:
    ProgressModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_chart = nullptr;
};

} // namespace ui::qt
