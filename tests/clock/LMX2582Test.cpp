/*
 * Tests the model of the LMX2582 frequency synthesizer, from single fields up to complete plans.
 * InitializeVariables loads the defaults; a test then changes a field and calls the matching
 * update method, which carries the change through the reference chain, VCO, dividers and outputs.
 * Validate corrects combinations that break the operating rules, and Update_Registers packs the
 * fields into the parallel lists AddressList and ValueList. CalculateOutput does the whole job for
 * a reference and a wanted output in MHz and writes the frequency really achieved back through its
 * pointer.
 */
#include "clock/LMX2582.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using QXDSO::LMX2582;

// CheckPlans depends on this: it casts to Bandwith and passes the result to the calculators of
// both namespaces.
static_assert(std::is_same<Quorvex::Bandwidth, Bandwith>::value, "one bandwidth enumeration under two names");

// The model right after InitializeVariables, as every calculation starts.
LMX2582 Initialized() {
    LMX2582 lmx;
    lmx.InitializeVariables();
    return lmx;
}

// ------------------------------------------------------------ register image

TEST(LMX2582Registers, DefaultFieldsGiveTheChipImage) {
    // The 43 registers in ascending order of address. The order is part of the expectation, and
    // addresses such as 3, 5 and 6 are left out of the image.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {0, 0x221C},  {1, 0x0808},  {2, 0x0500},  {4, 0x1943},  {7, 0x28B2},  {8, 0x1084},  {9, 0x0302},
        {10, 0x10D8}, {11, 0x0018}, {12, 0x7001}, {13, 0x4000}, {14, 0x018C}, {19, 0x0965}, {20, 0x012C},
        {22, 0x2300}, {23, 0x8842}, {24, 0x0509}, {25, 0x0000}, {28, 0x2924}, {29, 0x0084}, {30, 0x0034},
        {31, 0x0401}, {32, 0x210A}, {33, 0x2A0A}, {34, 0xC3EA}, {35, 0x021F}, {36, 0x0411}, {37, 0x4000},
        {38, 0x0036}, {39, 0x8204}, {40, 0x0000}, {41, 0x0001}, {42, 0x0000}, {43, 0x0000}, {44, 0x0000},
        {45, 0x0000}, {46, 0x0F23}, {47, 0x00CF}, {48, 0x03FC}, {59, 0x0000}, {61, 0x0001}, {62, 0x0000},
        {64, 0x0077},
    };
    LMX2582 lmx = Initialized();
    lmx.Update_Registers();
    lmx.Update_Registers();  // a rebuild replaces, it does not append
    // The sizes are asserted first because the loop below indexes both lists by the expected
    // length.
    ASSERT_EQ(lmx.AddressList.size(), expected.size());
    ASSERT_EQ(lmx.ValueList.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lmx.AddressList[i], expected[i].first) << "entry " << i;
        EXPECT_EQ(lmx.ValueList[i], expected[i].second) << "R" << expected[i].first;
    }
}

// Looks the address up in AddressList and takes the value at the same position. A missing address
// marks the test as failed and gives 0, so the remaining checks still run.
std::uint16_t ValueOf(const LMX2582& lmx, std::uint16_t address) {
    for (std::size_t i = 0; i < lmx.AddressList.size(); ++i) {
        if (lmx.AddressList[i] == address) return lmx.ValueList[i];
    }
    ADD_FAILURE() << "R" << address << " missing";
    return 0;
}

TEST(LMX2582Registers, WideFieldsAreSplitAndMasked) {
    LMX2582 lmx = Initialized();
    // 32-bit fields take two registers with the high half at the lower address: 70000 is 0x11170,
    // so R44 gets 0x0001 and R45 gets 0x1170.
    lmx.PLL_NUM = 70000;
    lmx.PLL_DEN = 0x12345678;
    lmx.MASH_SEED = 0x1FFFFFFFF;  // bit 32 is beyond the field
    lmx.PLL_N = 0x1FFF;           // 13 bits into a 12-bit field
    lmx.CP_IUP = 31;
    lmx.CP_ICOARSE = 3;
    lmx.MULT = -1;  // unmasked model value: only its low 5 bits reach R10
    lmx.Update_Registers();
    EXPECT_EQ(ValueOf(lmx, 44), 0x0001);
    EXPECT_EQ(ValueOf(lmx, 45), 0x1170);
    EXPECT_EQ(ValueOf(lmx, 40), 0x1234);
    EXPECT_EQ(ValueOf(lmx, 41), 0x5678);
    EXPECT_EQ(ValueOf(lmx, 42), 0xFFFF);
    EXPECT_EQ(ValueOf(lmx, 43), 0xFFFF);
    // N is cut to 12 bits, 0xFFF, and sits one bit up in the register, hence 0x1FFE.
    EXPECT_EQ(ValueOf(lmx, 38), 0x1FFE);
    // The five-bit current appears twice, followed by the two coarse bits: 31 << 7, 31 << 2 and 3
    // add up to 0xFFF.
    EXPECT_EQ(ValueOf(lmx, 14), 0x0FFF);
    // -1 has all its bits set. The mask leaves 0x1F for bits 7 to 11, and the neighbouring fields,
    // 0x1058, stay as they were.
    EXPECT_EQ(ValueOf(lmx, 10), 0x1058 | (0x1F << 7));
}

TEST(LMX2582Registers, KeptWordsDifferBetweenScopeAndGenerator) {
    LMX2582 scope;
    Quorvex::LMX2582 generator;
    // The two sides get their own variables, since CalculateOutput writes the achieved frequency
    // back through the pointer.
    double foscS = 100.0, foutS = 1250.0, foscG = 100.0, foutG = 1250.0;
    scope.CalculateOutput(&foscS, &foutS, BW_0);
    generator.CalculateOutput(&foscG, &foutG, Quorvex::Bandwidth(0));
    ASSERT_EQ(scope.AddressList, generator.AddressList);
    ASSERT_EQ(scope.ValueList, generator.ValueList);
    static_assert(sizeof(scope.RegisterWords[0]) == 8, "scope keeps 64-bit words");
    static_assert(sizeof(generator.RegisterWords[0]) == 2, "generator keeps 16-bit words");
    for (std::size_t i = 0; i < scope.AddressList.size(); ++i) {
        // The scope's word has the address above the 16 value bits, so R1 with 0x0808 becomes
        // 0x10808. The generator's word is the bare value.
        EXPECT_EQ(scope.RegisterWords[i],
                  (std::uint64_t{scope.AddressList[i]} << 16) | std::uint64_t{scope.ValueList[i]});
        EXPECT_EQ(generator.RegisterWords[i], generator.ValueList[i]);
    }
}

TEST(LMX2582Registers, WantedOutputRoundingPerSide) {
    // Halves: away from zero on the scope side, upward on the generator side.
    EXPECT_DOUBLE_EQ(QXDSO::LMX2582ScopeSide::RoundWantedOutput(-2.5e-15), -3e-15);
    // The rounding goes to 15 decimals, and -2.5 steps lie exactly between two results: -3 on the
    // scope side, -2 here. The sides differ for negative halves only.
    EXPECT_DOUBLE_EQ(QXDSO::LMX2582GeneratorSide::RoundWantedOutput(-2.5e-15), -2e-15);
    EXPECT_EQ(QXDSO::LMX2582GeneratorSide::RoundWantedOutput(1250.0), 1250.0);
}

// --------------------------------------------------------------- field model

TEST(LMX2582Model, FractionApproximation) {
    // The largest denominator a 32-bit register pair can hold, 2^32 - 1. Its reciprocal is the
    // smallest step that still gives a fraction; 1 / 2^32 already falls to 0/1, as do negative and
    // non-finite values.
    const double kLimit = 4294967295.0;
    const struct {
        double x;
        std::int64_t num, den;
    } cases[] = {
        {0.5, 1, 2},
        {0.75, 3, 4},
        {0.4, 2, 5},
        {0.9, 9, 10},
        {0.3, 3, 10},
        {2.5, 5, 2},
        {1.0 / 3.0, 1, 3},
        {0.0, 0, 1},
        {-0.25, 0, 1},
        {1.0 / kLimit, 1, 4294967295},
        // Too small for a 32-bit denominator: no fraction at all.
        {1.0 / 4294967296.0, 0, 1},
        {1e-12, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0, 1},
        {std::numeric_limits<double>::infinity(), 0, 1},
    };
    for (const auto& c : cases) {
        const auto r = LMX2582::dec2rat(c.x);
        EXPECT_EQ(r.first, c.num) << c.x;
        EXPECT_EQ(r.second, c.den) << c.x;
    }
    // Fractions without a short form end on the best convergent that fits.
    for (double x : {0.14159265358979312, 0.7071067811865476, 1.0 / kLimit + 1e-15, 0.9999999999}) {
        const auto r = LMX2582::dec2rat(x);
        EXPECT_GT(r.second, 0) << x;
        EXPECT_LT(r.second, 4294967296) << x;
        EXPECT_LT(r.first, 4294967296) << x;
        // The bound is absolute, so it also holds for the tiny value near 1 / kLimit.
        EXPECT_NEAR(static_cast<double>(r.first) / static_cast<double>(r.second), x, 1e-9) << x;
    }
}

TEST(LMX2582Model, ChannelDividerChoiceAndSegments) {
    LMX2582 lmx = Initialized();
    // The arguments are the lower and upper bound of the divider. Both 4 and 6 lie between 3.55
    // and 7.1, and the smaller is taken. Segment code 0 divides by 2 in SEG1 and code 1 divides by
    // 2 in SEG2, which makes 2 x 2 = 4.
    lmx.UpdateChDiv(3.55, 7.1);
    EXPECT_EQ(lmx.CHDIV, 4);
    EXPECT_EQ(lmx.CHDIV_SEG1, 0);
    EXPECT_EQ(lmx.CHDIV_SEG2, 1);
    EXPECT_EQ(lmx.CHDIV_SEG_SEL, 2);

    // Every divider value's segment codes reproduce it.
    for (std::int64_t d : {2, 3, 4, 6, 8, 12, 16, 18, 24, 32, 36, 48, 64, 96, 128, 192}) {
        // A window of a single point forces this divider. CalculateChDiv then works the other way
        // and rebuilds CHDIV from the segment codes.
        lmx.UpdateChDiv(static_cast<double>(d), static_cast<double>(d));
        ASSERT_EQ(lmx.CHDIV, d);
        lmx.CalculateChDiv();
        EXPECT_EQ(lmx.CHDIV, d);
    }

    // No value in the window (or a NaN bound): 0 and selector 1, codes kept.
    lmx.UpdateChDiv(200.0, 300.0);
    EXPECT_EQ(lmx.CHDIV, 0);
    EXPECT_EQ(lmx.CHDIV_SEG_SEL, 1);
    // Still the code left by the last divider of the loop, 192 = 3 x 8 x 8.
    EXPECT_EQ(lmx.CHDIV_SEG2, 8);
    lmx.CalculateChDiv();
    // With selector 1 the first segment alone counts, and its code left from 192 divides by 3.
    // CHDIV therefore leaves 0 again.
    EXPECT_EQ(lmx.CHDIV, 3);
    // Comparisons with a NaN are false, so no divider counts as inside the window.
    lmx.UpdateChDiv(std::nan(""), 10.0);
    EXPECT_EQ(lmx.CHDIV, 0);
}

TEST(LMX2582Model, VcoAndChargePumpGain) {
    LMX2582 lmx = Initialized();
    // The gain runs linearly within a band and jumps between bands: 4000 MHz gives 24.25 + 450 /
    // 518 x 12.95 = 35.5. The edge at 4068 MHz belongs to the upper band, where the gain starts
    // again at 26.44. Below 3550 and above 7100 MHz the end values hold.
    const std::pair<double, double> vco[] = {{3000, 24.25}, {3550, 24.25},   {4000, 35.5}, {4067.9999999, 37.2},
                                             {4068, 26.44}, {6594, 46.84},   {7100, 57.06}, {8000, 57.06}};
    for (const auto& c : vco) {
        lmx.Fvco_FREQ = c.first;
        lmx.UpdateVCOGain();
        EXPECT_NEAR(lmx.VCO_GAIN, c.second, 1e-6) << c.first;
    }
    // The three low bits of the current code add 0.156 per step to a base chosen by the upper
    // bits, and coarse codes 0 to 3 multiply by 1, 2, 1.5 and 2.5. So 15 with coarse 1 is (2.5 + 7
    // x 0.156) x 2 = 7.184.
    const struct {
        std::int64_t iup, coarse;
        double gain;
    } cp[] = {{3, 0, 0.46799999999999997}, {8, 0, 2.5}, {16, 0, 1.25}, {24, 0, 3.7356},
              {31, 3, 12.069},             {7, 2, 1.638}, {15, 1, 7.184}};
    for (const auto& c : cp) {
        lmx.CP_IUP = c.iup;
        lmx.CP_ICOARSE = c.coarse;
        lmx.CP_IUP_Update();
        EXPECT_DOUBLE_EQ(lmx.CP_GAIN, c.gain) << c.iup << "/" << c.coarse;
    }
}

TEST(LMX2582Model, ClampsOfFieldUpdates) {
    LMX2582 lmx = Initialized();
    // N is held between 9 and 4095. The VCO follows the limited value: a 100 MHz phase detector
    // with the prescaler at 2 gives 200 MHz per step of N.
    const std::pair<std::int64_t, std::int64_t> n[] = {{4095, 4095}, {4060, 4060}, {5000, 4095}, {8, 9}};
    for (const auto& c : n) {
        lmx.PLL_N = c.first;
        lmx.PLL_N_Update();
        EXPECT_EQ(lmx.PLL_N, c.second);
        EXPECT_DOUBLE_EQ(lmx.Fvco_FREQ, 200.0 * static_cast<double>(c.second));
    }
    lmx = Initialized();
    lmx.OSC_2X = 7;
    lmx.OSC_2X_Update();
    EXPECT_EQ(lmx.OSC_2X, 1);
    // The doubler is switched off again, otherwise the reference checks below would start from 200
    // MHz instead of 100.
    lmx.OSC_2X = 0;
    lmx.OSC_2X_Update();
    lmx.MULT = 0;
    lmx.MULT_Update();
    EXPECT_EQ(lmx.MULT, 1);
    lmx.PLL_R = 500;
    lmx.PLL_R_Update();
    EXPECT_EQ(lmx.PLL_R, 128);
    lmx.PLL_R_PRE = -3;
    lmx.PLL_R_PRE_Update();
    EXPECT_EQ(lmx.PLL_R_PRE, 1);
    // The reference chain followed: 100 MHz / 128, VCO kept at 5400 MHz.
    EXPECT_DOUBLE_EQ(lmx.Fpd_FREQ, 100.0 / 128.0);
    // 5400 / (2 x 0.78125) = 3456. A change in the reference chain recomputes N, not the VCO
    // frequency.
    EXPECT_EQ(lmx.PLL_N, 3456);
    EXPECT_DOUBLE_EQ(lmx.Fvco_FREQ, 5400.0);
}

TEST(LMX2582Model, ValidateAppliesOperatingRules) {
    {
        LMX2582 lmx = Initialized();
        lmx.Fosc_FREQ = 200.01;
        lmx.Validate();
        EXPECT_EQ(lmx.CAL_CLK_DIV, 1);
        lmx.Fosc_FREQ = 800.01;
        lmx.Validate();
        EXPECT_EQ(lmx.CAL_CLK_DIV, 3);
    }
    const struct {
        // A larger N allows a higher modulator order, from 0 at N = 10 through 1 at 12 and 2 at 17
        // to 4 at 30. N = 5 is too small and ends at 27, which is what the default VCO needs: 5400
        // / 200.
        std::int64_t n, expectedN, mash, dly;
    } modulator[] = {{17, 17, 2, 2}, {30, 30, 4, 8}, {10, 10, 0, 1}, {12, 12, 1, 1}, {5, 27, 3, 2}};
    for (const auto& c : modulator) {
        LMX2582 lmx = Initialized();
        lmx.PLL_N = c.n;
        lmx.Validate();
        EXPECT_EQ(lmx.PLL_N, c.expectedN) << c.n;
        EXPECT_EQ(lmx.MASH_ORDER, c.mash) << c.n;
        EXPECT_EQ(lmx.PFD_DLY_SEL, c.dly) << c.n;
    }
    {
        // A 1000 MHz reference is brought down to 200 MHz by the pre-divider.
        LMX2582 lmx = Initialized();
        // The update must come before Validate, so that the phase detector and N already reflect
        // the new reference when the rules are applied. With 200 MHz left after the pre-divider,
        // 5400 / 400 = 13.5 gives N = 13.
        lmx.Fosc_FREQ = 1000.0;
        lmx.Fosc_FREQ_Update();
        lmx.Validate();
        EXPECT_EQ(lmx.PLL_R_PRE, 5);
        EXPECT_DOUBLE_EQ(lmx.Fpd_FREQ, 200.0);
        EXPECT_EQ(lmx.FCAL_HPFD_ADJ, 2);
        EXPECT_EQ(lmx.PLL_N, 13);
    }
    {
        // N of 8 at 200 MHz: the pre-divider rises until N exceeds 10.
        LMX2582 lmx = Initialized();
        lmx.Fosc_FREQ = 200.0;
        lmx.Fvco_FREQ = 3550.0;
        lmx.Fosc_FREQ_Update();
        // 3550 / (2 x 200) = 8.875 gives 8 at first. With the pre-divider at 2 the phase detector
        // runs at 100 MHz, and 3550 / 200 = 17.75 gives 17.
        ASSERT_EQ(lmx.PLL_N, 8);
        lmx.Validate();
        EXPECT_EQ(lmx.PLL_R_PRE, 2);
        EXPECT_EQ(lmx.PLL_N, 17);
    }
    {
        // A phase detector below 5 MHz switches the N prescaler to 4; MULT 2 is refused.
        LMX2582 lmx = Initialized();
        lmx.MULT = 2;
        lmx.PLL_R = 25;
        lmx.PLL_R_Update();
        lmx.Validate();
        EXPECT_EQ(lmx.MULT, 1);
        EXPECT_EQ(lmx.PLL_N_PRE, 1);
        EXPECT_EQ(lmx.FCAL_LPFD_ADJ, 2);
        // Once MULT is back at 1 the phase detector gets 100 / 25 = 4 MHz. With the prescaler at
        // 4, 5400 / 16 = 337.5, and the fraction supplies the half so that the VCO stays in place.
        EXPECT_EQ(lmx.PLL_N, 337);
        EXPECT_DOUBLE_EQ(lmx.Fvco_FREQ, 5400.0);
    }
}

TEST(LMX2582Model, RDividerForWantedPhaseDetector) {
    LMX2582 lmx = Initialized();
    lmx.Fpd_FREQ = 3.0;
    lmx.Fpd_FREQ_Update();
    // 100 / 3 is no whole number, so 33 is used and Fpd_FREQ is overwritten with the real value,
    // about 3.03 MHz.
    EXPECT_EQ(lmx.PLL_R, 33);
    EXPECT_EQ(lmx.Fpd_FREQ, 100.0 / 33.0);
    EXPECT_EQ(lmx.PLL_N_PRE, 0);

    // The prescaler is set to the wrong value on purpose: the update must bring it back to 0 for
    // 50 MHz, which gives N = 5400 / (2 x 50) = 54.
    lmx.PLL_N_PRE = 1;
    lmx.Fpd_FREQ = 50.0;
    lmx.Fpd_FREQ_Update();
    EXPECT_EQ(lmx.PLL_R, 2);
    EXPECT_EQ(lmx.PLL_N_PRE, 0);
    EXPECT_EQ(lmx.PLL_N, 54);

    // Below 0.0001 MHz the current divider stays.
    lmx.Fpd_FREQ = 0.0;
    lmx.Fpd_FREQ_Update();
    EXPECT_EQ(lmx.PLL_R, 2);
    EXPECT_DOUBLE_EQ(lmx.Fpd_FREQ, 50.0);
}

TEST(LMX2582Model, OutputPlanning) {
    {
        LMX2582 lmx = Initialized();
        // More than the output can deliver, so the plan stops at 5500 MHz and FoutA_FREQ reports
        // that. The VCO feeds the output directly with OUTA_MUX 1, and the channel divider's
        // branch to it is off.
        lmx.FoutA_FREQ = 6000.0;
        lmx.FoutA_FREQ_Update();
        EXPECT_EQ(lmx.Fvco_FREQ, 5500.0);
        EXPECT_EQ(lmx.OUTA_MUX, 1);
        EXPECT_EQ(lmx.CHDIV_DISTA_EN, 0);
        EXPECT_EQ(lmx.FoutA_FREQ, 5500.0);
    }
    {
        LMX2582 lmx = Initialized();
        // Slightly below 3550 MHz, where the divided outputs would normally begin, the VCO is
        // still used directly and its gain stays at the lowest table value.
        lmx.FoutA_FREQ = 3549.95;
        lmx.FoutA_FREQ_Update();
        EXPECT_EQ(lmx.OUTA_MUX, 1);
        EXPECT_DOUBLE_EQ(lmx.FoutA_FREQ, 3549.95);
        EXPECT_EQ(lmx.VCO_GAIN, 24.25);
    }
    {
        LMX2582 lmx = Initialized();
        lmx.FoutA_FREQ = 10.0;
        lmx.FoutA_FREQ_Update();
        EXPECT_EQ(lmx.CHDIV, 192);
        EXPECT_EQ(lmx.CHDIV_SEG1, 1);
        EXPECT_EQ(lmx.CHDIV_SEG2, 8);
        EXPECT_EQ(lmx.CHDIV_SEG3, 8);
        EXPECT_EQ(lmx.CHDIV_SEG_SEL, 4);
        EXPECT_EQ(lmx.CHDIV_SEG3_EN, 1);
        EXPECT_EQ(lmx.PLL_N, 17);
        EXPECT_EQ(lmx.PLL_NUM, 3);
        EXPECT_EQ(lmx.PLL_DEN, 4);
        // The lowest reachable output is the slowest VCO over the largest divider: 3550 / 192.
        // That VCO frequency also explains N, since 3550 / 200 = 17 + 3/4.
        EXPECT_EQ(lmx.FoutA_FREQ, 18.489583333333332);
    }
    {
        // Output B re-plans the shared VCO and divider; output A follows.
        LMX2582 lmx = Initialized();
        lmx.FoutA_FREQ = 1000.0;
        lmx.FoutA_FREQ_Update();
        EXPECT_EQ(lmx.CHDIV, 4);
        EXPECT_DOUBLE_EQ(lmx.Fvco_FREQ, 4000.0);
        EXPECT_DOUBLE_EQ(lmx.FoutA_FREQ, 1000.0);
        lmx.FoutB_FREQ = 500.0;
        lmx.FoutB_FREQ_Update();
        // 500 MHz needs a divider of at least 3550 / 500 = 7.1, and 8 is the next one available.
        // The VCO stays at 8 x 500 = 4000 MHz.
        EXPECT_EQ(lmx.CHDIV, 8);
        EXPECT_EQ(lmx.OUTB_MUX, 0);
        EXPECT_EQ(lmx.CHDIV_DISTB_EN, 1);
        EXPECT_DOUBLE_EQ(lmx.FoutB_FREQ, 500.0);
        EXPECT_DOUBLE_EQ(lmx.FoutA_FREQ, 500.0);
    }
}

TEST(LMX2582Model, OutputRouting) {
    LMX2582 lmx = Initialized();
    // The shared divider output stage starts powered down to show who turns it on. Output A taking
    // the VCO directly leaves it off, while output B needs the divider and clears the bit.
    lmx.CHDIV_DIST_PD = 1;
    lmx.OUTA_MUX = 1;
    lmx.OUTA_MUX_Update();
    EXPECT_EQ(lmx.CHDIV_DISTA_EN, 0);
    EXPECT_EQ(lmx.VCO_DISTA_PD, 0);
    EXPECT_EQ(lmx.CHDIV_DIST_PD, 1);
    EXPECT_DOUBLE_EQ(lmx.FoutA_FREQ, 5400.0);
    lmx.OUTB_MUX = 0;
    lmx.OUTB_MUX_Update();
    EXPECT_EQ(lmx.CHDIV_DIST_PD, 0);
    EXPECT_EQ(lmx.CHDIV_DISTB_EN, 1);
    EXPECT_EQ(lmx.VCO_DISTB_PD, 1);
    // The default divider is 3: 5400 / 3 = 1800.
    EXPECT_DOUBLE_EQ(lmx.FoutB_FREQ, 1800.0);

    lmx.OUTA_PD = 1;
    lmx.OUTA_PD_Update();
    // Powering an output down switches off both of its feeds, whatever its MUX says. Powering it
    // up again restores the feeds from the MUX setting.
    EXPECT_EQ(lmx.VCO_DISTA_PD, 1);
    EXPECT_EQ(lmx.CHDIV_DISTA_EN, 0);
    lmx.OUTA_PD = 0;
    lmx.OUTA_PD_Update();  // OUTA_MUX 1: both off
    EXPECT_EQ(lmx.VCO_DISTA_PD, 0);
    EXPECT_EQ(lmx.CHDIV_DISTA_EN, 0);
    lmx.OUTB_PD = 0;
    lmx.OUTB_PD_Update();  // OUTB_MUX 0: both on
    EXPECT_EQ(lmx.VCO_DISTB_PD, 1);
    EXPECT_EQ(lmx.CHDIV_DISTB_EN, 1);

    lmx.CHDIV_SEG_SEL = 2;
    lmx.CHDIV_SEG_SEL_Update();
    EXPECT_EQ(lmx.CHDIV_SEG1_EN, 1);
    EXPECT_EQ(lmx.CHDIV_SEG2_EN, 1);
    EXPECT_EQ(lmx.CHDIV_SEG3_EN, 0);
    EXPECT_EQ(lmx.CHDIV, 6);  // SEG1 3 x SEG2 2
}

TEST(LMX2582Model, PhaseDetectorSearchOverMultiplier) {
    LMX2582 lmx = Initialized();
    lmx.Fosc_FREQ = 30.0;
    // Multipliers 3 and 4 would give 90 and 120 MHz from the 30 MHz reference, and 90 is closer to
    // the wanted 100.
    lmx.Fpd_Near(100.0);
    EXPECT_EQ(lmx.MULT, 3);
    EXPECT_EQ(lmx.OSC_2X, 0);
    EXPECT_EQ(lmx.PLL_R, 1);
    EXPECT_EQ(lmx.PLL_R_PRE, 1);
    EXPECT_DOUBLE_EQ(lmx.Fpd_FREQ, 90.0);
}

// ------------------------------------------------------------------ planning

struct PlanCase {
    double fosc, fout;
    int bw;
    // The output frequency expected back through the pointer. It differs from fout where the
    // wanted value is out of reach.
    double achieved;
    std::int64_t osc2x, rPre, r, chdiv, n, num, den, iup, icoarse;
};

// Runs one table on whichever calculator is given, so both namespaces are held to the same plans.
template <class Calculator>
void CheckPlans() {
    // For 1250 MHz the divider 3 needs a VCO of 3750 MHz, and 3750 / 200 = 18 + 3/4. The
    // 161.1328125 MHz reference is doubled and divided by 3 to 107.421875 MHz, and 3750 /
    // 214.84375 = 17 + 5/11. The first two rows differ in bandwidth alone, which changes the
    // charge pump and none of the dividers.
    const PlanCase cases[] = {
        {100.0, 1250.0, 0, 1250.0, 0, 1, 1, 3, 18, 3, 4, 1, 0},
        {100.0, 1250.0, 9, 1250.0, 0, 1, 1, 3, 18, 3, 4, 25, 3},
        {100.0, 1000.0, 5, 1000.0, 0, 1, 1, 4, 20, 0, 1, 15, 0},
        {161.1328125, 1250.0, 0, 1250.0, 1, 3, 1, 3, 17, 5, 11, 1, 0},
        {100.0, 6000.0, 0, 5500.0, 0, 1, 1, 3, 27, 1, 2, 1, 0},
        {100.0, 10.0, 0, 18.489583333333332, 0, 1, 1, 192, 17, 3, 4, 1, 0},
    };
    for (const PlanCase& c : cases) {
        Calculator lmx;
        double fosc = c.fosc, fout = c.fout;
        EXPECT_EQ(lmx.CalculateOutput(&fosc, &fout, static_cast<Bandwith>(c.bw)), 1);
        const std::string at = std::to_string(c.fosc) + "/" + std::to_string(c.fout) + "/" + std::to_string(c.bw);
        EXPECT_EQ(fosc, c.fosc) << at;
        EXPECT_DOUBLE_EQ(fout, c.achieved) << at;
        EXPECT_EQ(lmx.OSC_2X, c.osc2x) << at;
        EXPECT_EQ(lmx.MULT, 1) << at;
        EXPECT_EQ(lmx.PLL_R_PRE, c.rPre) << at;
        EXPECT_EQ(lmx.PLL_R, c.r) << at;
        EXPECT_EQ(lmx.CHDIV, c.chdiv) << at;
        EXPECT_EQ(lmx.PLL_N_PRE, 0) << at;
        EXPECT_EQ(lmx.PLL_N, c.n) << at;
        EXPECT_EQ(lmx.PLL_NUM, c.num) << at;
        EXPECT_EQ(lmx.PLL_DEN, c.den) << at;
        EXPECT_EQ(lmx.CP_IUP, c.iup) << at;
        EXPECT_EQ(lmx.CP_ICOARSE, c.icoarse) << at;
        EXPECT_EQ(lmx.AddressList.size(), 43u) << at;
        EXPECT_EQ(lmx.ValueList.size(), 43u) << at;
    }
}

TEST(LMX2582Plan, ScopeSidePlans) { CheckPlans<QXDSO::LMX2582>(); }
TEST(LMX2582Plan, GeneratorSidePlans) { CheckPlans<Quorvex::LMX2582>(); }

TEST(LMX2582Plan, ExactAchievedOutputsAndRepeatableLists) {
    // One object is used for all plans below, so values left over from an earlier plan would show
    // in the later ones.
    LMX2582 lmx;
    double fosc = 100.0, fout = 10.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    EXPECT_EQ(fout, 18.489583333333332);
    fout = 6000.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    EXPECT_EQ(fout, 5500.0);

    fosc = 161.1328125;
    fout = 1250.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    const auto addresses = lmx.AddressList;
    const auto values = lmx.ValueList;
    // The previous call replaced fout with the achieved frequency, so the wanted value is set
    // again to give both calls the same input.
    fout = 1250.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    EXPECT_EQ(lmx.AddressList, addresses);
    EXPECT_EQ(lmx.ValueList, values);
    EXPECT_EQ(values.size(), 43u);
    // The chosen dividers are in the image: OSC_2X, PLL_R_PRE 3, PLL_N 17, 5/11.
    EXPECT_EQ(ValueOf(lmx, 9), 0x0B02);
    EXPECT_EQ(ValueOf(lmx, 12), 0x7003);
    EXPECT_EQ(ValueOf(lmx, 38), 17 << 1);
    EXPECT_EQ(ValueOf(lmx, 41), 11);
    EXPECT_EQ(ValueOf(lmx, 45), 5);
}

TEST(LMX2582Plan, UnknownBandwidthChoosesSmallestLoopGain) {
    LMX2582 lmx;
    double fosc = 100.0, fout = 1250.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    ASSERT_EQ(lmx.BW_TARGETS.size(), 20u);
    EXPECT_EQ(lmx.BW_TARGETS.at(BW_9), 15.4);
    // Code 25 has no entry in BW_TARGETS. The lookup adds one with a target of 0, so the map grows
    // from 20 to 21 entries, and the smallest charge pump setting comes closest to that target.
    lmx.BW(static_cast<Bandwith>(25));
    EXPECT_EQ(lmx.CP_IUP, 1);
    EXPECT_EQ(lmx.CP_ICOARSE, 0);
    EXPECT_EQ(lmx.BW_TARGETS.size(), 21u);
    EXPECT_EQ(lmx.BW_TARGETS.at(static_cast<Bandwith>(25)), 0.0);
}

TEST(LMX2582Plan, BadCallerInputNeverBreaksThePlan) {
    LMX2582 lmx;
    double fosc = 100.0, fout = 1250.0;
    EXPECT_EQ(lmx.CalculateOutput(nullptr, &fout, BW_0), 0);
    EXPECT_EQ(lmx.CalculateOutput(&fosc, nullptr, BW_0), 0);
    // A null pointer is refused before anything is computed: the lists stay empty and the other
    // argument keeps its value.
    EXPECT_TRUE(lmx.AddressList.empty());
    EXPECT_EQ(fout, 1250.0);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> inputs[] = {{100.0, nan}, {100.0, inf},  {100.0, -inf}, {100.0, 0.0},
                                                {100.0, -5.0}, {nan, 1250.0}, {inf, 1250.0}, {0.0, 1250.0},
                                                {-10.0, 1250.0}, {1e300, 1e300}, {1e-300, 1250.0}};
    for (const auto& in : inputs) {
        fosc = in.first;
        fout = in.second;
        // Unusable frequencies still count as a finished plan and return 1. What is promised is
        // that the image is complete and that N and the denominator stay within their register
        // ranges.
        EXPECT_EQ(lmx.CalculateOutput(&fosc, &fout, BW_9), 1);
        EXPECT_EQ(lmx.AddressList.size(), 43u);
        EXPECT_GE(lmx.PLL_N, 9);
        EXPECT_LE(lmx.PLL_N, 4095);
        EXPECT_GE(lmx.PLL_DEN, 1);
        EXPECT_LT(lmx.PLL_DEN, 4294967296);
    }
    fosc = 100.0;
    fout = inf;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    // Infinity is limited like other frequencies that are too high.
    EXPECT_EQ(fout, 5500.0);
    fout = nan;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    // A NaN passes through as the achieved output, so the return value of 1 alone does not tell a
    // caller that the result is usable.
    EXPECT_TRUE(std::isnan(fout));
    fosc = nan;
    fout = 1250.0;
    lmx.CalculateOutput(&fosc, &fout, BW_9);
    // With a NaN reference the output variable still comes back as the wanted 1250 MHz.
    EXPECT_EQ(fout, 1250.0);
}

}  // namespace
