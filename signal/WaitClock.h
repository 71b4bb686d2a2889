#pragma once
// The one place every blocking wait of the library goes through: fixed pauses
// of the board protocols, status polls, settling waits and time budgets.
// Tests replace the sleep and the clock so that nothing waits for real.

#include <chrono>
#include <functional>

class WaitClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using SleepFunction = std::function<void(Duration)>;
    using NowFunction = std::function<TimePoint()>;

    // Blocks the calling thread for the given time (through the installed sleep).
    static void Sleep(Duration d);
    static void SleepMs(long long ms) { Sleep(std::chrono::milliseconds(ms)); }
    // Monotonic time (through the installed clock).
    static TimePoint Now();

    // Test hooks: an empty function restores the real one.
    static void SetSleep(SleepFunction f);
    static void SetNow(NowFunction f);
    static void Reset();
};

// Installs a virtual clock for the lifetime of the object: sleeping advances
// the virtual time at once instead of waiting. Meant for tests.
class ScopedVirtualTime {
public:
    ScopedVirtualTime();
    ~ScopedVirtualTime();
    ScopedVirtualTime(const ScopedVirtualTime&) = delete;
    ScopedVirtualTime& operator=(const ScopedVirtualTime&) = delete;
    // Total virtual time slept since construction.
    WaitClock::Duration Slept() const;

private:
    struct State;
    State* state_;
};
