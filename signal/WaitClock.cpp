#include "signal/WaitClock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {
std::mutex g_hooksMutex;
WaitClock::SleepFunction g_sleep;
WaitClock::NowFunction g_now;
}  // namespace

void WaitClock::Sleep(Duration d) {
    SleepFunction f;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        f = g_sleep;
    }
    if (f) {
        f(d);
    } else if (d > Duration::zero()) {
        std::this_thread::sleep_for(d);
    }
}

WaitClock::TimePoint WaitClock::Now() {
    NowFunction f;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        f = g_now;
    }
    return f ? f() : std::chrono::steady_clock::now();
}

void WaitClock::SetSleep(SleepFunction f) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_sleep = std::move(f);
}

void WaitClock::SetNow(NowFunction f) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_now = std::move(f);
}

void WaitClock::Reset() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_sleep = nullptr;
    g_now = nullptr;
}

struct ScopedVirtualTime::State {
    std::atomic<long long> elapsed{0};  // in steady_clock ticks
    WaitClock::TimePoint start = std::chrono::steady_clock::now();
};

ScopedVirtualTime::ScopedVirtualTime() : state_(new State) {
    State* s = state_;
    WaitClock::SetSleep([s](WaitClock::Duration d) {
        if (d > WaitClock::Duration::zero()) s->elapsed += d.count();
    });
    WaitClock::SetNow([s]() { return s->start + WaitClock::Duration(s->elapsed.load()); });
}

ScopedVirtualTime::~ScopedVirtualTime() {
    WaitClock::Reset();
    delete state_;
}

WaitClock::Duration ScopedVirtualTime::Slept() const { return WaitClock::Duration(state_->elapsed.load()); }
