#pragma once

#include <QString>

#include <cstdint>

namespace game {

struct Game;

// " 75", "-3", " .62", " 66.67": a blank for zero or more, a full stop
// whatever the locale, no leading zero and no trailing zeros.
QString formatNumber(std::int64_t value);
QString formatHundredths(std::int64_t hundredths);

// (shots - mistakes) * 100 / shots in hundredths, rounded half to even.
// shots must be above 0.
std::int64_t scoreHundredths(std::int64_t shots, std::int64_t mistakes);

void ShowReport(Game &game);

} // namespace game
