#pragma once
// Register lists of the clock-chip calculators as (address, value) pairs: built
// from the two parallel lists, reduced to the last value each address
// receives, and checked for the frame every Si5346 list has.

#include <map>
#include <utility>
#include <vector>

namespace testsupport {

using RegisterPair = std::pair<unsigned short, unsigned short>;
using RegisterPairs = std::vector<RegisterPair>;

// Pair k is (addresses[k], values[k]); a length mismatch fails the test.
RegisterPairs ZipRegisters(const std::vector<unsigned short>& addresses, const std::vector<unsigned short>& values);

// Last value written to each address.
std::map<unsigned short, unsigned short> FinalState(const RegisterPairs& pairs);

// Opens with 0x0B24 = 0xD8, 0x0B25 = 0x00, closes with 0x001C = 0x01,
// 0x0B24 = 0xDB, 0x0B25 = 0x02, and every value is one byte.
void ExpectSi5346Framed(const RegisterPairs& pairs);

}  // namespace testsupport
