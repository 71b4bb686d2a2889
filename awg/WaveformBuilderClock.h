#pragma once
// The wall clock the waveform builder seeds its random impairments from
// (noise, random jitter, random multitone phases). Tests install a fixed time
// so that no result depends on the wall clock.

#include <ctime>
#include <functional>

class WaveformBuilderClock {
public:
    using NowFunction = std::function<std::time_t()>;

    // The current calendar time (through the installed clock).
    static std::time_t Now();
    // The seed of the C library generator taken from Now().
    static unsigned Seed() { return static_cast<unsigned>(Now()); }
    // Test hook: an empty function restores the real clock.
    static void SetNow(NowFunction f);
};

// Installs a fixed calendar time for the lifetime of the object. Meant for tests.
class ScopedWaveformBuilderTime {
public:
    explicit ScopedWaveformBuilderTime(std::time_t t) { WaveformBuilderClock::SetNow([t] { return t; }); }
    ~ScopedWaveformBuilderTime() { WaveformBuilderClock::SetNow(nullptr); }
    ScopedWaveformBuilderTime(const ScopedWaveformBuilderTime&) = delete;
    ScopedWaveformBuilderTime& operator=(const ScopedWaveformBuilderTime&) = delete;
    // Moves the fixed time on.
    void Set(std::time_t t) { WaveformBuilderClock::SetNow([t] { return t; }); }
};
