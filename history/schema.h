#pragma once

class QSqlDatabase;
class QSqlError;

namespace history {

inline constexpr int SchemaVersion = 5;

// Brings the file from the version PRAGMA user_version names up to
// SchemaVersion, one step at a time, each step in its own write transaction
// (BEGIN IMMEDIATE, so two windows never run the same step). A file from a
// newer version is left alone.
enum class Migration { Done, Failed, Newer };
Migration migrate(QSqlDatabase &db, QSqlError *error);

} // namespace history
