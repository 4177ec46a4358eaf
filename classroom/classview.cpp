#include "classroom/classview.h"

#include "history/csv.h"
#include "names/fileaccess.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace classroom {

std::optional<QList<PupilProgress>> readClassProgress(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The summaries the server keeps as answers arrive: one row per pupil,
    // one per animal whose last first try went wrong.
    if (!query.exec(QStringLiteral(
            "SELECT p.class, p.pupil, (extract(epoch FROM p.last_played) * 1000)::bigint, p.answers,"
            " e.right_name, e.chosen_name, (extract(epoch FROM e.answered) * 1000)::bigint"
            " FROM strawmill.pupils p LEFT JOIN strawmill.pupil_entries e"
            " ON e.class = p.class AND e.pupil = p.pupil AND NOT e.correct"
            " ORDER BY p.class, p.pupil, e.right_name, e.entry_key"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QList<PupilProgress> rows;
    while (query.next()) {
        const QString className = query.value(0).toString();
        const QString pupil = query.value(1).toString();
        if (rows.isEmpty() || rows.constLast().className != className || rows.constLast().pupil != pupil)
            rows.append({className, pupil, query.value(2).toLongLong(), query.value(3).toLongLong(), {}});
        if (!query.isNull(4))
            rows.last().mixedUp.append({query.value(4).toString(), query.value(5).toString(), query.value(6).toLongLong()});
    }
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PupilProgress &a, const PupilProgress &b) {
        if (a.className != b.className)
            return a.className < b.className;
        return a.mixedUp.size() > b.mixedUp.size();
    });
    return rows;
}

QString mixUpText(const QList<MixUp> &mixedUp)
{
    QStringList parts;
    for (const MixUp &m : mixedUp)
        parts.append(m.chosen.isEmpty() ? m.name : QStringLiteral("%1 (chose %2)").arg(m.name, m.chosen));
    return parts.join(QStringLiteral(", "));
}

QByteArray classProgressCsv(const QList<PupilProgress> &rows)
{
    QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
    out += history::csvLine({QStringLiteral("class"), QStringLiteral("pupil"), QStringLiteral("animals still mixed up"),
                             QStringLiteral("how many"), QStringLiteral("last played"), QStringLiteral("answers")})
               .toUtf8();
    for (const PupilProgress &row : rows) {
        const QString last = QDateTime::fromMSecsSinceEpoch(row.lastPlayed).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Names come from other machines: none may turn into a formula.
        out += history::csvLine({history::csvText(row.className), history::csvText(row.pupil),
                                 history::csvText(mixUpText(row.mixedUp)), QString::number(row.mixedUp.size()), last,
                                 QString::number(row.answers)})
                   .toUtf8();
    }
    return out;
}

bool exportClassProgress(const QList<PupilProgress> &rows, const QString &fileName, QString *error)
{
    const QString failure = names::replaceFile(fileName, classProgressCsv(rows));
    if (failure.isEmpty())
        return true;
    *error = failure;
    return false;
}

ClassReader::ClassReader(QString connectOptions, QObject *parent)
    : QObject(parent)
    , m_options(std::move(connectOptions))
{
}

ClassReader::~ClassReader()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ClassReader::read()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this, options = m_options] {
        const QString name = QStringLiteral("strawmill-classview-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<PupilProgress> rows;
        QString error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            if (!db.isValid()) {
                error = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
            } else {
                db.setConnectOptions(options);
                if (!db.open()) {
                    error = db.lastError().text();
                } else {
                    QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = '60s'"));
                    if (auto read = readClassProgress(db, &error))
                        rows = *read;
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // Delivered on the reader's own thread; the destructor waits for
        // this thread, so the reader is still there.
        QMetaObject::invokeMethod(
            this,
            [this, rows, error] {
                if (m_thread) {
                    m_thread->wait();
                    delete m_thread;
                    m_thread = nullptr;
                }
                Q_EMIT finished(rows, error);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("strawmill-classview"));
    m_thread->start();
}

} // namespace classroom
