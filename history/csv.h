#pragma once

#include "sets/set.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QSqlDatabase;

namespace history {

class History;

// One field as RFC 4180 writes it, quotes doubled: quoted when it holds a
// comma, a quote or a line break, and also a semicolon, tab, blank or bar,
// which a spreadsheet may be told to split cells on.
QString csvField(const QString &text);
// Fields joined by commas, ended by CR LF.
QString csvLine(const QStringList &fields);
// A text typed by someone (a name) as a spreadsheet must show it: one that
// starts like a formula (=, +, -, @, a tab or a carriage return) gets a
// leading ', so that Calc or Excel shows it and never runs it (as OWASP
// advises against CSV injection).
QString csvText(const QString &text);

// Every answer of the player with the picture set, a header first, UTF-8
// with a byte-order mark so spreadsheets take it as UTF-8; the last column
// names the set (setName, or the farm animals' name or the set's id when
// none is given). False with the reason on failure, also when not every
// row could be read (a damaged file).
bool exportAnswers(const QSqlDatabase &db, qint64 player, QIODevice &out, QString *error,
                   const QString &setId = QString::fromLatin1(sets::BuiltInId), const QString &setName = {});
bool exportAnswers(History &history, qint64 player, QIODevice &out, QString *error,
                   const QString &setId = QString::fromLatin1(sets::BuiltInId), const QString &setName = {});
// The same into a file, which only replaces an older one once complete: a
// failed export leaves no file and the older one as it was.
bool exportAnswers(History &history, qint64 player, const QString &fileName, QString *error,
                   const QString &setId = QString::fromLatin1(sets::BuiltInId), const QString &setName = {});
// The same through a read-only connection of its own to the history file,
// on the calling thread (a worker's), the player by name.
bool exportAnswers(const QString &historyPath, const QString &player, const QString &fileName, QString *error,
                   const QString &setId = QString::fromLatin1(sets::BuiltInId), const QString &setName = {});

// A name for a file suggested to the user, made from names typed by
// someone: the characters that FAT and exFAT memory sticks and Windows
// shares refuse (and a folder separator) become '-', and no dot or blank
// ends it.
QString fileNameFrom(const QString &text);

} // namespace history
