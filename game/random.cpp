/*
 * Turns the engine's top 53 bits into a double in [0, 1), and seeds from the time of day.
 */
#include "game/random.h"

#include <QTime>

namespace game {

double SeededRandom::next()
{
    return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
}

std::uint64_t timeOfDaySeed()
{
    return static_cast<std::uint64_t>(QTime::currentTime().msecsSinceStartOfDay());
}

} // namespace game
