/*
 * Maps raw 64-bit draws onto integer and real ranges; an empty integer range uses up no draw.
 */
#include "platform/Random.h"

namespace sotka {

int SeededRandom::RangeInt(int a, int b) {
    if (b <= a) return a;
    // Widened before subtracting, as b - a can overflow an int: -2000000000 to 2000000000 spans
    // 4000000000.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Rejection sampling keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t draw = engine_();
    while (draw >= limit) draw = engine_();
    return static_cast<int>(a + static_cast<std::int64_t>(draw % span));
}

float SeededRandom::RangeFloat(float a, float b) {
    // 2^24 + 1 steps include both ends exactly.
    constexpr std::uint64_t steps = (1u << 24);
    const double t = static_cast<double>(engine_() % (steps + 1)) / static_cast<double>(steps);
    return static_cast<float>(a + (static_cast<double>(b) - a) * t);
}

}  // namespace sotka
