#pragma once

#include <thread>

// Fontconfig reads its configuration and font caches the first time a
// widget measures text, some ten milliseconds on the start's critical path.
// Started at launch, that work runs on the other core while Qt comes up.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for it: before the first widget that measures text, so the two
    // never read the configuration twice.
    void finish();

private:
    std::thread m_thread;
};
