#include "common/randomsource.h"

#include <QDateTime>
#include <QTime>

void RandomSource::seed(std::uint32_t value) {
    m_engine.seed(value);
}

void RandomSource::reseedFromTimeOfDay() {
    seed(static_cast<std::uint32_t>(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay()));
}

int RandomSource::uniform(int n) {
    if (n <= 0)
        return 0;
    // Rejection sampling keeps every value equally likely and the sequence
    // the same on every standard library.
    const std::uint32_t range = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % range);
    std::uint32_t r;
    do {
        r = static_cast<std::uint32_t>(m_engine());
    } while (r >= limit);
    return static_cast<int>(r % range);
}

RandomSource& RandomSource::instance() {
    static RandomSource source;
    return source;
}
