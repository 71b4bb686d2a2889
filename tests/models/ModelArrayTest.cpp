/*
 * Checks the size and storage rules of ModelArray: new elements read zero, shrinking keeps the
 * capacity, matrices are stored by columns, and copies own their data. The first test reuses one
 * array through shrinking and growing, so each step depends on the state left by the one before.
 */
#include "models/common/ModelArray.h"

#include <complex>
#include <cstdint>
#include <limits>
#include <new>

#include <gtest/gtest.h>

using ModelCommon::ModelArray;

TEST(ModelArray, GrowthReadsZeroEvenAfterShrinking)
{
    ModelArray<double> a;
    EXPECT_EQ(a.numel(), 0);
    a.setSize(3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a[k], 0.0);
        a[k] = k + 1.5;
    }
    // Shrinking drops 2.5 and 3.5 from view; the later growth to 5 must not bring them back.
    a.setSize(1);
    const int capacity = a.capacity();
    a.setSize(5);
    EXPECT_EQ(a[0], 1.5) << "growth keeps the linear contents";
    for (int k = 1; k < 5; ++k) {
        EXPECT_EQ(a[k], 0.0) << "element " << k << " reads zero until written";
    }
    a.setSize(0);
    EXPECT_GE(a.capacity(), capacity) << "storage never shrinks";
    a.push_back(7.0);
    EXPECT_EQ(a.numel(), 1);
    EXPECT_EQ(a[0], 7.0);

    ModelArray<bool> flags(4);
    ModelArray<std::int32_t> ints(4);
    ModelArray<std::complex<double>> complexValues(4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(flags[k]);
        EXPECT_EQ(ints[k], 0);
        EXPECT_EQ(complexValues[k], std::complex<double>(0.0, 0.0));
    }
}

TEST(ModelArray, MatricesAreColumnMajorAndSizesSaturate)
{
    ModelArray<double, 2> m(2, 3);
    EXPECT_EQ(m.size(0), 2);
    EXPECT_EQ(m.size(1), 3);
    EXPECT_EQ(m.numel(), 6);
    m(1, 2) = 4.0;
    // Row 1, column 2 of a 2-row matrix is linear element 1 + 2 * 2 = 5, the last one.
    EXPECT_EQ(m[1 + 2 * 2], 4.0);
    ModelArray<double, 2> copy(m);
    m(1, 2) = 0.0;
    EXPECT_EQ(copy(1, 2), 4.0) << "copies are deep";

    // More elements than the int32 range holds cannot be had.
    EXPECT_THROW(m.setSize(70000, 70000), std::bad_alloc);
    // The refused request, 70000 * 70000 = 4.9e9 elements against a limit of 2147483647, leaves
    // the old sizes in place.
    EXPECT_EQ(m.size(0), 2);
    EXPECT_EQ(m.numel(), 6);

    ModelArray<double, 2> negative(-3, 4);
    EXPECT_EQ(negative.numel(), 0);
    EXPECT_EQ(negative.size(0), 0);
}
