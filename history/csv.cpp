#include "history/csv.h"

#include "history/history.h"
#include "history/progress.h"
#include "history/reading.h"
#include "names/fileaccess.h"

#include <QDateTime>
#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace history {

QString csvField(const QString &text)
{
    // Besides RFC 4180's own, every separator a spreadsheet offers when it
    // opens a CSV file (semicolon, tab, space, the bar): a cell split there
    // would start with whatever follows, a formula among them.
    static const QString special = QStringLiteral(",\"\r\n;\t |");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted.append(csvField(field));
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString csvText(const QString &text)
{
    static const QString formula = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formula.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

namespace {

// The whole export in memory, then written as the Extra file is: a full
// disk must not leave a cut-off export that looks complete.
bool exportToFile(const QSqlDatabase &db, qint64 player, const QString &fileName, QString *error,
                  const QString &setId, const QString &setName)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!exportAnswers(db, player, buffer, error, setId, setName))
        return false;
    const QString failure = names::replaceFile(fileName, buffer.data());
    if (!failure.isEmpty()) {
        *error = failure;
        return false;
    }
    return true;
}

} // namespace

bool exportAnswers(History &history, qint64 player, QIODevice &out, QString *error, const QString &setId,
                   const QString &setName)
{
    if (!history.isOpen()) {
        *error = QStringLiteral("the progress history is not open");
        return false;
    }
    return exportAnswers(history.database(), player, out, error, setId, setName);
}

bool exportAnswers(const QSqlDatabase &db, qint64 player, QIODevice &out, QString *error, const QString &setId,
                   const QString &setName)
{
    // Said on every row, so that rows copied from several exports into one
    // sheet still tell their sets apart.
    QString set = setName;
    if (set.isEmpty())
        set = setId == QLatin1String(sets::BuiltInId) ? sets::builtIn().name : setId;
    set = csvText(set);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The picture column names the entry, which is the farm animals'
    // number and stays the same for a set's picture however the set grows.
    query.prepare(QStringLiteral(
        "SELECT p.name, a.answered, a.language, a.card_count, coalesce(a.entry_id, a.picture), a.right_name,"
        " a.chosen_name, a.way, a.correct, a.attempt, a.ms_shown, a.game_id FROM answers a"
        " JOIN players p ON p.id = a.player_id"
        " WHERE a.player_id = :player AND coalesce(a.set_id, '') = :set ORDER BY a.answered, a.id"));
    query.bindValue(QStringLiteral(":player"), player);
    query.bindValue(QStringLiteral(":set"), setKey(setId));
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    QByteArray chunk = QByteArrayLiteral("\xEF\xBB\xBF");
    chunk += csvLine({QStringLiteral("player"), QStringLiteral("time"), QStringLiteral("language"),
                      QStringLiteral("cards"), QStringLiteral("picture"), QStringLiteral("right name"),
                      QStringLiteral("name chosen"), QStringLiteral("how"), QStringLiteral("right"),
                      QStringLiteral("try"), QStringLiteral("ms since shown"), QStringLiteral("game"),
                      QStringLiteral("set")})
                 .toUtf8();
    while (query.next()) {
        // Local time in the form spreadsheets read as a date and time.
        const QString time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        chunk += csvLine({csvText(query.value(0).toString()), time, csvText(query.value(2).toString()),
                          query.value(3).toString(), csvText(query.value(4).toString()), csvText(query.value(5).toString()),
                          csvText(query.value(6).toString()), csvText(query.value(7).toString()),
                          query.value(8).toInt() ? QStringLiteral("yes") : QStringLiteral("no"),
                          query.value(9).toString(), query.value(10).toString(), query.value(11).toString(), set})
                     .toUtf8();
        if (chunk.size() > (1 << 16)) {
            if (out.write(chunk) != chunk.size()) {
                *error = out.errorString();
                return false;
            }
            chunk.clear();
        }
    }
    // A damaged page ends the reading early: an export that looks complete
    // and is not would mislead whoever reads it.
    if (query.lastError().isValid()) {
        *error = QStringLiteral("not every answer could be read from the progress history (%1)")
                     .arg(query.lastError().text());
        return false;
    }
    if (out.write(chunk) != chunk.size()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool exportAnswers(History &history, qint64 player, const QString &fileName, QString *error, const QString &setId,
                   const QString &setName)
{
    if (!history.isOpen()) {
        *error = QStringLiteral("the progress history is not open");
        return false;
    }
    return exportToFile(history.database(), player, fileName, error, setId, setName);
}

bool exportAnswers(const QString &historyPath, const QString &player, const QString &fileName, QString *error,
                   const QString &setId, const QString &setName)
{
    Reading reading(historyPath);
    if (!reading.open(error))
        return false;
    QString problem;
    const std::optional<qint64> id = reading.playerId(player, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    // A player added a moment ago has no answers yet: the header alone.
    return exportToFile(reading.database(), id.value_or(-1), fileName, error, setId, setName);
}

QString fileNameFrom(const QString &text)
{
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    QString name;
    name.reserve(text.size());
    for (const QChar c : text)
        name += refused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f ? QLatin1Char('-') : c;
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

} // namespace history
