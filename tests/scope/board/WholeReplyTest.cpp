// Gathering a reply (a whole one of the 256-byte command protocol, or at
// least a given count) from a link that delivers it in chunks, within one
// time budget (virtual time).
#include "scope/board/WholeReply.h"
#include "signal/WaitClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

using namespace std::chrono;

namespace {

// What one read of the scripted link does: deliver `bytes` bytes (a counting
// pattern) after `delay` of virtual time, or fail with `code`.
struct Step {
    size_t bytes;
    milliseconds delay;
    int code;
};

struct ScriptedLink {
    explicit ScriptedLink(std::vector<Step> script) : steps(std::move(script)) {}

    std::vector<Step> steps;
    size_t next = 0;
    size_t sent = 0;
    std::vector<WaitClock::Duration> waits;

    QXDSO::ReplyRead Reader() {
        return [this](uint8_t* buffer, size_t size, WaitClock::Duration wait, size_t& got) {
            waits.push_back(wait);
            if (next == steps.size()) return 2;  // nothing more comes: the link's time-out
            const Step s = steps[next++];
            WaitClock::Sleep(s.delay);
            if (s.code != 0) return s.code;
            got = s.bytes < size ? s.bytes : size;
            for (size_t i = 0; i < got; ++i) buffer[i] = static_cast<uint8_t>(sent + i);
            sent += got;
            return 0;
        };
    }
};

}  // namespace

TEST(WholeReply, GathersChunksWithinOneBudget) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int expected;
        size_t received;
        size_t needed = 1024;  // the whole reply unless a case asks for less
    } cases[] = {
        {"whole at once", {{1024, milliseconds(0), 0}}, 0, 1024},
        {"two segments", {{300, milliseconds(1), 0}, {724, milliseconds(15), 0}}, 0, 1024},
        {"many small chunks", std::vector<Step>(8, Step{128, milliseconds(100), 0}), 0, 1024},
        {"more offered than asked", {{1000, milliseconds(0), 0}, {4096, milliseconds(0), 0}}, 0, 1024},
        {"rest never comes", {{300, milliseconds(0), 0}}, 2, 300},
        {"link fails midway", {{300, milliseconds(0), 0}, {0, milliseconds(0), 3}}, 3, 300},
        {"link delivers nothing", {{300, milliseconds(0), 0}, {0, milliseconds(0), 0}}, 1, 300},
        // The rest arrives, but only after the 5 s budget has run out.
        {"rest too late", {{300, milliseconds(10), 0}, {700, milliseconds(4995), 0}, {24, milliseconds(0), 0}}, 2,
         1000},
        // A reply of the other protocols: at least the needed bytes, and what came with them.
        {"at least three", {{2, milliseconds(1), 0}, {500, milliseconds(1), 0}}, 0, 502, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualTime time;
        ScriptedLink link(c.steps);
        std::vector<uint8_t> reply(1024, 0xEE);
        size_t received = 0;
        EXPECT_EQ(QXDSO::GatherReply(link.Reader(), reply.data(), reply.size(), c.needed, seconds(5), &received),
                  c.expected);
        EXPECT_EQ(received, c.received);
        for (size_t i = 0; i < received; ++i) ASSERT_EQ(reply[i], static_cast<uint8_t>(i)) << i;
        // The first read may wait the whole budget, each later one only what is left of it.
        ASSERT_FALSE(link.waits.empty());
        EXPECT_EQ(link.waits[0], seconds(5));
        WaitClock::Duration spent{0};
        for (size_t i = 1; i < link.waits.size(); ++i) {
            spent += c.steps[i - 1].delay;
            EXPECT_EQ(link.waits[i], seconds(5) - spent) << "read " << i;
        }
    }
}

TEST(WholeReply, NegativeTimeOutWaitsWithoutLimit) {
    ScopedVirtualTime time;
    ScriptedLink link({{300, seconds(60), 0}, {724, seconds(60), 0}});
    std::vector<uint8_t> reply(1024);
    EXPECT_EQ(QXDSO::ReceiveWholeReply(link.Reader(), reply.data(), reply.size(), seconds(-1)), 0);
    ASSERT_EQ(link.waits.size(), 2u);
    EXPECT_LT(link.waits[1], WaitClock::Duration::zero());
}
