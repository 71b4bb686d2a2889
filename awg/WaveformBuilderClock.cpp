/*
 * Holds one mutex-guarded, process-wide clock function; Now copies it under the lock and calls the
 * copy outside, so that function may itself use this class.
 */
#include "awg/WaveformBuilderClock.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_clockMutex;
WaveformBuilderClock::NowFunction g_now;
}  // namespace

std::time_t WaveformBuilderClock::Now() {
    NowFunction f;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        f = g_now;
    }
    return f ? f() : std::time(nullptr);
}

void WaveformBuilderClock::SetNow(NowFunction f) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_now = std::move(f);
}
