#pragma once

namespace history {
class History;
}

namespace bench {

// A long history for one child: games of answersPerGame answers each, over
// the last two years, in one transaction so that it is made in seconds.
// Returns the player's id, or -1.
long long writeLongHistory(history::History &history, const char *name, int games, int answersPerGame);

} // namespace bench
