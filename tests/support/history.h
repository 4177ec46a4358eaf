#pragma once

#include "history/keeper.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

namespace testing {

// Points settings and data at a folder of its own, before anything reads them.
inline void isolateHome(const QTemporaryDir &home)
{
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
}

// A clock that moves only when the test says so.
struct ManualClock {
    qint64 now = 0;
    static constexpr qint64 Epoch = 1'780'000'000'000; // some day in 2026, in ms
    history::Keeper::Clock clock()
    {
        return {[this] { return Epoch + now; }, [this] { return now; }};
    }
};

// The first column of every row a query gives.
inline QVariantList column(const QSqlDatabase &db, const QString &sql)
{
    QVariantList values;
    QSqlQuery query(db);
    query.exec(sql);
    while (query.next())
        values.append(query.value(0));
    return values;
}

// A connection of the test's own to a history file, to see what the
// history's writer thread has written.
class Look {
public:
    explicit Look(const QString &path)
        : m_name(QStringLiteral("look-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Look()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Look(const Look &) = delete;
    Look &operator=(const Look &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QVariantList column(const QString &sql) const { return testing::column(db(), sql); }

private:
    QString m_name;
};

} // namespace testing
