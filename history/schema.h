#pragma once

class QSqlDatabase;
class QString;

namespace history {

inline constexpr int SchemaVersion = 4;

// Brings the file from the version PRAGMA user_version names up to
// SchemaVersion, one step at a time, each step in its own transaction.
// A file from a newer version is left alone.
enum class Migration { Done, Failed, Newer };
Migration migrate(QSqlDatabase &db, QString *error);

} // namespace history
