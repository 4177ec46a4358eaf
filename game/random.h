#pragma once

#include <cstdint>
#include <random>

namespace game {

// The program's one source of random numbers: uniform draws in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seed(std::uint64_t seed) = 0;
    virtual double next() = 0;
};

// A 64-bit engine turned into doubles by hand, so that one seed gives the
// same sequence whatever the compiler's distributions do.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed = 0) : m_engine(seed) {}
    void seed(std::uint64_t seed) override { m_engine.seed(seed); }
    double next() override;

private:
    std::mt19937_64 m_engine;
};

// The seed the game starts from: the time of day, to the millisecond.
std::uint64_t timeOfDaySeed();

} // namespace game
