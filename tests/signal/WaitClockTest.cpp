/*
 * Checks that WaitClock sleeps merely advance its time while a ScopedVirtualTime exists, and that
 * the real clock is back afterwards.
 */
#include "signal/WaitClock.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(WaitClock, VirtualTimeAdvancesWithoutWaiting) {
    auto realStart = steady_clock::now();
    {
        ScopedVirtualTime vt;
        auto t0 = WaitClock::Now();
        WaitClock::SleepMs(30000);
        WaitClock::Sleep(milliseconds(100));
        EXPECT_EQ(WaitClock::Now() - t0, milliseconds(30100));
        EXPECT_EQ(vt.Slept(), milliseconds(30100));
    }
    EXPECT_LT(steady_clock::now() - realStart, seconds(5));
}

TEST(WaitClock, ResetRestoresRealClock) {
    {
        ScopedVirtualTime vt;
        WaitClock::SleepMs(1000000);
    }
    // A virtual clock left installed would read 1000 s ahead of the real one.
    auto a = WaitClock::Now();
    auto b = steady_clock::now();
    // Holds because a was read first and both values now come from the same steady clock.
    EXPECT_LE(a, b);
    EXPECT_LT(b - a, seconds(5));
}
