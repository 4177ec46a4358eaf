#include "qt/progressmodel.h"

#include "assets/pictures.h"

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
    return QString::number(qRound(value)) + QLatin1Char('%');
}

} // namespace

QPixmap thumbnail(int picture)
{
    static QHash<int, QPixmap> cache;
    if (picture < 1 || picture > assets::PictureCount)
        return {};
    const auto found = cache.constFind(picture);
    if (found != cache.cend())
        return *found;
    const assets::PictureInfo &info = assets::picture(picture);
    QImageReader reader(QString::fromLatin1(info.resource));
    // The JPEG decoder scales while it decodes, far faster than scaling after.
    const QSize size = QSize(info.width, info.height).scaled(ThumbnailBox, Qt::KeepAspectRatio);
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

ProgressModel::ProgressModel(QList<history::AnimalProgress> rows, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::move(rows))
{
}

int ProgressModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProgressModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const history::AnimalProgress &row = m_rows.at(index.row());
    if (role == Qt::DecorationRole && index.column() == Animal)
        return thumbnail(row.picture);
    if (role == Qt::TextAlignmentRole && (index.column() == Shown || index.column() == FirstTry))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Animal: return row.name;
    case Shown: return row.shown;
    case FirstTry: return percent(row.firstTryPercent());
    case MixedUpWith:
        return row.mixedUpWith.isEmpty() ? QString()
                                         : QStringLiteral("%1 (%2×)").arg(row.mixedUpWith).arg(row.mixedUpCount);
    case LastSeen:
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(row.lastSeen), QLocale::ShortFormat);
    default: return {};
    }
}

QVariant ProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Animal: return QStringLiteral("Animal");
    case Shown: return QStringLiteral("Times shown");
    case FirstTry: return QStringLiteral("Right at the first try");
    case MixedUpWith: return QStringLiteral("Most often called");
    case LastSeen: return QStringLiteral("Last seen");
    default: return {};
    }
}

} // namespace ui::qt
