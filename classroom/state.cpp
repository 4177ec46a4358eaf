/*
 * Turns a ClassState into the single line the Player menu shows. The wording is chosen by the
 * state's kind and, for waiting rows, by which of the two counts is above zero. The time of the
 * last reach is shown as local hours and minutes, with the day and month added when it falls on
 * another local day than `now`.
 */
#include "classroom/state.h"

namespace classroom {

namespace {

// Only exactly 1 takes the singular word, so 0 and 2 both take the plural: count(37, "answer",
// "answers") gives "37 answers".
QString count(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Local dates are compared, not UTC ones, so a reach at 23:30 yesterday shows its date even if
// fewer than 24 hours have passed; a time from today gives only "HH:mm".
QString when(const QDateTime &since, const QDateTime &now)
{
    const QDateTime local = since.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toLocalTime().date())
        return time;
    return local.toString(QStringLiteral("d MMM")) + QLatin1Char(' ') + time;
}

} // namespace

QString stateLine(const ClassState &state, const QDateTime &now)
{
    const QString prefix = QStringLiteral("Class: ");
    switch (state.kind) {
    case ClassState::Kind::NotSetUp:
        return prefix + QStringLiteral("not set up (%1)").arg(state.detail);
    case ClassState::Kind::NoHistory:
        return prefix + QStringLiteral("no progress history to send");
    case ClassState::Kind::Starting:
        // A Starting state that already carries counts takes the waiting wording below instead of
        // "starting".
        if (state.answers == 0 && state.games == 0)
            return prefix + QStringLiteral("starting");
        [[fallthrough]]; // counted before the first try is over
    case ClassState::Kind::UpToDate:
    case ClassState::Kind::Waiting:
        // Answers take precedence over games: 3 answers and 5 games read as "3 answers waiting".
        // An UpToDate state with any count above zero also reads as waiting.
        if (state.answers > 0)
            return prefix + count(state.answers, "answer", "answers") + QStringLiteral(" waiting");
        if (state.games > 0)
            return prefix + count(state.games, "game", "games") + QStringLiteral(" waiting");
        return prefix + QStringLiteral("up to date");
    case ClassState::Kind::Unreached:
        // An invalid `since` means no reach at all since the start, so there is no time to show.
        if (!state.since.isValid())
            return prefix + QStringLiteral("server never reached");
        return prefix + QStringLiteral("server not reached since ") + when(state.since, now);
    case ClassState::Kind::LoginRefused:
        return prefix + QStringLiteral("login refused (check the service's user and its password or certificate)");
    case ClassState::Kind::Refused:
        if (state.reason.isEmpty())
            return prefix + QStringLiteral("server refused the answers");
        return prefix + QStringLiteral("server refused the answers: ") + state.reason;
    }
    // Reached only for a kind value outside the enumerators; the prefix alone is then shown.
    return prefix;
}

} // namespace classroom
