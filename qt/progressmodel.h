#pragma once

#include "history/progress.h"

#include <QAbstractTableModel>

namespace ui::qt {

// The progress table: one row per animal, as history::animalProgress sorts them.
class ProgressModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Animal, Shown, FirstTry, MixedUpWith, LastSeen, ColumnCount };

    explicit ProgressModel(QList<history::AnimalProgress> rows, QObject *parent = nullptr);

    const history::AnimalProgress &row(int index) const { return m_rows.at(index); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<history::AnimalProgress> m_rows;
};

// The animal's photograph, small; decoded at that size and kept.
QPixmap thumbnail(int picture);

} // namespace ui::qt
