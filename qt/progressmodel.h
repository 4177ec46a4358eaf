#pragma once

#include "history/progress.h"
#include "sets/set.h"

#include <QAbstractTableModel>
#include <QHash>

namespace ui::qt {

// The progress table: one row per picture of the set, as
// history::animalProgress sorts them, each with its photograph.
class ProgressModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Animal, Shown, FirstTry, MixedUpWith, LastSeen, ColumnCount };

    ProgressModel(QList<history::AnimalProgress> rows, const sets::Set &set, QObject *parent = nullptr);

    const history::AnimalProgress &row(int index) const { return m_rows.at(index); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<history::AnimalProgress> m_rows;
    QHash<QString, QString> m_pictures; // entry id: its photograph
    bool m_farmAnimals = true;
};

// A photograph, small; decoded at that size and kept. None for an empty
// path or a file that is gone.
QPixmap thumbnail(const QString &picture);

} // namespace ui::qt
