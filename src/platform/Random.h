#pragma once
// The uniform random source. Integers come from [a, b) with the upper bound
// excluded, reals from [a, b] with both ends included. One engine-wide source
// so that a seed makes a whole run repeatable.

#include <cstdint>
#include <random>

namespace sotka {

class IRandom {
public:
    virtual ~IRandom() = default;
    // Uniform integer in [a, b). Returns a when b <= a, as an empty range has
    // no other sensible answer.
    virtual int RangeInt(int a, int b) = 0;
    // Uniform real in [a, b].
    virtual float RangeFloat(float a, float b) = 0;
    virtual void Seed(std::uint64_t seed) = 0;
};

// A Mersenne twister with our own range mapping, so the sequence for a seed
// is the same with every standard library.
class SeededRandom final : public IRandom {
public:
    explicit SeededRandom(std::uint64_t seed = 5489u) : engine_(seed) {}
    int RangeInt(int a, int b) override;
    float RangeFloat(float a, float b) override;
    void Seed(std::uint64_t seed) override { engine_.seed(seed); }

private:
    std::mt19937_64 engine_;
};

}  // namespace sotka
