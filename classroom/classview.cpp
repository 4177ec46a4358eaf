/*
 * Reads a teacher's class progress from PostgreSQL and turns it into text and CSV.
 * readClassProgress runs three queries in turn on one connection: totals per pupil, the latest
 * first try per pupil and picture, and the last five games' first-try shares. The later results
 * are joined to the first by class and pupil. ClassReader runs the read on a detached thread with
 * its own named connection bounded by a CallWatch. It posts the result to the application thread,
 * where it reaches the reader only if the reader still exists.
 */
#include "classroom/classview.h"

#include "classroom/callwatch.h"

#include "history/csv.h"
#include "names/fileaccess.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QCoreApplication>
#include <QPointer>
#include <QSqlDriver>
#include <QUuid>
#include <QVariant>

#include <libpq-fe.h>

#include <algorithm>
#include <thread>

namespace classroom {

namespace {

// A SQL NULL, such as msOf gives for an infinite time, becomes 0.
qint64 ms(const QVariant &value)
{
    return value.isNull() ? 0 : value.toLongLong();
}

// A time in ms for the client; an infinite one (rows from before the
// server's checks) as nothing rather than an error for the whole view.
QString msOf(const char *column)
{
    // The CASE has no ELSE, so an infinite time yields NULL; a finite one becomes epoch seconds
    // times 1000, so 1.5 s gives 1500.
    return QStringLiteral("CASE WHEN isfinite(%1) THEN (extract(epoch FROM %1) * 1000)::bigint END").arg(QLatin1String(column));
}

// Rows of machines the teacher hid stay out of every figure.
const char *const Shown = "sent_by NOT IN (SELECT h.machine FROM strawmill.hidden_machines h WHERE h.teacher = current_user)";

} // namespace

// With 3 right of 4 first tries this gives 0.75.
std::optional<double> PupilProgress::firstTryShare() const
{
    if (firstTries <= 0)
        return std::nullopt;
    return double(firstRight) / double(firstTries);
}

std::optional<ClassProgress> readClassProgress(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Stores the query's error and returns none, so each failure point can just return failed().
    const auto failed = [&] {
        *error = query.lastError().text();
        return std::nullopt;
    };
    // The summaries the server keeps as answers arrive, one row per pupil
    // and machine, added up here.
    if (!query.exec(QStringLiteral(
            "SELECT class, pupil, %1, sum(answers), sum(skips), sum(first_tries), sum(first_right),"
            " string_agg(DISTINCT sent_by::text, ', ')"
            " FROM (SELECT *, max(last_played) OVER (PARTITION BY class, pupil) AS last FROM strawmill.pupils WHERE %2) p"
            " GROUP BY class, pupil, last ORDER BY class, pupil")
                        .arg(msOf("last"), QLatin1String(Shown))))
        return failed();
    // `at` maps class and pupil to the row's index in `pupils`. The later queries reach rows only
    // through it, so a pair the first query did not return is skipped.
    ClassProgress progress;
    QHash<std::pair<QString, QString>, qsizetype> at;
    while (query.next()) {
        PupilProgress row;
        row.className = query.value(0).toString();
        row.pupil = query.value(1).toString();
        row.lastPlayed = ms(query.value(2));
        row.answers = query.value(3).toLongLong();
        row.skips = query.value(4).toLongLong();
        row.firstTries = query.value(5).toLongLong();
        row.firstRight = query.value(6).toLongLong();
        // SkipEmptyParts turns a NULL or empty aggregate into an empty list rather than one empty
        // name.
        row.machines = query.value(7).toString().split(QStringLiteral(", "), Qt::SkipEmptyParts);
        at.insert({row.className, row.pupil}, progress.pupils.size());
        progress.pupils.append(std::move(row));
    }
    // next() also returns false on an error, so the error is checked to tell a failure from the
    // end of the rows.
    if (query.lastError().isValid())
        return failed();

    // Per pupil and picture, the latest first try from any shown machine.
    if (!query.exec(QStringLiteral(
            "SELECT DISTINCT ON (class, pupil, set_key, entry_key) class, pupil, set_key, entry_key, right_name,"
            " chosen_name, correct, %1 FROM strawmill.pupil_entries WHERE %2"
            " ORDER BY class, pupil, set_key, entry_key, answered DESC")
                        .arg(msOf("answered"), QLatin1String(Shown))))
        return failed();
    // `of` counts the pupils whose latest first try was this picture; `takenFor` counts each wrong
    // name chosen for it.
    struct Word {
        QString name;
        int of = 0;
        QHash<QString, int> takenFor;
    };
    // A QMap keeps the key order, so iteration goes by class and then by set/entry.
    QMap<std::pair<QString, QString>, Word> words; // by class and set/entry
    while (query.next()) {
        const QString className = query.value(0).toString();
        const auto found = at.constFind({className, query.value(1).toString()});
        if (found == at.cend())
            continue;
        PupilProgress &row = progress.pupils[*found];
        // DISTINCT ON gives one row per pupil and picture, so `tried` counts each picture once.
        ++row.tried;
        const QString name = query.value(4).toString();
        const bool correct = query.value(6).toBool();
        Word &word = words[{className, query.value(2).toString() + QLatin1Char('/') + query.value(3).toString()}];
        // The picture's name is overwritten by each row, and the last row read supplies it.
        word.name = name;
        ++word.of;
        if (!correct) {
            row.mixedUp.append({name, query.value(5).toString(), ms(query.value(7))});
            ++word.takenFor[query.value(5).toString()];
        }
    }
    if (query.lastError().isValid())
        return failed();
    for (PupilProgress &row : progress.pupils)
        std::sort(row.mixedUp.begin(), row.mixedUp.end(), [](const MixUp &a, const MixUp &b) { return a.name < b.name; });

    QHash<QString, QList<WordMixUp>> byClass;
    for (auto w = words.cbegin(); w != words.cend(); ++w) {
        // Each wrong choice becomes its own entry. Hen taken for Goose by 5 and for Duck by 1 of 6
        // pupils yields two entries, both with an `of` of 6.
        for (auto t = w->takenFor.cbegin(); t != w->takenFor.cend(); ++t)
            byClass[w.key().first].append({w.key().first, w->name, t.key(), t.value(), w->of});
    }
    QStringList classes = byClass.keys();
    classes.sort();
    for (const QString &className : std::as_const(classes)) {
        QList<WordMixUp> list = byClass.value(className);
        // Most pupils first, then by name, then by the name chosen instead, so ties come out in a
        // fixed order.
        std::sort(list.begin(), list.end(), [](const WordMixUp &a, const WordMixUp &b) {
            if (a.pupils != b.pupils)
                return a.pupils > b.pupils;
            if (a.name != b.name)
                return a.name < b.name;
            return a.takenFor < b.takenFor;
        });
        // At most ten entries are kept per class, appended class by class in alphabetical order.
        progress.words += list.mid(0, 10);
    }

    // The share right at the first try in each of the last five games.
    if (!query.exec(QStringLiteral(
            "SELECT class, pupil, first_right::float8 / first_tries FROM ("
            " SELECT class, pupil, began, first_tries, first_right,"
            "  row_number() OVER (PARTITION BY class, pupil ORDER BY began DESC) AS n"
            " FROM strawmill.pupil_games WHERE first_tries > 0 AND isfinite(began) AND %1) g"
            " WHERE n <= 5 ORDER BY class, pupil, began")
                        .arg(QLatin1String(Shown))))
        return failed();
    // The query numbers games newest first and keeps n ≤ 5, then orders them by start, so
    // recentGames ends up oldest first.
    while (query.next()) {
        const auto found = at.constFind({query.value(0).toString(), query.value(1).toString()});
        if (found != at.cend())
            progress.pupils[*found].recentGames.append(query.value(2).toDouble());
    }
    if (query.lastError().isValid())
        return failed();

    // The sort is stable, so pupils with equally many mix-ups keep the first query's order by
    // pupil within a class.
    std::stable_sort(progress.pupils.begin(), progress.pupils.end(), [](const PupilProgress &a, const PupilProgress &b) {
        if (a.className != b.className)
            return a.className < b.className;
        return a.mixedUp.size() > b.mixedUp.size();
    });
    return progress;
}

QString wordMixUpText(const WordMixUp &word)
{
    // "pupil" or "pupils" follows `of`, so 5 of 6 gives "by 5 of 6 pupils".
    return QStringLiteral("%1: taken for %2 by %3 of %4 %5")
        .arg(word.name, word.takenFor)
        .arg(word.pupils)
        .arg(word.of)
        .arg(word.of == 1 ? QStringLiteral("pupil") : QStringLiteral("pupils"));
}

QString trendText(const QList<double> &shares)
{
    QStringList parts;
    for (double share : shares)
        parts.append(QStringLiteral("%1%").arg(qRound(share * 100)));
    return parts.join(QStringLiteral(" \u2192 "));
}

QString mixUpText(const QList<MixUp> &mixedUp)
{
    QStringList parts;
    // An empty chosen name shows the animal's name alone.
    for (const MixUp &m : mixedUp)
        parts.append(m.chosen.isEmpty() ? m.name : QStringLiteral("%1 (chose %2)").arg(m.name, m.chosen));
    return parts.join(QStringLiteral(", "));
}

QByteArray classProgressCsv(const QList<PupilProgress> &rows)
{
    // The UTF-8 byte-order mark comes first, before the header line.
    QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
    out += history::csvLine({QStringLiteral("class"), QStringLiteral("pupil"), QStringLiteral("animals still mixed up"),
                             QStringLiteral("how many"), QStringLiteral("last played"), QStringLiteral("answers")})
               .toUtf8();
    for (const PupilProgress &row : rows) {
        // The time is formatted in local time; a lastPlayed of 0 shows the start of the epoch.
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
    // replaceFile reports success with an empty string.
    const QString failure = names::replaceFile(fileName, classProgressCsv(rows));
    if (failure.isEmpty())
        return true;
    *error = failure;
    return false;
}

// m_alive is shared with read threads; the QPointer becomes null when the reader is destroyed, and
// a late result is then dropped.
ClassReader::ClassReader(QString connectOptions, QObject *parent)
    : QObject(parent)
    , m_options(std::move(connectOptions))
    , m_alive(std::make_shared<QPointer<ClassReader>>(this))
{
}

ClassReader::~ClassReader() = default;

void ClassReader::read(const std::optional<QString> &hide)
{
    // A read asked for while one is under way is ignored and emits no signal.
    if (m_busy)
        return;
    m_busy = true;
    // A thread of its own that nothing waits for: closing the window while
    // a read is under way never waits on the server. The rows go back
    // through the application object, to the reader if it is still there.
    std::thread([alive = m_alive, options = m_options, hide] {
        // A unique connection name per thread keeps overlapping reads from sharing one
        // QSqlDatabase entry.
        const QString name = QStringLiteral("strawmill-classview-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        ClassProgress rows;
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
                    // The server gives up first and says why; a link gone
                    // silent is cut off a little later.
                    CallWatch watch;
                    // For QPSQL the handle holds a PGconn pointer. Without it, -1 is armed:
                    // nothing can be shut down, but a passed deadline is still reported.
                    const QVariant handle = db.driver()->handle();
                    PGconn *connection = handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
                    // 40 s lies beyond the 30 s statement timeout set next, so the server's own
                    // error normally comes first.
                    watch.arm(connection ? PQsocket(connection) : -1, std::chrono::seconds(40));
                    QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = '30s'"));
                    if (hide) {
                        // The teacher's own list: the server's policy lets
                        // them write no one else's.
                        QSqlQuery change(db);
                        // An empty name clears the list; otherwise a single insert runs, with a
                        // duplicate ignored. The comma operator binds the value and then executes,
                        // but only after a successful prepare.
                        const bool done = hide->isEmpty()
                            ? change.exec(QStringLiteral("DELETE FROM strawmill.hidden_machines"))
                            : change.prepare(QStringLiteral("INSERT INTO strawmill.hidden_machines (machine) VALUES (?)"
                                                            " ON CONFLICT DO NOTHING"))
                                && (change.addBindValue(*hide), change.exec());
                        if (!done)
                            error = change.lastError().text();
                    }
                    // The progress is not read when changing the hidden list failed.
                    if (error.isEmpty()) {
                        if (auto read = readClassProgress(db, &error))
                            rows = std::move(*read);
                    }
                    // A cut call replaces any query error with the timeout message.
                    if (watch.disarm())
                        error = QStringLiteral("no answer from the server for 40 seconds");
                }
                // `db` goes out of scope before removeDatabase, which must find no live handle to
                // the connection.
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // With no application object left, the result is simply dropped.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [alive, rows = std::move(rows), error] {
                    // This runs on the application thread, the only place m_busy is reset.
                    if (ClassReader *reader = alive->data()) {
                        reader->m_busy = false;
                        Q_EMIT reader->finished(rows, error);
                    }
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

} // namespace classroom
