#pragma once

#include <cmath>
#include <cstdint>

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4).
inline std::int64_t roundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}
