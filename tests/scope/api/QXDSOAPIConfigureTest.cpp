// Applying a configuration: the three ConfigureDSO forms, the in/out values,
// playback sampling frequencies, the calibration read once per connection
// and the board writes of a live configuration (legacy scope board,
// 127.0.0.10:6653).

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "signal/WaitClock.h"
#include "support/CalibrationImage.h"
#include "support/ManagedScopeBoard.h"
#include "support/PlaybackFiles.h"
#include "support/TempFolder.h"

using testsupport::PlaybackContent;
using testsupport::PlaybackFolder;
using testsupport::RegisterWrite;
using testsupport::ScopeBoardUnderTest;

namespace {

// Arguments that the tests vary; the fixed ones stand in the Call functions. The defaults describe
// a configuration that a new object accepts without any board, since planning is off. ConfigureDSO
// writes into fs, inA, outA, clock and fs2, so an Args that has been through a successful call no
// longer holds its defaults; take a fresh one where the inputs matter.
struct Args {
    double rate = 10.3125;
    double factor = 32;
    int patternLength = 127;
    bool patternProcessing = false;
    int clockMode = 1;
    double referenceClock = 156.25;
    bool plan = false;
    // Differs from the 156.25 reference clock, so a result shows which of the two the sampling
    // frequency came from.
    double fs = 55.5;  // argument 19
    int coding = 1;
    // They start at zero, so a value written back (50, 250 and the clock) can be told from one
    // left untouched.
    double inA = 0, outA = 0, clock = 0, fs2 = 0;  // arguments 24..27
    int channel = 0;
    bool highGain = true;
};

// The 43-argument form. The Args is taken by non-const reference because five of its members are
// passed on as in/out values. Some constants are chosen to be recognisable in the image
// afterwards, such as auxiliary sampling 3 and compensation offset 1.5; the 7 after the 80 differs
// from the 129 samples per UI that the tests expect.
bool Call(QXDSOAPI& api, Args& a) {
    return api.ConfigureDSO(a.rate, a.factor, a.patternLength, false, a.patternProcessing,
                            static_cast<E_CLOCK_MODE>(a.clockMode), a.referenceClock, 0.2, 0.8, a.plan, 3, 1.5, 0.0,
                            250.0, 1.0, 1.0, false, 20, a.fs, static_cast<E_SIGNAL_CODING>(a.coding), 80, 7, false,
                            a.inA, a.outA, a.clock, a.fs2, a.channel, 0.001, true, -3.0, false, 0.75, true, -2.0,
                            a.highGain, false, 0.75, false, false, false, 0.0, 19.3);
}

// The cast of the record factor to int is what selects the other overload. It drops any fraction,
// so this helper suits whole factors such as 32.
bool CallInt(QXDSOAPI& api, Args& a) {
    return api.ConfigureDSO(a.rate, static_cast<int>(a.factor), a.patternLength, false, a.patternProcessing,
                            static_cast<E_CLOCK_MODE>(a.clockMode), a.referenceClock, 0.2, 0.8, a.plan, 3, 1.5, 0.0,
                            250.0, 1.0, 1.0, false, 20, a.fs, static_cast<E_SIGNAL_CODING>(a.coding), 80, 7, false,
                            a.inA, a.outA, a.clock, a.fs2, a.channel, 0.001, true, -3.0, false, 0.75, true, -2.0,
                            a.highGain, false, 0.75, false, false, false, 0.0, 19.3);
}

// Leaves out arguments 24 to 27, hence 43 - 4 = 39. Only fs can be written back here; inA, outA,
// clock and fs2 keep the values the caller gave them.
bool Call39(QXDSOAPI& api, Args& a) {
    return api.ConfigureDSO(a.rate, a.factor, a.patternLength, false, a.patternProcessing,
                            static_cast<E_CLOCK_MODE>(a.clockMode), a.referenceClock, 0.2, 0.8, a.plan, 3, 1.5, 0.0,
                            250.0, 1.0, 1.0, false, 20, a.fs, static_cast<E_SIGNAL_CODING>(a.coding), 80, 7, false,
                            a.channel, 0.001, true, -3.0, false, 0.75, true, -2.0, a.highGain, false, 0.75, false,
                            false, false, 0.0, 19.3);
}

// Compares twelve fields one by one instead of the raw bytes: padding between fields may differ in
// equal records, and a failure then names its field. A field added to the record is not covered
// until it gets a line here.
void ExpectSameImage(const QXDSOAPI::ConfigurationParams& x, const QXDSOAPI::ConfigurationParams& y) {
    EXPECT_EQ(x.dataRate, y.dataRate);
    EXPECT_EQ(x.recordFactor, y.recordFactor);
    EXPECT_EQ(x.patternLength, y.patternLength);
    EXPECT_EQ(x.samplesPerUi, y.samplesPerUi);
    EXPECT_EQ(x.auxiliarySampling, y.auxiliarySampling);
    EXPECT_EQ(x.compensationOffset, y.compensationOffset);
    EXPECT_EQ(x.signalCoding, y.signalCoding);
    EXPECT_EQ(x.inputChannel, y.inputChannel);
    EXPECT_EQ(x.scopeNoise, y.scopeNoise);
    EXPECT_EQ(x.tiaGainThreshold1, y.tiaGainThreshold1);
    EXPECT_EQ(x.tiaGainMode, y.tiaGainMode);
    EXPECT_EQ(x.bandwidthSelectionRate, y.bandwidthSelectionRate);
}

}  // namespace

// With the plan switch off the requested 55.5 is kept as the sampling frequency and also copied to
// the second entry, while the clock entry receives the reference clock.
TEST(QXDSOAPIConfigure, InOutValuesAndRecordLayoutWithoutPlanning) {
    QXDSOAPI api;
    Args a;
    EXPECT_TRUE(Call(api, a));
    EXPECT_EQ(a.fs, 55.5);
    EXPECT_EQ(a.fs2, 55.5);
    EXPECT_EQ(a.inA, 50.0);
    EXPECT_EQ(a.outA, 250.0);
    EXPECT_EQ(a.clock, 156.25);
    double fs = 0;
    EXPECT_TRUE(api.GetSamplingFrequency(&fs));
    EXPECT_EQ(fs, 55.5);
    // Factor 32 gives 16384 samples here and factor 8 gives 4096 in a later test, in both cases
    // 512 per unit of the factor. 16384 / 127 is just over 129, the expected number of samples per
    // UI.
    EXPECT_EQ(api.recordLength, 16384);
    EXPECT_EQ(api.configuration.samplesPerUi, 129);
    EXPECT_EQ(api.configuration.tiaGainMode, TIA_GAIN_HIGH);
    // The -2.0 passed by Call does not end up here; this field keeps the -1.0 of a new object.
    EXPECT_EQ(api.configuration.tiaGainThreshold2, -1.0);
    EXPECT_EQ(api.configuration.compensationOffset, 1.5);
    EXPECT_EQ(api.configuration.auxiliarySampling, 3);
    // The exact size matters: whole symbols would give 127 * 129 = 16383, only one less than the
    // record length.
    EXPECT_EQ(api.gaussianKernel.size(), 16384u);  // pattern processing off: the record length

    // The int form and the 39-argument form give the same result and image.
    const QXDSOAPI::ConfigurationParams image = api.configuration;
    // Both helpers have the same signature, so the braces form a list of function pointers. Each
    // form gets its own object and Args, otherwise it could pass on values left by the form
    // before.
    for (auto form : {CallInt, Call39}) {
        QXDSOAPI other;
        Args b;
        EXPECT_TRUE(form(other, b));
        ExpectSameImage(other.configuration, image);
        EXPECT_EQ(b.fs, 55.5);
        EXPECT_EQ(other.recordLength, 16384);
    }
}

// The filter file is applied on top of an existing configuration, and configuring again takes its
// effect on the image away. Only the lines that were read survive, so they can't be used to tell
// whether the filter settings are in force.
TEST(QXDSOAPIConfigure, ALaterConfigurationUndoesTheFilterFileSettingsButKeepsItsLines) {
    testsupport::TempFolder folder;
    folder.WriteFile("lines.txt", "FIR:\n0,1,0\n");
    QXDSOAPI api;
    Args a;
    ASSERT_TRUE(Call(api, a));
    // Passing 7 replaces the computed 129, and pattern processing becomes active although the Args
    // had it switched off.
    ASSERT_TRUE(api.ConfigureFilters(7, folder / "lines.txt"));
    EXPECT_EQ(api.configuration.samplesPerUi, 7);
    EXPECT_TRUE(api.activePatternProcessing);

    // A fresh Args, because the first call wrote into the other one.
    Args again;
    EXPECT_TRUE(Call(api, again));
    EXPECT_EQ(api.configuration.samplesPerUi, 129);
    EXPECT_FALSE(api.activePatternProcessing);
    EXPECT_EQ(api.filterConfigurationLines, (std::vector<std::string>{"FIR:", "0,1,0"}));
}

// PLL settings made before ConfigureDSO do not survive it, so a caller has to set them after
// configuring.
TEST(QXDSOAPIConfigure, ClockSettersAreResetAndUnusableSamplingFrequenciesRefused) {
    QXDSOAPI api;
    api.ConfigurePLL(true);
    api.ConfigureWidePLL_Bandwidth(BW_3);
    Args a;
    a.highGain = false;
    EXPECT_TRUE(Call(api, a));
    EXPECT_FALSE(api.configuration.tiPll);
    EXPECT_EQ(api.configuration.widePllBandwidth, BW_9);
    EXPECT_EQ(api.configuration.tiaGainMode, TIA_GAIN_LOW);

    // The same object held a valid 55.5 from the call above. After a refused value
    // GetSamplingFrequency fails as well, so the earlier frequency does not stay in use.
    for (double bad : {std::nan(""), 0.0, -3.0, HUGE_VAL}) {
        Args b;
        b.fs = bad;
        EXPECT_FALSE(Call(api, b)) << bad;
        double fs = 0;
        EXPECT_FALSE(api.GetSamplingFrequency(&fs));
    }
    // Record factors and pattern lengths that give no record.
    for (auto change : std::vector<std::pair<double, int>>{{0.0, 127}, {std::nan(""), 127}, {1e12, 127}, {32, 0}}) {
        // Zero and NaN give no sample count, 1e12 is beyond the range of a 32-bit int, and a
        // pattern length of 0 is refused even with the usable factor 32.
        Args b;
        b.factor = change.first;
        b.patternLength = change.second;
        EXPECT_FALSE(Call(api, b));
    }
}

// The settings are filled in only when coding 2 and pattern processing come together. Their symbol
// text equals the clean reference, so that reference has to be built before the settings are
// complete.
TEST(QXDSOAPIConfigure, PamProcessingSetsTheTdecqSettings) {
    QXDSOAPI api;
    Args a;
    a.coding = 2;
    a.patternProcessing = true;
    EXPECT_TRUE(Call(api, a));
    EXPECT_EQ(api.tdecqParams.symbolRate, 10.3125);
    EXPECT_EQ(api.tdecqParams.samplesPerUi, 129);
    EXPECT_EQ(api.tdecqParams.tapCount, 5);
    EXPECT_EQ(api.tdecqParams.bandwidthFactor, 0.75);
    EXPECT_EQ(api.tdecqParams.symbolText, api.cleanReference);
    EXPECT_EQ(api.tdecqParams.targetSymbolErrorRatio, 0.00048);
    // With pattern processing on the kernel covers whole symbols, 127 * 129 = 16383 values,
    // instead of the record length.
    EXPECT_EQ(api.gaussianKernel.size(), 127u * 129u);

    // Pattern processing off: the settings are left alone.
    QXDSOAPI other;
    // A marker that a real symbol rate of 10.3125 would overwrite, so an untouched record can be
    // recognised.
    other.tdecqParams.symbolRate = 1.0;
    Args b;
    b.coding = 2;
    EXPECT_TRUE(Call(other, b));
    EXPECT_EQ(other.tdecqParams.symbolRate, 1.0);
}

// A usable frequency in the file wins whether planning is on or off. Without one the plan switch
// decides: on gives the reference clock 156.25, off gives the 55.5 of the argument. No board is
// needed in any of the cases, not even with planning on.
TEST(QXDSOAPIConfigurePlayback, SamplingFrequencyFromTheFileAndNoBoard) {
    ScopedVirtualTime time;
    PlaybackFolder folder;
    struct Case {
        std::vector<std::string> extra;
        std::optional<double> fileFs;
        bool plan;
        double expected;
    };
    // Enough filler to push the sampling header beyond the part of the file that is searched for
    // it.
    std::vector<std::string> lines45(45, "x");
    const std::vector<Case> cases = {
        {{}, 70.125, true, 70.125},
        {{}, 70.125, false, 70.125},
        {lines45, 70.125, true, 156.25},  // the header after line 45: the reference clock
        {{}, std::nan(""), true, 156.25},  // no usable value counts as a missing line
        {{}, std::nullopt, false, 55.5},
    };
    // Every case writes the same file name again, so the connection has to be made after the
    // write, on a new object.
    for (const Case& c : cases) {
        PlaybackContent content;
        content.extraLines = c.extra;
        content.samplingMHz = c.fileFs;
        content.samples = std::vector<double>(8, 0.1);
        const std::string path = folder.Write("p.txt", content);
        QXDSOAPI api;
        ASSERT_TRUE(api.ConnectToDSO("", false, 0, false, {path}));
        Args a;
        a.plan = c.plan;
        EXPECT_TRUE(Call(api, a));
        double fs = 0;
        EXPECT_TRUE(api.GetSamplingFrequency(&fs));
        EXPECT_EQ(fs, c.expected);
        // The value used is also written back to the caller, replacing the 55.5 that was passed
        // in.
        EXPECT_EQ(a.fs, c.expected);
    }
}

// Two identical configurations run on one connection. The first has to read the calibration image
// and the second must manage without it; then the record is pointed at an address that does not
// answer.
TEST(QXDSOAPIConfigureLive, CalibrationOnceThenDividerPlanAndBandwidth) {
    ScopedVirtualTime time;
    ScopeBoardUnderTest sim(false);
    ASSERT_TRUE(sim.board->Listening()) << sim.board->Error();
    testsupport::CalibrationImage image;
    image.AddArray(0, 1, {0.5});
    image.WriteTo(*sim.board);
    // Board 7301 of the Si5326 kind: raw id 0x4901 and register 31 not 2.
    sim.board->SetRegisters({{20, 0x4901}, {31, 0}});
    testsupport::TempFolder folder;
    QXDSOAPI api;
    api.configurationBase = folder.Path() + "/";
    ASSERT_TRUE(api.Connect(testsupport::LegacyScopeRecord()));

    // Connect has already exchanged data with the board. Clearing here makes the counts and the
    // write list belong to the configuration alone.
    sim.board->ClearImageCounts();
    sim.board->ClearWrites();
    Args a;
    a.plan = true;
    a.clockMode = 0;
    EXPECT_TRUE(Call(api, a));
    EXPECT_GT(sim.board->ImageBytesRead(), 0u);
    const std::vector<RegisterWrite> w = sim.board->Writes();
    // Each pair is register word and value, in the order the board must see them. The first word
    // selects device 3, register 2: (3 << 11) | 2 = 6146. Registers 262 and 263 are each written
    // twice with different values, so a comparison by position is needed; a lookup by register
    // would miss a changed order.
    const uint16_t expected[][2] = {{(3 << 11) | 2, 0xCE35}, {257, 1},   {262, 0}, {263, 0x16},
                                    {262, 1},                {263, 0xE4}, {29, 0x800}};
    // Must be an ASSERT: with more than seven writes the loop below would read past the end of the
    // expected table.
    ASSERT_EQ(w.size(), 7u);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].word, expected[i][0]) << i;
        EXPECT_EQ(w[i].value, expected[i][1]) << i;
    }
    // The planned frequency is not a fixed number here; what counts is that the caller gets the
    // same value the object keeps.
    EXPECT_EQ(a.fs, api.samplingFrequency);

    sim.board->ClearImageCounts();
    Args b;
    b.plan = true;
    b.clockMode = 0;
    EXPECT_TRUE(Call(api, b));
    EXPECT_EQ(sim.board->ImageBytesRead(), 0u);

    // A board that does not answer: the planning leaves the flag false.
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    // Storing the record contacts nobody, so the missing board is noticed only when the planning
    // tries to reach it.
    std::strcpy(p.address, "127.0.0.254");
    api.UpdateConnectionParams(p);
    Args c;
    c.plan = true;
    EXPECT_FALSE(Call(api, c));
    EXPECT_EQ(c.fs, 156.25);  // written back: the reference clock of the plan switch
}

// Planning can fail after the new settings have been taken over. Everything derived from them must
// then still belong to the new record, so a failed call must not leave a mix of old and new. The
// expected data comes from a second object that gets the same settings without planning.
TEST(QXDSOAPIConfigureLive, AFailedPlanningStillPreparesTheNewRecordAndWritesBack) {
    ScopedVirtualTime time;
    // The new record: PAM4 with pattern processing, 31 symbols, record factor 8.
    Args next;
    next.factor = 8;
    next.patternLength = 31;
    next.coding = 2;
    next.patternProcessing = true;
    // Differs from the default 156.25, so the clock written back can only come from this
    // configuration.
    next.referenceClock = 125.0;
    // What it prepares where nothing can fail: no planning.
    QXDSOAPI reference;
    // Mode 0 is the TDR mode, in which the time step and window bounds compared further down are
    // laid out.
    reference.configuration.measurementMode = 0;
    // A copy, because Call writes into its Args and next is used again for the planned run.
    Args r = next;
    ASSERT_TRUE(Call(reference, r));

    // A previous configuration, then the new one planned on a board that
    // does not answer.
    QXDSOAPI api;
    api.configuration.measurementMode = 0;
    // Fills the object with data for 127 symbols and factor 32 first. Anything the failed call did
    // not renew would show up as a leftover of this configuration.
    Args previous;
    previous.coding = 2;
    previous.patternProcessing = true;
    ASSERT_TRUE(Call(api, previous));
    QXDSO::ConnectionParams p = testsupport::LegacyScopeRecord();
    std::strcpy(p.address, "127.0.0.254");
    api.UpdateConnectionParams(p);
    Args a = next;
    a.plan = true;
    a.fs = 55.5;
    EXPECT_FALSE(Call(api, a));
    double fs = 0;
    // The record is prepared, yet no sampling frequency is valid: false from ConfigureDSO does not
    // mean that nothing changed, but the frequency can't be used.
    EXPECT_FALSE(api.GetSamplingFrequency(&fs));

    // Factor 8 gives 4096; the previous configuration had 16384.
    EXPECT_EQ(api.recordLength, 4096);
    EXPECT_EQ(api.gaussianKernel, reference.gaussianKernel);
    EXPECT_EQ(api.cleanReference, reference.cleanReference);
    EXPECT_EQ(api.tdecqParams.patternLength, 31);
    EXPECT_EQ(api.tdecqParams.samplesPerUi, reference.tdecqParams.samplesPerUi);
    EXPECT_EQ(api.tdecqParams.symbolText, reference.cleanReference);
    EXPECT_EQ(api.tdrTimeStep, reference.tdrTimeStep);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(api.tdrWindowBounds[i], reference.tdrWindowBounds[i]) << i;
    // Bound by reference, to look at the connection manager's own record, which has to follow the
    // new pattern length and factor too.
    const JitterDeembeddingPARAMS& j = api.connectionManager.jitterDeembeddingParams;
    EXPECT_EQ(j.patternLength, 31);
    EXPECT_EQ(j.samplesPerUI, reference.configuration.samplesPerUi);
    EXPECT_EQ(j.recordFactor, 8);
    // All five entries written back: with the plan switch on the sampling
    // frequency is the reference clock.
    EXPECT_EQ(a.fs, 125.0);
    EXPECT_EQ(a.inA, 50.0);
    EXPECT_EQ(a.outA, 250.0);
    EXPECT_EQ(a.clock, 125.0);
    EXPECT_EQ(a.fs2, 125.0);
}

// The channel check comes before anything is stored or sent. This refusal therefore leaves the
// object as it was, unlike a failed planning, which leaves the new record in place.
TEST(QXDSOAPIConfigureLive, InputChannelOutsideTheBoardIsRefusedBeforeAnyTraffic) {
    ScopedVirtualTime time;
    ScopeBoardUnderTest sim(false);
    ASSERT_TRUE(sim.board->Listening()) << sim.board->Error();
    sim.board->SetRegisters({{20, 0x4901}, {31, 0}});  // board 7301: one channel
    testsupport::TempFolder folder;
    QXDSOAPI api;
    api.configurationBase = folder.Path() + "/";  // a planning that ran would write here
    ASSERT_TRUE(api.Connect(testsupport::LegacyScopeRecord()));
    // Taken after Connect and as a copy; a reference would compare the image with itself.
    const QXDSOAPI::ConfigurationParams before = api.configuration;
    const int recordLength = api.recordLength;
    for (int channel : {1, 7, 8, 16, -1}) {
        SCOPED_TRACE(channel);
        sim.board->ClearReceived();
        // The count runs on over the whole test, so each channel compares against its own starting
        // value, while the received words are cleared.
        const size_t connections = sim.board->Server().ConnectionsAccepted();
        Args a;
        a.plan = true;
        a.channel = channel;
        EXPECT_FALSE(Call(api, a));
        // The same Args can be used again because the refused first call wrote nothing into it.
        EXPECT_FALSE(Call39(api, a));
        EXPECT_EQ(sim.board->Server().ConnectionsAccepted(), connections);
        EXPECT_TRUE(sim.board->Received().empty());
        // Nothing was stored: the image, the record and the in/out values.
        ExpectSameImage(api.configuration, before);
        EXPECT_EQ(api.recordLength, recordLength);
        EXPECT_EQ(a.fs, 55.5);
        EXPECT_EQ(a.inA, 0.0);
    }
    // A board whose channel count is not known yet takes channels 0..7.
    const struct {
        int channel;
        bool accepted;
    } unknown[] = {{0, true}, {7, true}, {8, false}, {16, false}, {-1, false}};
    // Each channel gets an object that has never connected, so no channel count is known. Planning
    // is off as well, so the accepted channels 0 and 7 need no board.
    for (const auto& c : unknown) {
        QXDSOAPI fresh;
        Args a;
        a.channel = c.channel;
        EXPECT_EQ(Call(fresh, a), c.accepted) << c.channel;
    }
}

// The reader opens a fixed file name relative to the working directory, so the test moves into a
// temporary folder and remembers where it was.
TEST(QXDSOAPITdrReference, OneValuePerLine) {
    testsupport::TempFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    QXDSOAPI api;
    EXPECT_FALSE(api.ReadReferenceTDRFile());
    EXPECT_TRUE(api.tdrReference.empty());
    // A line that is no number still takes its place as 0.0, so "abc" becomes the third value and
    // 7 stays the fourth.
    folder.WriteFile("TDR_Reference", "0.25\n-1e-3\nabc\n7\n");
    EXPECT_TRUE(api.ReadReferenceTDRFile());
    EXPECT_EQ(api.tdrReference, (std::vector<double>{0.25, -1e-3, 0.0, 7.0}));
    // Reading again replaces the list; appending would give 8 values.
    EXPECT_TRUE(api.ReadReferenceTDRFile());
    EXPECT_EQ(api.tdrReference.size(), 4u);

    // In TDR mode the configuration reads it and lays out the windows.
    QXDSOAPI tdr;
    tdr.configuration.measurementMode = 0;
    // The five in/out entries as one array, with the sampling frequency first.
    double io[5] = {55.5, 0, 0, 0, 0};
    QXDSOAPI::ConfigurationParams params = tdr.configuration;
    // A new object has planning switched on, which would need a board.
    params.samplingPlan = false;
    EXPECT_TRUE(tdr.Configure(params, io));
    EXPECT_EQ(tdr.tdrReference.size(), 4u);
    EXPECT_FALSE(tdr.tdrKernel.empty());
    double step = 0;
    tdr.GetTimeBase(step, 127, 10.3125, 16384);
    EXPECT_EQ(tdr.tdrTimeStep, step);
    // The cast cuts the fraction off instead of rounding: a step of 0.7 would give 1714 from
    // 1714.28.
    EXPECT_EQ(tdr.tdrWindowBounds[0], static_cast<int>(1200 / step));
    // Goes back before the temporary folder goes out of scope, so the process does not stay in a
    // folder about to be removed.
    ASSERT_EQ(chdir(previous), 0);
}
