// Clock source, clock-out mode, the clock-chip programming of both
// synthesisers, the clock-out frequency and the capability texts.

#include "clock/LMX2582.h"
#include "clock/qxpllapi.h"
#include "support/GeneratorBoardFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using testsupport::Bytes;
using testsupport::DoubleBytes;
using testsupport::DriverProbe;
using testsupport::GeneratorBoardTest;
using testsupport::PayloadAt;
using testsupport::Qx6350Probe;
using testsupport::Queue;
using testsupport::Staged;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

// The two payload bytes with the high byte first, as the board expects them; bits above the low 16
// are dropped.
Bytes Be16(uint32_t v) { return {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)}; }

// The Si5346 list the generator asks the calculator for (board 7317, type -1).
void Si5346List(double outputMHz, std::vector<unsigned short>& addresses, std::vector<unsigned short>& values) {
    void* calc = qxpll_CreateInstance();
    ASSERT_NE(calc, nullptr);
    // Output A carries the wanted frequency and the other values are fixed at 1. The board's real
    // input frequency does not enter: the tests expect this same list for inputs of 25, 100 and
    // 300 MHz.
    double inA = 1, outA = outputMHz, inB = 1, outB = 1;
    addresses.assign(QXPLL_MAX_PAIRS, 0);
    values.assign(QXPLL_MAX_PAIRS, 0);
    int n = 0;
    qxpll_Calculate(calc, &inA, &outA, &inB, &outB, addresses.data(), values.data(), &n, 7317, -1);
    qxpll_DestroyInstance(calc);
    // The buffers are made large enough for the longest list first and are cut to the n pairs that
    // were filled in, so that their size can serve as the pair count.
    addresses.resize(static_cast<size_t>(n));
    values.resize(static_cast<size_t>(n));
}

// The LMX2582 list (bandwidth choice 0) as the two 16-bit big-endian payloads.
void Lmx2582Payloads(double inputMHz, double outputMHz, Bytes& addresses, Bytes& values) {
    Quorvex::LMX2582 lmx;
    double in = inputMHz, out = outputMHz;
    ASSERT_EQ(lmx.CalculateOutput(&in, &out, Quorvex::Bandwidth(0)), 1);
    addresses.clear();
    values.clear();
    for (uint16_t a : lmx.AddressList) {
        Bytes w = Be16(a);
        addresses.insert(addresses.end(), w.begin(), w.end());
    }
    for (uint16_t v : lmx.ValueList) {
        Bytes w = Be16(v);
        values.insert(values.end(), w.begin(), w.end());
    }
}

}  // namespace

TEST(ClockProgramming, UnsupportedSourcesAndModesGive9AndStageNothing) {
    struct Case {
        bool qx6350;
        bool source;  // SetClockSource, else SetClockMode
        int value;
        int expected;
    };
    // The base model takes sources 0 and 1 and modes 0 and 2; the QX6350 also takes source 2 and
    // mode 1. Numbers such as -1, 16, 64 and 1000 have no bit in a 16-bit capability mask and must
    // give 9 just like a supported number whose bit is clear.
    const Case cases[] = {
        {false, true, 0, 0},   {false, true, 1, 0},   {false, true, 2, 9},  {false, true, 3, 9},
        {false, true, -1, 9},  {false, true, 16, 9},  {false, true, 1000, 9},
        {false, false, 0, 0},  {false, false, 1, 9},  {false, false, 2, 0}, {false, false, 3, 9},
        {false, false, -5, 9},
        {true, true, 2, 0},    {true, true, 3, 9},    {true, true, -1, 9},
        {true, false, 1, 0},   {true, false, 3, 9},   {true, false, 64, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.qx6350 ? "QX6350" : "base") << (c.source ? " source " : " mode ")
                                        << c.value);
        DriverProbe base;
        Qx6350Probe qx(base);
        // The cast gives both arms a common base, so d refers to the object itself and not to a
        // copy. The calls then reach the QX6350 behaviour through the base class, as a caller
        // would use it.
        AWGHardware_API& d = c.qx6350 ? static_cast<AWGHardware_API&>(qx) : base;
        const int r = c.source ? d.SetClockSource(static_cast<AWGHARDWARE_CLOCKSOURCE>(c.value), false)
                               : d.SetClockMode(static_cast<AWGHARDWARE_CLOCKMODE>(c.value), 1, 1000, false);
        EXPECT_EQ(r, c.expected);
        if (c.expected != 0) {
            EXPECT_TRUE(d.StagedAddresses().empty());
        }
    }
}

TEST(ClockProgramming, BaseSourceAndModeCodes) {
    DriverProbe d;
    ASSERT_EQ(d.SetClockSource(AWGHARDWARE_CLOCKSOURCE_EXTERNAL, false), 0);
    EXPECT_EQ(Queue(d), (std::vector<Staged>{{0x1400, {0, 0}}}));
    EXPECT_EQ(d.Pending().clockSource, 0);
    // Same address as the first call, so the new payload replaces the old one and a single block
    // remains.
    ASSERT_EQ(d.SetClockSource(AWGHARDWARE_CLOCKSOURCE_INTERNAL, false), 0);
    EXPECT_EQ(Queue(d), (std::vector<Staged>{{0x1400, {0, 1}}}));
    EXPECT_EQ(d.Pending().clockSource, 1);

    struct Case {
        int mode;
        int divider;
        int source;
        uint8_t code;
    };
    // PLL out has code 6. Clock source out depends on the source: 2 for internal, 1 for the
    // others. Monitor maps its divider 2, 4, 8 to 4, 5, 0, and other dividers, among them 0 and
    // -1, fall to code 3, the same as divider 1.
    const Case cases[] = {
        {1, 0, 1, 6}, {2, 0, 1, 2}, {2, 0, 0, 1}, {2, 0, 2, 1}, {0, 2, 1, 4},  {0, 4, 1, 5}, {0, 8, 1, 0},
        {0, 1, 1, 3}, {0, 3, 1, 3}, {0, 5, 1, 3}, {0, 6, 1, 3}, {0, 7, 1, 3}, {0, 16, 1, 3}, {0, -1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " divider " << c.divider << " source " << c.source);
        DriverProbe m;
        // Turns on the bits of the three modes, since the base model would refuse PLL out with 9
        // before a code is chosen.
        m.SetCaps(7, 7, 15);
        m.Pending().clockSource = c.source;
        // 99 is a marker: the monitor mode stores its divider, the other two modes must leave the
        // kept one alone.
        m.Pending().clockDivider = 99;
        ASSERT_EQ(m.SetClockMode(static_cast<AWGHARDWARE_CLOCKMODE>(c.mode), c.divider, 1000, false), 0);
        EXPECT_EQ(PayloadAt(m, 0x1404), (Bytes{0, c.code}));
        EXPECT_EQ(m.Pending().clockMode, c.mode);
        EXPECT_EQ(m.Pending().clockDivider, c.mode == 0 ? c.divider : 99);
    }
}

// Divider 3 is accepted and staged, but it has no defined frequency, so -1 is stored as the clock
// out. At 33 GHz with OSR 0 the result is doubled after that, which is where the -2 comes from.
TEST(ClockProgramming, MonitorDivider3GivesAnUndefinedClockOut) {
    struct Case {
        double lineRate;
        int osr;
        double clockOut;
    };
    // 28 GHz selects configuration 7, 33 GHz configuration 48.
    for (const Case& c : {Case{28e9, 0, -1}, Case{33e9, 1, -1}, Case{33e9, 0, -2}}) {
        SCOPED_TRACE(testing::Message() << c.lineRate << " osr " << c.osr);
        DriverProbe d;
        d.Pending().lineRate = c.lineRate;
        d.Pending().osr = c.osr;
        ASSERT_EQ(d.SetClockMode(AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 3, 0, false), 0);
        EXPECT_EQ(Queue(d), (std::vector<Staged>{{0x1404, {0, 3}}, {0xA0108, DoubleBytes(c.clockOut)}}));
        EXPECT_EQ(d.Pending().clockDivider, 3);
        EXPECT_EQ(d.Pending().clockOut, c.clockOut);
    }
}

TEST(ClockProgramming, Qx6350SourceAndModeRegisters) {
    DriverProbe base;
    Qx6350Probe qx(base);
    qx.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    ASSERT_EQ(qx.SetClockSource(AWGHARDWARE_CLOCKSOURCE_EXTERNAL_THRU_PLL, false), 0);
    EXPECT_EQ(Queue(qx), (std::vector<Staged>{{0xA000E, {0, 2}}}));
    EXPECT_EQ(qx.Pending().clockSource, 1);  // not kept by this model
    qx.ClearConfiguration();

    // This model has its own mode codes, 0 for monitor, 2 for PLL out and 3 for clock source out,
    // and keeps the divider as a plain number in a second register. That register is written in
    // monitor mode and left out for clock source out.
    ASSERT_EQ(qx.SetClockMode(AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 4, 0, false), 0);
    EXPECT_EQ(PayloadAt(qx, 0xA0010), (Bytes{0, 0}));
    EXPECT_EQ(PayloadAt(qx, 0xA0012), (Bytes{0, 4}));
    EXPECT_EQ(qx.Pending().clockDivider, 4);
    qx.ClearConfiguration();

    ASSERT_EQ(qx.SetClockMode(AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT, 4, 0, false), 0);
    EXPECT_EQ(PayloadAt(qx, 0xA0010), (Bytes{0, 3}));
    EXPECT_TRUE(PayloadAt(qx, 0xA0012).empty());
    EXPECT_EQ(qx.Pending().clockMode, 2);
    qx.ClearConfiguration();

    // PLL out: 20..5500 MHz, programmed through the second PLL.
    for (double f : {19.999, 5500.001, kNan, -100.0}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(qx.SetClockMode(AWGHARDWARE_CLOCKMODE_PLL_OUT, 1, f, false), 4);
        EXPECT_TRUE(qx.StagedAddresses().empty());
    }
    qx.Pending().clockSourceFrequency = 100e6;
    Bytes addresses, values;
    for (double f : {20.0, 5500.0, 2500.0}) {
        SCOPED_TRACE(f);
        // Starts from an empty queue, which also means giving the source frequency and the line
        // rate again. The second PLL takes its 100 MHz input from the pending source frequency.
        qx.ClearConfiguration();
        qx.Pending().clockSourceFrequency = 100e6;
        qx.Pending().lineRate = 28e9;  // a rate, so that the clock out is defined
        ASSERT_EQ(qx.SetClockMode(AWGHARDWARE_CLOCKMODE_PLL_OUT, 1, f, false), 0);
        Lmx2582Payloads(100, f, addresses, values);
        // The order matters: mode register, address list, value list, pair count, then the two
        // frequencies. The units differ: 0xA0100 gets the frequency in MHz as it was passed,
        // 0xA0108 gets it in Hz.
        EXPECT_EQ(Queue(qx), (std::vector<Staged>{{0xA0010, {0, 2}},
                                                   {0x1092, addresses},
                                                   {0x1149, values},
                                                   {0xD0, {0, 43}},
                                                   {0xA0100, DoubleBytes(f)},
                                                   {0xA0108, DoubleBytes(f * 1e6)}}));
        EXPECT_EQ(qx.Pending().clockMode, 1);
    }
}

TEST(ClockProgramming, ConfigurePll2StagesTheLmx2582List) {
    DriverProbe base;
    Qx6350Probe qx(base);
    qx.Pending().clockSourceFrequency = 156.25e6;
    ASSERT_EQ(qx.ConfigurePLL2(3125.5, false), 0);
    Bytes addresses, values;
    Lmx2582Payloads(156.25, 3125.5, addresses, values);
    // 86 bytes are 43 register addresses of two bytes, matching the pair count 43 staged at 0xD0.
    ASSERT_EQ(addresses.size(), 86u);
    EXPECT_EQ(Queue(qx), (std::vector<Staged>{{0x1092, addresses},
                                               {0x1149, values},
                                               {0xD0, {0, 43}},
                                               {0xA0100, DoubleBytes(3125.5)}}));
    qx.ClearConfiguration();
    // A frequency must be finite and above zero. The range of 20 to 5500 MHz belongs to
    // SetClockMode and is not what is tested here.
    for (double f : {kNan, std::numeric_limits<double>::infinity(), 0.0, -1.0}) {
        EXPECT_EQ(qx.ConfigurePLL2(f, false), 4);
        EXPECT_TRUE(qx.StagedAddresses().empty());
    }
}

TEST(ClockProgramming, SetSilabClockStagesTheSi5346List) {
    struct Case {
        int source;
        double inputMHz;
        double keptInputHz;
    };
    // With the internal source the kept input is 156.25 MHz whatever the caller passes, here 25.
    // With the other sources it is the passed value turned into Hz, so 100 becomes 100e6.
    for (const Case& c : {Case{1, 25.0, 156.25e6}, Case{0, 100.0, 100e6}, Case{2, 300.0, 300e6}}) {
        SCOPED_TRACE(c.source);
        DriverProbe d;
        d.Pending().clockSource = c.source;
        const double clockHz = 161.1328125e6;
        // The output frequency is given in Hz but the input in MHz. The third argument forces the
        // programming even if the clock seems to be set already.
        ASSERT_EQ(d.SetSilabClock(clockHz, c.inputMHz, true, false), 0);
        std::vector<unsigned short> a, v;
        Si5346List(161.1328125, a, v);
        ASSERT_EQ(a.size(), 478u);
        Bytes addresses, values;
        // Addresses take two bytes and values one, so 478 pairs give payloads of 956 and 478
        // bytes. The pair count 478 is the 0x01DE staged at 0x9C.
        for (size_t i = 0; i < a.size(); ++i) {
            Bytes w = Be16(a[i]);
            addresses.insert(addresses.end(), w.begin(), w.end());
            values.push_back(static_cast<uint8_t>(v[i]));
        }
        // Clock-out mode 0 with divider 0 and no rate: undefined, -1.
        EXPECT_EQ(Queue(d), (std::vector<Staged>{{0x200, addresses},
                                                  {0xCAA, values},
                                                  {0x9C, {0x01, 0xDE}},
                                                  {0xA0100, DoubleBytes(clockHz)},
                                                  {0xA0108, DoubleBytes(-1)}}));
        EXPECT_EQ(d.Pending().referenceClock, clockHz);
        EXPECT_EQ(d.Pending().clockSourceFrequency, c.keptInputHz);
    }

    // PLL out (on a model that offers it): the mode code is staged again
    // between the pair count and the frequency; the clock out keeps its
    // frequency, so it is not staged.
    DriverProbe d;
    d.SetCaps(3, 7, 1);
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    d.Pending().clockMode = AWGHARDWARE_CLOCKMODE_PLL_OUT;
    d.Pending().clockOut = 1e9;
    // Without a valid rate the clock out would become -1, differ from the kept 1 GHz and be staged
    // after all.
    d.Pending().lineRate = 28e9;
    ASSERT_EQ(d.SetSilabClock(161.1328125e6, 156.25, true, false), 0);
    EXPECT_EQ(d.StagedAddresses(), (std::vector<uint32_t>{0x200, 0xCAA, 0x9C, 0x1404, 0xA0100}));
    EXPECT_EQ(PayloadAt(d, 0x1404), (Bytes{0, 6}));
    EXPECT_EQ(d.Pending().clockOut, 1e9);
}

TEST(ClockProgramming, SetSilabClockShortcutsAndFailures) {
    DriverProbe d;
    // Without force, a clock that is already set is not programmed again. What counts as already
    // set depends on the source: for internal it is the output, so the different input of 10 MHz
    // does not matter.
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    d.Pending().referenceClock = 156.25e6;
    EXPECT_EQ(d.SetSilabClock(156.25e6, 10, false, false), 0);  // internal: the output decides
    EXPECT_TRUE(d.StagedAddresses().empty());
    d.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_EXTERNAL;
    // Here the kept input of 100 MHz matches the passed one, and the call is skipped although 150
    // MHz differs from the reference clock.
    d.Pending().clockSourceFrequency = 100e6;
    EXPECT_EQ(d.SetSilabClock(150e6, 100, false, false), 0);  // external: the input decides
    EXPECT_TRUE(d.StagedAddresses().empty());

    // No list from the calculator: nothing staged, 1.
    for (double hz : {1.5e9, 0.0, -5e6, kNan}) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(d.SetSilabClock(hz, 100, true, false), 1);
        EXPECT_TRUE(d.StagedAddresses().empty());
        // The kept clock must still describe what the board runs at, so a failed calculation does
        // not change it.
        EXPECT_EQ(d.Pending().referenceClock, 156.25e6);
    }
    // -1 shows that the count is really written: when there is no list it must become 0. Without a
    // place for the count, as in the call after it, nothing is staged.
    int pairs = -1;
    d.SetClockRegisters(156.25, 2000, &pairs);
    EXPECT_EQ(pairs, 0);
    d.SetClockRegisters(156.25, 100, nullptr);
    EXPECT_TRUE(d.StagedAddresses().empty());
}

// On this model the main clock comes from the LMX2582 list as well, sent to the same addresses as
// the Si5346 list but with two-byte values. PLL out depends on the second PLL, so that one is
// programmed again within the same call.
TEST(ClockProgramming, Qx6350SetSilabClockUsesTheLmx2582AndRestagesPllOut) {
    DriverProbe base;
    Qx6350Probe qx(base);
    qx.Pending().clockSource = AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    qx.Pending().clockMode = AWGHARDWARE_CLOCKMODE_PLL_OUT;
    qx.Pending().clockOut = 1e9;
    qx.Pending().lineRate = 28e9;
    const double clockHz = 2.5e9;
    ASSERT_EQ(qx.SetSilabClock(clockHz, 100, true, false), 0);
    Bytes addresses, values;
    // The internal source fixes the input at 156.25 MHz, so the 100 passed above does not appear
    // in the expected list.
    Lmx2582Payloads(156.25, 2500, addresses, values);
    Bytes pll2Addresses, pll2Values;
    // The second PLL runs from the kept clock-source frequency (0 before this call).
    Lmx2582Payloads(0, 1000, pll2Addresses, pll2Values);
    // 0xA0100 appears once, at the end and in Hz. The second PLL stages its own frequency in MHz
    // at this address, and the reference clock has to come after it to replace that value.
    EXPECT_EQ(Queue(qx), (std::vector<Staged>{{0x200, addresses},
                                               {0xCAA, values},
                                               {0x9C, {0, 43}},
                                               {0xA0010, {0, 2}},
                                               {0x1092, pll2Addresses},
                                               {0x1149, pll2Values},
                                               {0xD0, {0, 43}},
                                               {0xA0100, DoubleBytes(clockHz)}}));
    EXPECT_EQ(qx.Pending().referenceClock, clockHz);
    EXPECT_EQ(qx.Pending().clockSourceFrequency, 156.25e6);
    EXPECT_EQ(qx.Pending().clockOut, 1e9);  // PLL out keeps its frequency

    int pairs = -1;
    qx.SetClockRegisters(kNan, 100, &pairs);
    EXPECT_EQ(pairs, 0);
}

TEST(ClockProgramming, CalculateClockValueTable) {
    // 28 GHz: configuration 7 (t 7.480534459), multiplier 24. 33 GHz:
    // configuration 48, multiplier 48. 25 GHz: configuration 10, multiplier 24.
    struct Case {
        double lineRate;
        int osr;
        int mode;
        int source;
        int divider;
        double expected;
    };
    // Two values that no other formula in the table gives, so a result shows at once whether the
    // input or the PLL frequency was passed through.
    const double in = 123e6, f = 2.5e9;
    // Monitor gives line rate / multiplier / divider. At 33 GHz with OSR 0 this is doubled, so
    // divider 2 cancels out and 33e9 / 48 remains. Clock source out gives the input for a source
    // other than internal, PLL out gives f. Rates from 25 to 65 GHz including both ends are valid;
    // outside them, and for NaN, even PLL out gives -1.
    const Case cases[] = {
        {28e9, 0, 2, 1, 1, 28e9 / 24 / 7.480534459},
        {28e9, 0, 2, 0, 1, in},
        {28e9, 0, 2, 2, 1, in},
        {28e9, 0, 0, 1, 1, 28e9 / 24},
        {28e9, 0, 0, 1, 8, 28e9 / 24 / 8},
        {28e9, 0, 0, 1, 3, -1},
        {25e9, 0, 0, 1, 1, 25e9 / 24},
        {33e9, 0, 0, 1, 2, 33e9 / 48},      // doubled: OSR 0 beyond configuration 12
        {33e9, 1, 0, 1, 4, 33e9 / 48 / 4},  // OSR 1: not doubled
        {33e9, 2, 0, 1, 1, 33e9 / 48},
        {33e9, 0, 0, 1, 3, -2},
        {33e9, 1, 0, 1, 0, -1},
        {65e9, 0, 0, 1, 1, 65e9 / 48},  // configuration 4
        {28e9, 0, 1, 1, 1, f},
        {28e9, 0, 3, 1, 1, -1},
        {28e9, 0, -1, 1, 1, -1},
        {24.9e9, 0, 1, 1, 1, -1},
        {65.1e9, 0, 2, 1, 1, -1},
        {kNan, 0, 1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lineRate << " osr " << c.osr << " mode " << c.mode << " source "
                                        << c.source << " divider " << c.divider);
        // EXPECT_EQ compares the doubles exactly. The table writes its values as a chain of
        // divisions, and doing these in another order in the driver could change the last bit and
        // fail a row.
        EXPECT_EQ(AWGHardware_API::CalculateClockValue(c.lineRate, static_cast<AWGHARDWARE_OSR>(c.osr),
                                                       static_cast<AWGHARDWARE_CLOCKMODE>(c.mode),
                                                       static_cast<AWGHARDWARE_CLOCKSOURCE>(c.source), c.divider,
                                                       in, f),
                  c.expected);
    }
}

TEST(ClockProgramming, ClockOutIsStagedOnlyWhenItChanges) {
    DriverProbe d;
    d.Pending().lineRate = 28e9;
    d.Pending().clockMode = AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER;
    d.Pending().clockDivider = 2;
    ASSERT_EQ(d.UpdateDeviceClockOut(0, false), 0);
    EXPECT_EQ(Queue(d), (std::vector<Staged>{{0xA0108, DoubleBytes(28e9 / 24 / 2)}}));
    EXPECT_EQ(d.Pending().clockOut, 28e9 / 24 / 2);
    d.ClearConfiguration();
    d.Pending().lineRate = 28e9;
    d.Pending().clockMode = AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER;
    d.Pending().clockDivider = 2;
    // The second half starts with the value the update will calculate: 28 GHz / 24 / 2, about
    // 583.3 MHz. As it is equal, nothing may be staged.
    d.Pending().clockOut = 28e9 / 24 / 2;
    ASSERT_EQ(d.UpdateDeviceClockOut(0, false), 0);
    EXPECT_TRUE(d.StagedAddresses().empty());
}

TEST(ClockProgramming, SupportedOptionTexts) {
    struct SourceCase {
        uint16_t caps;
        std::string text;
    };
    // Bit 0 stands for EXTERNAL, bit 1 for INTERNAL and bit 2 for EXTERNAL_THRU_PLL; higher bits
    // are ignored, as 0xFFF8 shows. The double spaces are part of the text and are compared too.
    const SourceCase sources[] = {
        {0, " Only  options are supported"},
        {3, " Only EXTERNAL, INTERNAL options are supported"},
        {2, " Only INTERNAL options are supported"},
        {4, " Only EXTERNAL_THRU_PLL  options are supported"},
        {7, " Only EXTERNAL, INTERNAL, EXTERNAL_THRU_PLL  options are supported"},
        {0xFFF8, " Only  options are supported"},
    };
    for (const SourceCase& c : sources) {
        DriverProbe d;
        d.SetCaps(c.caps, 0, 0);
        EXPECT_EQ(d.GetSupportedClockSourceMessage(), c.text) << c.caps;
    }
    struct ModeCase {
        uint16_t modes;
        uint16_t options;
        std::string text;
    };
    // The order is fixed: PLL out, clock source out, then the dividers of the options mask, whose
    // bits 1, 2, 4, 8 stand for the divider of the same number. Rows {4, 14} and {2, 8} list
    // dividers although the monitor bit is clear, but with no mode bit at all, as in {0, 1}, the
    // list stays empty.
    const ModeCase modes[] = {
        {0, 0, " Only  options are supported"},
        {5, 1, " Only Clock source out, Monitor with divider 1 options are supported"},
        {1, 0, " Only  options are supported"},
        {0, 1, " Only  options are supported"},
        {4, 14, " Only Clock source out, Monitor with divider 2, Monitor with divider 4, Monitor with divider 8 "
                "options are supported"},
        {2, 8, " Only PLL out, Monitor with divider 8 options are supported"},
        {7, 15, " Only PLL out, Clock source out, Monitor with divider 1, Monitor with divider 2, Monitor with "
                "divider 4, Monitor with divider 8 options are supported"},
    };
    for (const ModeCase& c : modes) {
        DriverProbe d;
        d.SetCaps(0, c.modes, c.options);
        EXPECT_EQ(d.GetSupportedClockModeMessage(), c.text) << c.modes << " " << c.options;
    }
}

TEST_F(GeneratorBoardTest, ClockSettersApplyToTheBoard) {
    ConnectDriver();
    driver_.Pending().lineRate = 28e9;
    ASSERT_EQ(driver_.SetClockSource(AWGHARDWARE_CLOCKSOURCE_EXTERNAL, false), 0);
    // The source was staged without apply; applying the mode sends the whole queue, so both
    // registers are on the board afterwards. Divider 4 has code 5.
    ASSERT_EQ(driver_.SetClockMode(AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER, 4, 0, true), 0);
    EXPECT_EQ(sim_->Get16(0x1400), 0);
    EXPECT_EQ(sim_->Get16(0x1404), 5);
    EXPECT_EQ(sim_->GetDouble(0xA0108), 28e9 / 24 / 4);
    EXPECT_TRUE(driver_.StagedAddresses().empty());
    // Read back through the board's registers.
    EXPECT_EQ(driver_.Applied().clockMode, 0);
    // The board holds just the code 5 at 0x1404, so the driver has to turn it back into monitor
    // mode with divider 4 when it reads its settings.
    EXPECT_EQ(driver_.Applied().clockDivider, 4);
    EXPECT_EQ(driver_.Applied().clockSource, 0);

    ASSERT_EQ(driver_.SetSilabClock(156.25e6, 156.25, true, true), 0);
    EXPECT_EQ(sim_->Get16(0x9C), 478);
    // The addresses 0x0B24 and 0x0B25 lie high byte first, two bytes apiece, while the two values
    // at 0xCAA take one byte apiece.
    EXPECT_EQ(sim_->GetBytes(0x200, 4), (Bytes{0x0B, 0x24, 0x0B, 0x25}));  // the list's first two addresses
    EXPECT_EQ(sim_->GetBytes(0xCAA, 2), (Bytes{0xD8, 0x00}));
    EXPECT_EQ(sim_->GetDouble(0xA0100), 156.25e6);
}
