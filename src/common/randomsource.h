#pragma once

#include <cstdint>
#include <random>

// The program's one random source: uniform integers, re-seedable from the
// time of day so every session differs while tests can fix the sequence.
class RandomSource {
public:
    void seed(std::uint32_t value);
    // Milliseconds since midnight, UTC.
    void reseedFromTimeOfDay();
    // Uniform in [0, n); 0 when n <= 0.
    int uniform(int n);

    static RandomSource& instance();

private:
    std::mt19937 m_engine{0};
};
