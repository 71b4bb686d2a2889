/*
 * Runs the pattern generator WaveformBuilder::PRBS and judges its sample records by reading
 * symbols, levels and edge positions back out of them. Input and Clean build a valid request, each
 * test changes a few fields, and a Record receives the output in a buffer prefilled with a marker
 * value. Most signal checks compare against a clean run or a known symbol sequence, allowing for
 * the scaling of the output to its peak and its rounding. Random impairments depend on the
 * builder's time, which the tests pin to make runs repeatable.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "awg/WaveformBuilder.h"
#include "awg/WaveformBuilderClock.h"
#include "awg/WaveformBuilderPam4Patterns.h"
#include "signal/PRBS.h"

namespace {

// Lies outside the ±100 range of the requests that are checked for untouched output, so a written
// sample cannot be mistaken for it.
constexpr double kUntouched = -999.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kS = 25e9;  // sample rate of the records below (25e9 Hz, OSR 1.0)

// Output target for one PRBS call. out.samples points into this object's own buffer, so a copied
// Record would still write to the buffer of the first one; create a new Record for each call
// instead.
struct Record {
    std::vector<double> buffer = std::vector<double>(33600, kUntouched);
    outputData out;
    Record() {
        out.samples = buffer.data();
        out.lineRate = -1.0;
        out.frequency = -2.0;
    }
    // Compares exactly with the marks set by the constructor. It also needs count to be 0 in a new
    // outputData.
    bool Untouched() const {
        return out.count == 0 && out.lineRate == -1.0 && out.frequency == -2.0 &&
               std::all_of(buffer.begin(), buffer.end(), [](double v) { return v == kUntouched; });
    }
    // Copies just the out.count samples that were produced; the marker values behind them would
    // spoil comparisons and statistics.
    std::vector<double> Samples() const { return std::vector<double>(buffer.begin(), buffer.begin() + out.count); }
};

// A symbol rate whose pattern period is `periodSamples` samples at 25e9 Hz.
inputData Input(int patternLength, double periodSamples, int amplitude = 100, bool keep = true) {
    inputData in;
    in.lineRate = 25e9;
    in.osrFactor = 1.0;
    // The request carries the symbol rate, not the pattern repetition rate. For 127 symbols in
    // 3360 samples it is 127 × 25e9 / 3360 ≈ 944.9e6, which repeats the pattern at about 7.44e6.
    in.frequency = patternLength * kS / periodSamples;
    in.amplitude = amplitude;
    in.keepLineRate = keep;
    return in;
}

// Leaves the impairments at their defaults, so a test sees the effect of the ones it enables
// itself.
PRBSAdvInputs Clean(double bandwidth = 35e9) {
    PRBSAdvInputs adv;
    adv.bandwidth = bandwidth;
    return adv;
}

// The symbol under the middle of each unit interval of the first pattern period.
std::string Decode(const Record& r, int n, bool nrz, int amplitude) {
    // Uses the planned rates of the record, not the requested ones. The line rate equals the
    // sample rate here because the requests use OSR 1.0.
    const double samplesPerSymbol = r.out.lineRate / r.out.frequency;
    std::string s;
    for (int j = 0; j < n; ++j) {
        // With 3360 samples for 127 symbols a symbol lasts about 26.46 samples, so symbols 0 and 1
        // are read at samples 13 and 40.
        const double v = r.buffer[static_cast<size_t>(std::lround((j + 0.5) * samplesPerSymbol))];
        if (nrz) {
            s += v > 0 ? '1' : '0';
        } else {
            // The thresholds lie midway between the levels −A, −A/3, A/3 and A. For A = 90 they
            // are −60, 0 and 60, so a sample of 30 reads as symbol 2.
            const int level = v < -2.0 * amplitude / 3 ? 0 : (v < 0 ? 1 : (v < 2.0 * amplitude / 3 ? 2 : 3));
            s += static_cast<char>('0' + level);
        }
    }
    return s;
}

// Delays a periodic pattern: each symbol moves `by` places later and the end wraps to the front,
// so "abcd" by 1 becomes "dabc". `by` must not be negative, as the index would then fall below 0.
std::string Rotate(const std::string& s, int by) {
    const int n = static_cast<int>(s.size());
    std::string out(s);
    for (int i = 0; i < n; ++i) out[static_cast<size_t>((i + by) % n)] = s[static_cast<size_t>(i)];
    return out;
}

// Crossings of zero in samples (linear interpolation), rising or falling.
std::vector<double> Crossings(const std::vector<double>& v) {
    std::vector<double> c;
    for (size_t k = 0; k + 1 < v.size(); ++k) {
        // Zero counts as positive, so an edge that lands on a zero sample is found once, not
        // twice. The signs differ, so the divisor cannot be 0: −30 followed by 90 gives k + 0.25.
        if ((v[k] < 0) != (v[k + 1] < 0)) c.push_back(k + v[k] / (v[k] - v[k + 1]));
    }
    return c;
}

// Holds channel files for one test and removes them at its end. It has to outlive the PRBS calls,
// which get only a path and open the file themselves.
class TempFolder {
public:
    TempFolder() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/waveform_prbs_XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        // The files go first, since rmdir removes empty directories only.
        for (const std::string& f : files_) unlink(f.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string file = path_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(file) << text;
        files_.push_back(file);
        return file;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// A two-port file with flat |S21| and a pure delay, 0 to 100 GHz.
std::string ChannelFile(double magnitude, double delaySeconds) {
    std::string text = "! flat channel with a delay\n# Hz S MA R 50\n";
    for (int i = 0; i <= 1000; ++i) {
        const double f = i * 1e8;
        // A delay is a phase that falls linearly with frequency. One symbol of 3360/127 samples
        // (about 1.058 ns) turns it by 38.1 degrees per 100 MHz step, well below the half turn at
        // which the wrapped angles would become ambiguous.
        double angle = -360.0 * f * delaySeconds;
        angle = std::remainder(angle, 360.0);
        // Columns are frequency, then magnitude and angle of S11, S21, S12 and S22. The
        // reflections are 0 and both directions carry the same transmission.
        text += std::to_string(f) + " 0 0 " + std::to_string(magnitude) + " " + std::to_string(angle) +
                " " + std::to_string(magnitude) + " " + std::to_string(angle) + " 0 0\n";
    }
    return text;
}

}  // namespace

TEST(PrbsPatterns, StoredPam4PatternsHoldTheirSymbolCounts) {
    struct Case {
        int length;
        int counts[4];
    };
    // Symbols are bit pairs taken from a sequence of odd period, so over 127 symbols each bit
    // position starts one pair. The all-zero register state does not occur, which leaves the pair
    // 00 one short: 31 against 32.
    const Case cases[] = {{127, {31, 32, 32, 32}}, {511, {127, 128, 128, 128}}, {2047, {511, 512, 512, 512}}};
    for (const Case& c : cases) {
        const std::string p = StoredPam4Pattern(c.length);
        ASSERT_EQ(p.size(), static_cast<size_t>(c.length));
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(std::count(p.begin(), p.end(), static_cast<char>('0' + d)), c.counts[d]) << c.length << " " << d;
        }
    }
    // Worked by hand from the first bits 0010100 and b[k] = b[k−7] ⊕ b[k−6].
    EXPECT_EQ(StoredPam4Pattern(127).substr(0, 7), "0220330");
    // 001000110 with b[k] = b[k−9] ⊕ b[k−5]: bits 001000110 0001 … → 0 2 0 3 0 0 …
    EXPECT_EQ(StoredPam4Pattern(511).substr(0, 6), "020300");
    // A length without a stored pattern gives an empty string. The next test expects the generator
    // to refuse PAM4 with 255 symbols.
    EXPECT_EQ(StoredPam4Pattern(255), "");
    EXPECT_EQ(StoredPam4Pattern(0), "");
}

TEST(PrbsGenerator, InvalidRequestsReturn4AndLeaveTheOutputUntouched) {
    TempFolder folder;
    // The file exists and can be read but holds a comment line and no data. The folder is declared
    // before the cases because their paths are used in the loop further down.
    const std::string empty = folder.Write("empty.s2p", "! nothing\n");
    struct Case {
        const char* what;
        inputData in;
        int n;
        bool nrz;
        PRBSAdvInputs adv;
    };
    std::vector<Case> cases;
    // Takes the request and the impairments by value, so the blocks below can go on changing one
    // object without altering cases already added.
    auto add = [&](const char* what, inputData in, int n, bool nrz, PRBSAdvInputs adv) {
        cases.push_back({what, in, n, nrz, adv});
    };
    // The valid starting point, accepted near the end of this test. A case built on it therefore
    // fails for the field it changes.
    const inputData ok = Input(127, 3360);
    add("pattern length 0", ok, 0, true, Clean());
    {
        inputData in = ok;
        // S/1.5 is about 16.67e9 symbols per second, and this is 0.1 % above it. The pattern still
        // repeats at only about 131e6, so the repetition limit is not what rejects it.
        in.frequency = kS / 1.5 * 1.001;
        add("symbol rate above S/1.5", in, 127, true, Clean());
    }
    // A period of 33,936 samples does not fit into the longest record of 33,600.
    add("pattern repetition below S/33,600", Input(127, 33600 * 1.01), 127, true, Clean());
    add("bandwidth 0", ok, 127, true, Clean(0));
    {
        PRBSAdvInputs adv = Clean();
        adv.firEnable = true;
        adv.firTaps[3] = 1001;
        add("FIR tap 1001", ok, 127, true, adv);
        adv.firTaps[3] = -1001;
        add("FIR tap -1001", ok, 127, true, adv);
        // The filter stays enabled but has no tap left, which would give an all-zero signal with
        // no peak to scale by.
        adv.firTaps[3] = 0;
        add("FIR all taps 0", ok, 127, true, adv);
    }
    {
        PRBSAdvInputs adv = Clean();
        adv.noiseEnable = true;
        adv.noiseSigma = -1;
        add("noise sigma -1", ok, 127, true, adv);
        // Starting from a clean set again switches the previous impairment off, so one fault is
        // tested at a time.
        adv = Clean();
        adv.randomJitterEnable = true;
        adv.randomJitter = -0.1;
        add("random jitter -0.1", ok, 127, true, adv);
        adv = Clean();
        adv.sinusoidalJitter1Enable = true;
        adv.sinusoidalJitter1Amplitude = -1;
        // A valid frequency, so that the amplitude alone is at fault.
        adv.sinusoidalJitter1Frequency = 1;
        add("SJ1 amplitude -1", ok, 127, true, adv);
        adv = Clean();
        adv.sinusoidalJitter2Enable = true;
        adv.sinusoidalJitter2Amplitude = 1;
        adv.sinusoidalJitter2Frequency = 0;
        add("SJ2 frequency 0", ok, 127, true, adv);
        // Infinity is not negative, so a check for values below 0 would let it through.
        const double inf = std::numeric_limits<double>::infinity();
        adv = Clean();
        adv.noiseEnable = true;
        adv.noiseSigma = inf;
        add("noise sigma infinite", ok, 127, true, adv);
        adv = Clean();
        adv.randomJitterEnable = true;
        adv.randomJitter = inf;
        add("random jitter infinite", ok, 127, true, adv);
        adv = Clean();
        adv.sinusoidalJitter1Enable = true;
        adv.sinusoidalJitter1Amplitude = inf;
        adv.sinusoidalJitter1Frequency = 1;
        add("SJ1 amplitude infinite", ok, 127, true, adv);
        adv = Clean();
        adv.sinusoidalJitter2Enable = true;
        adv.sinusoidalJitter2Amplitude = inf;
        adv.sinusoidalJitter2Frequency = 1;
        add("SJ2 amplitude infinite", ok, 127, true, adv);
        adv = Clean();
        adv.sparamEnable = true;
        adv.sparamFile = empty;
        add("channel file without data", ok, 127, true, adv);
        adv.sparamFile = "/nonexistent/channel.s2p";
        add("missing channel file", ok, 127, true, adv);
    }
    {
        inputData in = ok;
        in.osrFactor = 1.25;
        add("OSR 1.25", in, 127, true, Clean());
        in = ok;
        in.lineRate = 24.9e9;
        add("line rate 24.9e9", in, 127, true, Clean());
        in = ok;
        in.amplitude = 0;
        add("amplitude 0", in, 127, true, Clean());
        in = ok;
        // With one symbol the repetition rate equals the symbol rate. 15e9 lies between S/2 =
        // 12.5e9 and S/1.5 = 16.67e9, so it passes the symbol rate limit and fails the repetition
        // limit.
        in.frequency = 0.6 * kS;
        add("repetition above S/2", in, 1, true, Clean());
    }
    add("PAM4 with 255 symbols", Input(255, 3360), 255, false, Clean());
    for (const Case& c : cases) {
        Record r;
        EXPECT_EQ(WaveformBuilder::PRBS(c.in, r.out, c.n, c.nrz, true, c.adv), 4) << c.what;
        EXPECT_TRUE(r.Untouched()) << c.what;
    }
    // Out-of-range values of disabled impairments are not looked at.
    PRBSAdvInputs ignored = Clean();
    // None of the matching enable flags is set, so the call has to succeed in spite of these
    // values.
    ignored.noiseSigma = -5;
    ignored.randomJitter = -5;
    ignored.sinusoidalJitter1Frequency = -3;
    ignored.firTaps[0] = 5000;
    Record r;
    EXPECT_EQ(WaveformBuilder::PRBS(ok, r.out, 127, true, true, ignored), 0);
    // No sample buffer is assigned here, and the call must return 4 although the request itself is
    // valid.
    outputData none;
    EXPECT_EQ(WaveformBuilder::PRBS(ok, none, 127, true, true, Clean()), 4);
}

TEST(PrbsGenerator, LevelsAndSymbolsOfNrzAndPam4) {
    // One pattern period of 3360 samples (26.5 samples per symbol) and a
    // sharp band limit: each symbol's middle sits on its level.
    struct Case {
        bool nrz;
        bool gray;
        std::string expected;  // the symbols as read back from the levels −A, −A/3, A/3, A
    };
    std::string gray = StoredPam4Pattern(127);
    // Gray coding swaps the two upper levels, so the levels from bottom to top stand for 00, 01,
    // 11 and 10 and neighbours differ in one bit. For NRZ the flag must change nothing, hence the
    // same expected sequence in the first two cases.
    for (char& c : gray) c = c == '2' ? '3' : (c == '3' ? '2' : c);
    const Case cases[] = {
        {true, true, PRBS::GetIdealPrbsSequenceNRZ(127)},
        {true, false, PRBS::GetIdealPrbsSequenceNRZ(127)},
        {false, false, StoredPam4Pattern(127)},
        {false, true, gray},
    };
    for (const Case& c : cases) {
        Record r;
        // Amplitude 90 puts the PAM4 levels at the whole numbers ±30 and ±90, so rounding to
        // integers costs nothing there.
        ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360, 90), r.out, 127, c.nrz, c.gray, Clean()), 0);
        ASSERT_EQ(r.out.count, 3360);
        EXPECT_DOUBLE_EQ(r.out.frequency, 127 * kS / 3360);
        const std::string got = Decode(r, 127, c.nrz, 90);
        // The position at which the pattern starts in the record is left open; the cyclic order of
        // the symbols is what counts.
        EXPECT_TRUE(PRBS::IsRotation(c.expected, got)) << c.nrz << c.gray << "\n" << got << "\n" << c.expected;
        double peak = 0;
        for (double v : r.Samples()) peak = std::max(peak, std::fabs(v));
        // Exact, because the record is scaled until its largest sample reaches the requested
        // amplitude.
        EXPECT_EQ(peak, 90);
        // Mid-symbol samples sit on the levels.
        const double levels[] = {-90, -30, 30, 90};
        for (int j = 0; j < 127; ++j) {
            const double v = r.buffer[static_cast<size_t>(std::lround((j + 0.5) * 3360 / 127.0))];
            double nearest = 1e9;
            for (double l : levels) {
                // For NRZ the two inner levels are skipped, so a sample near ±30 fails instead of
                // passing as a PAM4 level.
                if (!c.nrz || std::fabs(l) == 90) nearest = std::min(nearest, std::fabs(v - l));
            }
            EXPECT_LE(nearest, 1.0) << j;
        }
    }
}

TEST(PrbsGenerator, NrzAcceptsLengthsThatAreNoPrbsPeriod) {
    // 100 symbols: the PRBS7 sequence cut to 100, which loops on its own.
    // 7 symbols (at most 40 reads as an order): the order-3 sequence, repeated.
    struct Case {
        int n;
        std::string expected;
    };
    // The argument is an order here and gives 127 symbols, so it cannot serve as the expected
    // result for n = 7.
    const std::string prbs7 = PRBS::GetIdealPrbsSequenceNRZ(7);
    const std::string order3 = PRBS::GetIdealPrbsSequenceNRZ(3);
    std::string seven;
    for (int j = 0; j < 7; ++j) seven += order3[static_cast<size_t>(j) % order3.size()];
    const Case cases[] = {{100, prbs7.substr(0, 100)}, {7, seven}};
    for (const Case& c : cases) {
        Record r;
        ASSERT_EQ(WaveformBuilder::PRBS(Input(c.n, 3360), r.out, c.n, true, true, Clean()), 0) << c.n;
        ASSERT_EQ(r.out.count, 3360) << c.n;
        EXPECT_DOUBLE_EQ(r.out.frequency, c.n * kS / 3360) << c.n;
        EXPECT_TRUE(PRBS::IsRotation(c.expected, Decode(r, c.n, true, 100))) << c.n;
    }
}

TEST(PrbsGenerator, FirKernelPlacesEachTapOneSymbolApart) {
    Record plain;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), plain.out, 127, true, true, Clean()), 0);
    // The symbols of the unfiltered signal in record order. Using them instead of the ideal
    // sequence removes the open starting position from the comparisons below.
    const std::string base = Decode(plain, 127, true, 100);

    // A single tap −3 at position 1: the signal delayed by a symbol and inverted.
    PRBSAdvInputs delayed = Clean();
    delayed.firEnable = true;
    // The size of a lone tap is lost when the peak is scaled back to 100; its sign and its
    // position remain.
    delayed.firTaps[1] = -3;
    Record r;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), r.out, 127, true, true, delayed), 0);
    // The last symbol wraps to the front, which holds only if the filter treats the pattern as
    // periodic.
    std::string inverted = Rotate(base, 1);
    for (char& c : inverted) c = c == '1' ? '0' : '1';
    EXPECT_EQ(Decode(r, 127, true, 100), inverted);

    // Taps 3, −1: the symbol after a transition at ±A, repeated symbols at ±A/2.
    PRBSAdvInputs emphasis = Clean();
    emphasis.firEnable = true;
    emphasis.firTaps[0] = 3;
    emphasis.firTaps[1] = -1;
    Record e;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), e.out, 127, true, true, emphasis), 0);
    // The filter gives 3·s[j] − s[j−1]. A change of symbol yields ±4 and a repeat ±2, and scaling
    // 4 to 100 makes them ±100 and ±50. The loop starts at 1 because symbol 0 has no predecessor
    // in the string.
    for (int j = 1; j < 127; ++j) {
        const double v = e.buffer[static_cast<size_t>(std::lround((j + 0.5) * 3360 / 127.0))];
        const bool transition = base[static_cast<size_t>(j)] != base[static_cast<size_t>(j - 1)];
        const double sign = base[static_cast<size_t>(j)] == '1' ? 1 : -1;
        EXPECT_NEAR(v, sign * (transition ? 100 : 50), 1.0) << j;
    }
}

TEST(PrbsGenerator, ChannelFromATouchstoneFile) {
    TempFolder folder;
    // One symbol in seconds, about 1.058 ns.
    const double ui = 3360 / 127.0 / kS;
    Record plain;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), plain.out, 127, true, true, Clean()), 0);

    // A flat loss is undone by the normalisation.
    PRBSAdvInputs loss = Clean();
    loss.sparamEnable = true;
    loss.sparamFile = folder.Write("loss.s2p", ChannelFile(0.5, 0.0));
    Record l;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), l.out, 127, true, true, loss), 0);
    // One unit of tolerance covers rounding, as the two signals are rounded to whole numbers after
    // different arithmetic.
    for (int k = 0; k < l.out.count; ++k) ASSERT_NEAR(l.buffer[k], plain.buffer[k], 1.0) << k;

    // A pure delay of one symbol moves the pattern by one symbol.
    PRBSAdvInputs delay = Clean();
    delay.sparamEnable = true;
    delay.sparamFile = folder.Write("delay.s2p", ChannelFile(1.0, ui));
    Record d;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), d.out, 127, true, true, delay), 0);
    // The shift is towards later samples. A wrong sign of the channel phase would rotate the
    // pattern the other way and fail here.
    EXPECT_EQ(Decode(d, 127, true, 100), Rotate(Decode(plain, 127, true, 100), 1));
}

TEST(PrbsGenerator, BandLimitIsCappedAt35GHz) {
    Record capped;
    Record wide;
    Record narrow;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), capped.out, 127, true, true, Clean(35e9)), 0);
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), wide.out, 127, true, true, Clean(100e9)), 0);
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 3360), narrow.out, 127, true, true, Clean(2e9)), 0);
    // Exact equality shows that a request above the cap runs with the same limit, not just a
    // similar one.
    EXPECT_EQ(wide.Samples(), capped.Samples());
    // Guards against the bandwidth being ignored altogether, which would also satisfy the check
    // above.
    EXPECT_NE(narrow.Samples(), capped.Samples());
}

TEST(PrbsGenerator, RepetitionResamplingAndOutputFrequency) {
    // A pattern period of 1740 samples: the record holds two of them.
    Record two;
    // 1740 is 14.5 × 120, so one period is no valid record length while two, 3480 = 29 × 120, are.
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 1740), two.out, 127, true, true, Clean()), 0);
    double lineRate = 0;
    double frequency = 0;
    std::vector<double> axis(33600);
    // Plans with the pattern repetition rate, not the symbol rate, and PRBS has to reach the same
    // plan. Its output frequency is a symbol rate again, hence the factor 127 below.
    const int count = WaveformBuilder::DataConfiguration(25e9, 1.0, kS / 1740, true, 120, 280, lineRate, frequency,
                                                         axis.data());
    ASSERT_EQ(count, 3480);
    EXPECT_EQ(two.out.count, count);
    EXPECT_EQ(two.out.lineRate, lineRate);
    EXPECT_DOUBLE_EQ(two.out.frequency, 127 * frequency);
    for (int k = 0; k < 1740; ++k) ASSERT_NEAR(two.buffer[k], two.buffer[k + 1740], 1.0) << k;

    // The frequency kept: the line rate moves instead, and the symbol rate stays.
    Record kept;
    // 1759 shares no factor with 120, so an exact fit would need 211,080 samples. The plan
    // therefore has to move either the line rate, as here, or the frequency, as in the next run.
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 1759, 100, false), kept.out, 127, true, true, Clean()), 0);
    EXPECT_DOUBLE_EQ(kept.out.frequency, 127 * kS / 1759);
    EXPECT_NE(kept.out.lineRate, 25e9);

    // Line rate kept with a planned frequency below the requested one: 5280
    // samples of three 1760-sample periods, but the signal spans only 3 × 1759
    // samples, so the last grid points lie beyond it.
    Record beyond;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(127, 1759), beyond.out, 127, true, true, Clean()), 0);
    ASSERT_EQ(beyond.out.count, 5280);
    EXPECT_DOUBLE_EQ(beyond.out.frequency, 127 * kS / 1760);
    // The buffer was filled with the marker value, so a 0 shows that the generator wrote these
    // points itself. Three periods of 1759 samples end at 5277.
    for (int k = 5277; k < 5280; ++k) EXPECT_EQ(beyond.buffer[k], 0) << k;
    EXPECT_NE(beyond.buffer[5275], 0);
}

TEST(PrbsGenerator, InterferenceAddsItsSine) {
    // Pattern "1" at the lowest repetition frequency: a constant A, one period
    // of 33,600 samples, five fine samples per grid sample.
    PRBSAdvInputs adv = Clean();
    adv.interferenceEnable = true;
    adv.interferenceAmplitude = 250;
    adv.interferenceFrequency = 7;
    Record r;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(1, 33600, 1000), r.out, 1, true, true, adv), 0);
    ASSERT_EQ(r.out.count, 33600);
    for (int k = 0; k < 33600; ++k) {
        // The sine makes 7 cycles per pattern period and adds to the constant 1000, so the peak is
        // 1250 and is scaled back to 1000. At k = 1200 the sine is 1 and the sample 1000; at k =
        // 3600 it is −1 and 750 becomes 600.
        const double y = 1000 + 250 * std::sin(2 * kPi * 7 * k / 33600.0);
        ASSERT_NEAR(r.buffer[k], std::round(1000 * y / 1250), 1.0) << k;
    }
}

TEST(PrbsGenerator, NoiseHasTheRequestedDeviationAndRepeatsForOneTime) {
    PRBSAdvInputs adv = Clean();
    adv.noiseEnable = true;
    adv.noiseSigma = 100;
    // The builder's time determines the random sequence: equal times must repeat the record, and
    // one second later must change it.
    ScopedWaveformBuilderTime time(1700000000);
    Record a;
    Record b;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(1, 33600, 10000), a.out, 1, true, true, adv), 0);
    ASSERT_EQ(WaveformBuilder::PRBS(Input(1, 33600, 10000), b.out, 1, true, true, adv), 0);
    EXPECT_EQ(a.Samples(), b.Samples());
    time.Set(1700000001);
    Record later;
    ASSERT_EQ(WaveformBuilder::PRBS(Input(1, 33600, 10000), later.out, 1, true, true, adv), 0);
    EXPECT_NE(a.Samples(), later.Samples());
    // Samples are A·(A + n)/peak: undo the scale and measure n.
    double sum = 0;
    double sq = 0;
    double peak = 0;
    for (double v : a.Samples()) {
        sum += v;
        sq += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    const double mean = sum / 33600;
    // The mean is about A²/peak, so A/mean equals peak/A and reverses the scaling. With a peak of
    // 10,400 the mean is about 9615 and a measured deviation of 96.15 turns back into 100.
    const double sd = std::sqrt(sq / 33600 - mean * mean) * 10000 / mean;
    EXPECT_NEAR(sd, 100, 5);
    EXPECT_EQ(peak, 10000);
}

TEST(PrbsGenerator, SinusoidalJitterMovesTheEdges) {
    // A 2 GHz band limit spreads each edge over a few samples.
    const inputData in = Input(127, 3360);
    PRBSAdvInputs clean = Clean(2e9);
    PRBSAdvInputs sj = clean;
    sj.sinusoidalJitter1Enable = true;
    // The edges move by ±50 ps, which is ±1.25 samples of 40 ps and far less than a symbol.
    // Crossings therefore keep their order and can be paired by index.
    sj.sinusoidalJitter1Amplitude = 100;  // ps peak to peak
    sj.sinusoidalJitter1Frequency = 3;
    Record a;
    Record b;
    ASSERT_EQ(WaveformBuilder::PRBS(in, a.out, 127, true, true, clean), 0);
    ASSERT_EQ(WaveformBuilder::PRBS(in, b.out, 127, true, true, sj), 0);
    const std::vector<double> ca = Crossings(a.Samples());
    const std::vector<double> cb = Crossings(b.Samples());
    ASSERT_EQ(ca.size(), cb.size());
    ASSERT_GT(ca.size(), 50u);
    // The jitter frequency counts cycles per pattern period, so its sine runs at 3 × 7.44e6 Hz.
    const double fp = in.frequency / 127;
    for (size_t i = 0; i < ca.size(); ++i) {
        const double t = ca[i] / kS;
        const double shiftPs = (cb[i] - ca[i]) * 40.0;
        // A positive sine value means a later edge. The 4 ps tolerance is a tenth of a sample, for
        // the error of interpolating on a curved edge.
        EXPECT_NEAR(shiftPs, 50.0 * std::sin(2 * kPi * 3 * fp * t), 4.0) << i;
    }
}

TEST(PrbsGenerator, RandomJitterSpreadsTheEdges) {
    // Two pattern periods of 3420 samples: an even number of fine samples
    // (2 × 168,021), so every call draws whole pairs of random values.
    const inputData in = Input(127, 3420);
    PRBSAdvInputs clean = Clean(2e9);
    PRBSAdvInputs rj = clean;
    rj.randomJitterEnable = true;
    rj.randomJitter = 10;  // ps
    Record a;
    ASSERT_EQ(WaveformBuilder::PRBS(in, a.out, 127, true, true, clean), 0);
    ScopedWaveformBuilderTime time(1700000000);
    Record b;
    Record c;
    ASSERT_EQ(WaveformBuilder::PRBS(in, b.out, 127, true, true, rj), 0);
    // An odd number of draws would leave the second value of a pair over. It would become the
    // first draw of this call, and b and c would differ in spite of the equal time.
    ASSERT_EQ(WaveformBuilder::PRBS(in, c.out, 127, true, true, rj), 0);
    EXPECT_EQ(b.Samples(), c.Samples());
    time.Set(1700000001);
    Record later;
    ASSERT_EQ(WaveformBuilder::PRBS(in, later.out, 127, true, true, rj), 0);
    EXPECT_NE(b.Samples(), later.Samples());
    // Each clean edge against the nearest jittered crossing (jitter can
    // add a short extra crossing where an edge is flat).
    const std::vector<double> ca = Crossings(a.Samples());
    const std::vector<double> cb = Crossings(b.Samples());
    ASSERT_GT(ca.size(), 100u);
    double sum = 0;
    double sq = 0;
    for (size_t i = 0; i < ca.size(); ++i) {
        // Searched by distance and not by index, because one extra crossing would shift all later
        // pairs.
        double nearest = cb.front();
        for (double x : cb) {
            if (std::fabs(x - ca[i]) < std::fabs(nearest - ca[i])) nearest = x;
        }
        const double d = (nearest - ca[i]) * 40.0;
        sum += d;
        sq += d * d;
    }
    const double n = static_cast<double>(ca.size());
    const double mean = sum / n;
    const double sd = std::sqrt(sq / n - mean * mean);
    // Each crossing is read from two independently jittered samples.
    EXPECT_NEAR(mean, 0.0, 1.5) << sd;
    // A crossing interpolated with weight w has a deviation of 10·√(w² + (1−w)²) ps: about 7.1
    // halfway between two samples and 10 on top of one. The limits of 5 and 12 leave room around
    // that range for the small number of edges.
    EXPECT_GT(sd, 10 * 0.5);
    EXPECT_LT(sd, 10 * 1.2);
}
