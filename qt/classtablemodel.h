#pragma once

#include "classroom/classview.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

namespace ui::qt {

// The teacher's table: one row per pupil. Made once per read, however many
// rows the server sends; the view asks only for the rows it shows.
class ClassTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Class, Pupil, Tried, Skips, FirstTry, LastGames, MixedUp, LastPlayed, Answers, Machines, ColumnCount };
    // The value a column sorts by.
    static constexpr int SortRole = Qt::UserRole;

    explicit ClassTableModel(QObject *parent = nullptr);
    void setRows(QList<classroom::PupilProgress> rows);
    const QList<classroom::PupilProgress> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString text(const classroom::PupilProgress &row, int column);

private:
    QList<classroom::PupilProgress> m_rows;
};

// Sorts by a column's own value and keeps the rows of one class (all when
// empty) whose pupil's name holds a text.
class ClassFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setClass(const QString &className);
    void setPupilText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_class;
    QString m_text;
};

} // namespace ui::qt
