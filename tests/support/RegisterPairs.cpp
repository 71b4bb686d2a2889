/*
 * Pairs up register addresses and values, reduces a list to its final contents and checks its
 * opening and closing entries, reporting mismatches through GoogleTest.
 */
#include "support/RegisterPairs.h"

#include <gtest/gtest.h>

#include <ios>

namespace testsupport {

RegisterPairs ZipRegisters(const std::vector<unsigned short>& addresses, const std::vector<unsigned short>& values) {
    // ASSERT needs a void function, so this records the failure and goes on; the loop then stops
    // at the shorter list.
    EXPECT_EQ(addresses.size(), values.size());
    RegisterPairs out;
    for (std::size_t i = 0; i < addresses.size() && i < values.size(); ++i) out.emplace_back(addresses[i], values[i]);
    return out;
}

std::map<unsigned short, unsigned short> FinalState(const RegisterPairs& pairs) {
    std::map<unsigned short, unsigned short> state;
    // Assignment lets a later write replace an earlier one, where insert would keep the first.
    for (const RegisterPair& e : pairs) state[e.first] = e.second;
    return state;
}

void ExpectSi5346Framed(const RegisterPairs& p) {
    // Stops here on a short list, since p[n - 3] would otherwise index out of range. It returns
    // from this helper only; the calling test continues.
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[0], RegisterPair(0x0B24, 0xD8));
    EXPECT_EQ(p[1], RegisterPair(0x0B25, 0x00));
    const std::size_t n = p.size();
    EXPECT_EQ(p[n - 3], RegisterPair(0x001C, 0x01));
    EXPECT_EQ(p[n - 2], RegisterPair(0x0B24, 0xDB));
    EXPECT_EQ(p[n - 1], RegisterPair(0x0B25, 0x02));
    for (const RegisterPair& e : p) EXPECT_LE(e.second, 0xFF) << std::hex << e.first;
}

}  // namespace testsupport
