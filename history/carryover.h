#pragma once

#include <QString>

#include <optional>

class QSqlDatabase;

namespace history {

struct CarriedOver {
    qint64 players = 0;
    qint64 games = 0;
    qint64 answers = 0;
};

// Copies what can still be read of a damaged history into `into`, a new
// history at the current schema with no rows yet: players, games and
// answers with their own ids, UUIDs and the time the class server took
// them, so that no row goes to the server twice and none is forgotten; the
// totals follow from the answers as they go in. Each table is read along
// its own b-tree, never through an index, and a stretch that cannot be read
// is stepped over; a row whose UUID the damage hit stays behind too. All
// in one transaction: nothing when it cannot be written (the reason in
// *error). A file SQLite cannot read at all gives nothing and no error.
std::optional<CarriedOver> carryOver(const QString &damaged, QSqlDatabase &into, QString *error);

} // namespace history
