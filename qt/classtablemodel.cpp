/*
 * Holds the pupil progress rows behind the teacher's table and a proxy that filters them. setRows
 * swaps the whole list inside a model reset. data() gives text for display and for the MixedUp
 * tooltip, right alignment for the numeric columns, and under SortRole a raw value, so numbers and
 * dates sort by value rather than as text. ClassFilter reads the source model's rows directly by
 * source row, so its source model must be a ClassTableModel. Each of its setters re-runs the
 * filter at once.
 */
#include "qt/classtablemodel.h"

#include <QDateTime>

namespace ui::qt {

ClassTableModel::ClassTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ClassTableModel::setRows(QList<classroom::PupilProgress> rows)
{
    // The reset brackets the swap so attached views and the proxy drop every index they hold;
    // otherwise they could ask for a row past the end of the new list.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ClassTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children, so any valid parent gets zero rows and
    // zero columns.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ClassTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ClassTableModel::text(const classroom::PupilProgress &row, int column)
{
    switch (column) {
    case Class:
        return row.className;
    case Pupil:
        return row.pupil;
    case Tried:
        return QString::number(row.tried);
    case Skips:
        return QString::number(row.skips);
    case FirstTry:
        // An empty optional means no share exists; a share of 0.456 becomes qRound(45.6) = 46 and
        // shows as "46%".
        if (const auto share = row.firstTryShare())
            return QStringLiteral("%1%").arg(qRound(*share * 100));
        return QStringLiteral("–");
    case LastGames:
        return classroom::trendText(row.recentGames);
    case MixedUp:
        // A pupil who tried nothing has nothing "none mixed up" could praise.
        if (row.tried == 0)
            return QStringLiteral("nothing tried yet");
        return row.mixedUp.isEmpty() ? QStringLiteral("none") : classroom::mixUpText(row.mixedUp);
    case LastPlayed:
        // lastPlayed counts milliseconds since the epoch; zero or less means never played and
        // leaves the cell empty.
        return row.lastPlayed > 0 ? QDateTime::fromMSecsSinceEpoch(row.lastPlayed).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                  : QString();
    case Answers:
        return QString::number(row.answers);
    case Machines:
        return row.machines.join(QStringLiteral(", "));
    }
    // A column outside the enum, ColumnCount included, gives an empty string.
    return {};
}

QVariant ClassTableModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that outlived a reset.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const classroom::PupilProgress &row = m_rows.at(index.row());
    // The MixedUp text doubles as its tooltip, so text that does not fit the cell can still be
    // read.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == MixedUp))
        return text(row, index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == Tried || index.column() == Skips
                                          || index.column() == FirstTry || index.column() == Answers))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Below this point only SortRole gets a value; any other role gets an invalid QVariant.
    if (role != SortRole)
        return {};
    switch (index.column()) {
    case Tried:
        return row.tried;
    case Skips:
        return row.skips;
    case FirstTry:
        // -1 sorts a pupil with no share below every real share, which lies between 0 and 1.
        return row.firstTryShare().value_or(-1.0);
    case LastGames:
        // Sorts by the newest entry of recentGames; a pupil with no games gets -1 and sorts first
        // in ascending order.
        return row.recentGames.isEmpty() ? -1.0 : row.recentGames.constLast();
    case MixedUp:
        // A pupil who tried nothing sorts as -1, below one with zero mix-ups, matching the
        // different texts those two cases show.
        return row.tried == 0 ? qint64(-1) : qint64(row.mixedUp.size());
    case LastPlayed:
        return row.lastPlayed;
    case Answers:
        return row.answers;
    default:
        // Class, Pupil and Machines sort by the same text they display.
        return text(row, index.column());
    }
}

QVariant ClassTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[ColumnCount] = {"Class", "Pupil", "Pictures tried", "Skips", "Right at first try",
                                                    "Last games", "Still mixed up", "Last played", "Answers", "Machines"};
    // titles is indexed by section; any section outside 0 to ColumnCount - 1 gives an invalid
    // QVariant.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

void ClassFilter::setClass(const QString &className)
{
    m_class = className;
    // invalidateFilter makes the proxy call filterAcceptsRow again for every source row.
    invalidateFilter();
}

void ClassFilter::setPupilText(const QString &text)
{
    // Trimmed, so spaces typed around the name do not have to match.
    m_text = text.trimmed();
    invalidateFilter();
}

bool ClassFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A static cast with no check: any other source model would be misread.
    const auto *model = static_cast<const ClassTableModel *>(sourceModel());
    const classroom::PupilProgress &row = model->rows().at(sourceRow);
    // Both tests must pass, and an empty setting passes everything. With class "4B" and text "an",
    // only pupils of 4B whose names contain "an" in any case remain.
    return (m_class.isEmpty() || row.className == m_class)
        && (m_text.isEmpty() || row.pupil.contains(m_text, Qt::CaseInsensitive));
}

} // namespace ui::qt
