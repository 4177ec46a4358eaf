/*
 * Checks a proposed player name and returns the message to show, or an empty string when the name
 * can be used.
 */
#include "history/playername.h"

namespace history {

QString playerNameProblem(const QString &name, const QStringList &others)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A name needs at least one letter.");
    // Characters as a person counts them, not UTF-16 units.
    if (trimmed.toUcs4().size() > PlayerNameMaxLength)
        return QStringLiteral("A name can have at most %1 characters.").arg(PlayerNameMaxLength);
    // Both sides are trimmed and case-folded before comparing, so " Anna " clashes with "ANNA";
    // the message quotes the other name as it was passed in.
    const QString key = trimmed.toCaseFolded();
    for (const QString &other : others) {
        if (other.trimmed().toCaseFolded() == key)
            return QStringLiteral("There is already a player called \"%1\".").arg(other);
    }
    return QString();
}

} // namespace history
