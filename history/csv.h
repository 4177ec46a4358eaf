#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace history {

class History;

// One field as RFC 4180 writes it: quoted when it holds a comma, a quote or
// a line break, quotes doubled.
QString csvField(const QString &text);
// Fields joined by commas, ended by CR LF.
QString csvLine(const QStringList &fields);

// Every answer of the player, a header first, UTF-8 with a byte-order mark
// so spreadsheets take it as UTF-8. False with the reason on failure.
bool exportAnswers(History &history, qint64 player, QIODevice &out, QString *error);
// The same into a file, which only replaces an older one once complete.
bool exportAnswers(History &history, qint64 player, const QString &fileName, QString *error);

} // namespace history
