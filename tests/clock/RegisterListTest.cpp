#include "clock/RegisterList.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisterList, FieldsGoLeastSignificantByteFirst) {
    std::vector<unsigned short> addresses{0x0B24}, values{0xD8};
    QXDSO::AppendRegisterField(addresses, values, 0x0250, 0x12345, 3);
    QXDSO::AppendRegister(addresses, values, 0x0250, 0x07);  // a repeated address stays
    const std::vector<unsigned short> wantAddresses{0x0B24, 0x0250, 0x0251, 0x0252, 0x0250};
    const std::vector<unsigned short> wantValues{0xD8, 0x45, 0x23, 0x01, 0x07};
    EXPECT_EQ(addresses, wantAddresses);
    EXPECT_EQ(values, wantValues);
}

}  // namespace
