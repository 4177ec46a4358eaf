/*
 * Turns a list of per-picture progress rows into a table for views: a thumbnail and name, times
 * shown, first-try percentage, the most frequent mix-up, and when the picture was last seen. The
 * constructor maps each set entry's id to its picture path, so that data() can find a row's
 * thumbnail through its entryId. thumbnail() decodes each picture scaled down once and keeps it in
 * a cache for the life of the program. The headers call the first column "Animal" for the built-in
 * set and "Picture" otherwise.
 */
#include "qt/progressmodel.h"

#include <QDateTime>
#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

namespace ui::qt {

namespace {

constexpr QSize ThumbnailBox(72, 48);

QString percent(double value)
{
    // qRound rounds to the nearest whole number, so 66.6 is shown as "67%".
    return QString::number(qRound(value)) + QLatin1Char('%');
}

} // namespace

QPixmap thumbnail(const QString &picture)
{
    // Only the pictures of tables shown: a set's thousand at most.
    static QHash<QString, QPixmap> cache;
    if (picture.isEmpty())
        return {};
    const auto found = cache.constFind(picture);
    if (found != cache.cend())
        return *found;
    // A file that cannot be read gives an invalid size, which returns an empty pixmap that is not
    // cached, so it is tried again on the next call.
    QImageReader reader(picture);
    // The JPEG decoder scales while it decodes, far faster than scaling after.
    const QSize size = reader.size().scaled(ThumbnailBox, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    reader.setScaledSize(size);
    // Every photograph in a box of one size, so the names line up.
    QPixmap pixmap(ThumbnailBox);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawImage(QPoint((ThumbnailBox.width() - size.width()) / 2, (ThumbnailBox.height() - size.height()) / 2),
                      reader.read());
    painter.end();
    cache.insert(picture, pixmap);
    return pixmap;
}

ProgressModel::ProgressModel(QList<history::AnimalProgress> rows, const sets::Set &set, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::move(rows))
    , m_farmAnimals(set.builtIn)
{
    for (const sets::Entry &entry : set.entries)
        m_pictures.insert(entry.id, entry.picture);
}

int ProgressModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, and a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProgressModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProgressModel::data(const QModelIndex &index, int role) const
{
    // Checking the row guards against views asking after the rows have been replaced.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const history::AnimalProgress &row = m_rows.at(index.row());
    if (role == Qt::DecorationRole && index.column() == Animal)
        return thumbnail(m_pictures.value(row.entryId));
    if (role == Qt::TextAlignmentRole && (index.column() == Shown || index.column() == FirstTry))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Animal: return row.name;
    case Shown: return row.shown;
    case FirstTry: return percent(row.firstTryPercent());
    case MixedUpWith:
        // For example, "goat (3×)"; a picture never mixed up leaves the cell empty.
        return row.mixedUpWith.isEmpty() ? QString()
                                         : QStringLiteral("%1 (%2×)").arg(row.mixedUpWith).arg(row.mixedUpCount);
    case LastSeen:
        // lastSeen is in milliseconds since the epoch and is shown in the user's locale, in its
        // short format.
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(row.lastSeen), QLocale::ShortFormat);
    default: return {};
    }
}

QVariant ProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Animal: return m_farmAnimals ? QStringLiteral("Animal") : QStringLiteral("Picture");
    case Shown: return QStringLiteral("Times shown");
    case FirstTry: return QStringLiteral("Right at the first try");
    case MixedUpWith: return QStringLiteral("Most often called");
    case LastSeen: return QStringLiteral("Last seen");
    default: return {};
    }
}

} // namespace ui::qt
