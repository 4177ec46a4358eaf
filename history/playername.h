#pragma once

#include <QString>
#include <QStringList>

namespace history {

inline constexpr int PlayerNameMaxLength = 40;

// Why a name cannot be a new player's, or the empty text when it can: 1 to
// 40 characters once trimmed, and no other player's name in any letter case.
QString playerNameProblem(const QString &name, const QStringList &others);

} // namespace history
