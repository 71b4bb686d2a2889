/*
 * Feeds the S-parameter engine synthetic records whose spectra are known in advance, so that the
 * expected results follow from short formulas. Helpers build a record from wanted bins, pass a
 * reflection through a three-term error box and place the incident and reflected waves in the four
 * channels. The calibration tests follow the order the engine needs: InitializeCalibration,
 * StartCalibration for the standards, ApplyCalibration, then the static Measure with the resulting
 * CalCoef. Refusals are tested beside the good paths, including what a failed call leaves in its
 * output and in the engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "scope/pattern/SparamMeasurements.h"
#include "support/ReferenceDsp.h"

using namespace QXDSO::SPARAM;
using Complex = std::complex<double>;
using Spectrum = std::vector<Complex>;
using Captures = std::vector<std::vector<double>>;

namespace {

const double kPi = 3.14159265358979323846;
constexpr size_t kGridSize = 8;
// With 64 samples the mirrored half of the transform starts above bin 32, so the grid bins 1 to 8
// stay clear of their conjugates.
constexpr size_t kRecordLength = 64;
constexpr double kStep = 1e9;  // Hz per grid point

std::vector<double> Grid(size_t n = kGridSize)
{
    std::vector<double> grid;
    // Starts at 1 because grid point k belongs to transform bin k + 1; the constant part of a
    // record has no grid point. Grid(3) gives 1, 2 and 3 GHz.
    for (size_t k = 1; k <= n; ++k) grid.push_back(k * kStep);
    return grid;
}

// A real record whose transform, divided by its length, holds bins[k] at bin k + 1.
std::vector<double> RecordWithSpectrum(const Spectrum& bins, size_t length = kRecordLength)
{
    std::vector<double> record(length, 0.0);
    for (size_t m = 0; m < length; ++m) {
        for (size_t k = 0; k < bins.size(); ++k) {
            // Twice the real part is the bin plus its conjugate, and the conjugate lands in bin
            // length - (k + 1). A single bin of 1.0 becomes a cosine of amplitude 2, whose
            // transform divided by 64 is 1.0 again. This holds while bins.size() is below length /
            // 2; beyond that the two halves overlap.
            record[m] += 2.0 * (bins[k] * std::polar(1.0, 2.0 * kPi * (k + 1.0) * m / length)).real();
        }
    }
    return record;
}

// The incident wave of every capture.
Spectrum Incident()
{
    Spectrum a;
    // The magnitudes run from 0.5 to 0.64 and never reach zero, because reflections are taken
    // relative to this wave. Magnitude and phase differ from bin to bin, so a shifted bin or a
    // lost phase shows up in the results.
    for (size_t k = 0; k < kGridSize; ++k) a.push_back(std::polar(0.5 + 0.02 * k, 0.3 * k));
    return a;
}

// A flat three-term error box: what a port measures for a reflection G is
// e00 + t G / (1 - e11 G).
struct ErrorBox {
    // e00 is what the port sees when G is 0, e11 the part of the device's reflection that is sent
    // back to it, and t the factor for the way through the box and back.
    Complex e00, e11, t;
    Complex Measured(Complex g) const { return e00 + t * g / (1.0 - e11 * g); }
    // Solving Measured for G gives G = (m - e00) / (D + e11 m). Divided by D this is (Inc + Rfl m)
    // / (1 + Den m) with Inc = -e00 / D, Rfl = 1 / D and Den = e11 / D, the three terms a
    // calibration has to find.
    Complex D() const { return t - e00 * e11; }
};

// A capture set of four channels (port 1 incident, reflected, port 2
// incident, reflected): port `side` sees reflection g through box, the
// other port's channels hold the given records.
Captures ReflectionCapture(const ErrorBox& box, Complex g, int side)
{
    Spectrum a = Incident(), b;
    for (const Complex& value : a) b.push_back(box.Measured(g) * value);
    // The other port gets zeros of full length rather than empty records, because an empty record
    // makes the transform fail.
    Captures set(4, std::vector<double>(kRecordLength, 0.0));
    // Side 0 writes channels 0 and 1, side 1 writes channels 2 and 3, in the order of kPins.
    set[2 * side] = RecordWithSpectrum(a);
    set[2 * side + 1] = RecordWithSpectrum(b);
    return set;
}

// Uses the same reflections -1, 1 and 0 that CaptureStandards sends through the error box. Because
// kit and captures agree, the solved terms describe the box alone.
CalKit IdealKit(const std::vector<double>& grid)
{
    CalKit kit;
    kit.frequencies = grid;
    kit.shortGamma.assign(grid.size(), -1.0);
    kit.openGamma.assign(grid.size(), 1.0);
    kit.loadGamma.assign(grid.size(), 0.0);
    return kit;
}

// Order: port 1 incident, port 1 reflected, port 2 incident, port 2 reflected. Each value is an
// index into the captures; a negative one marks a channel that is not used.
const PinMapping kPins {0, 1, 2, 3};

// A failing ASSERT returns from this helper only, not from the calling test, which then goes on
// with standards missing.
void CaptureStandards(SparamMeasurements& engine, PORT port, const ErrorBox& box)
{
    const int side = port == PORT1 ? 0 : 1;
    ASSERT_TRUE(engine.StartCalibration(port, SHORT, ReflectionCapture(box, -1.0, side)));
    ASSERT_TRUE(engine.StartCalibration(port, OPEN, ReflectionCapture(box, 1.0, side)));
    ASSERT_TRUE(engine.StartCalibration(port, LOAD, ReflectionCapture(box, 0.0, side)));
}

// Covers the frequencies as well as the four parameters, since a refused Measure has to leave
// neither behind.
bool AllEmpty(const SparamData& d)
{
    return d.frequencies.empty() && d.S11.empty() && d.S21.empty() && d.S12.empty() && d.S22.empty();
}

// The type is not looked at: ApplyCalibration sets it even when it fails, and the tests check it
// separately.
bool Empty(const CalCoef& c)
{
    return c.frequencies.empty() && c.port1Den.empty() && c.port1Inc.empty() && c.port1Rfl.empty() &&
           c.port2Den.empty() && c.port2Inc.empty() && c.port2Rfl.empty() && c.transmission.empty() &&
           c.spare.empty();
}

}  // namespace

// Bins 1..n of the transform divided by the record length (not by n).
TEST(SparamSpectra, CalculateFftKeepsBinsOneToN)
{
    const std::vector<double> record = {0.3, -1.0, 2.0, 0.5, 0.25, -0.75, 1.5, 0.0};
    std::vector<Complex> input;
    for (double v : record) input.emplace_back(v, 0.0);
    const std::vector<Complex> dft = testsupport::BruteForceDft(input);
    Spectrum out;
    ASSERT_TRUE(CalculateFFT(3, record, out));
    ASSERT_EQ(out.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_LT(std::abs(out[k] - dft[k + 1] / 8.0), 1e-6) << k;
    // Asks for more bins than the record has. Eight samples give bins 0 to 7, so out[6] holds bin
    // 7 and out[7] to out[9] are filled with zeros; the result still has the requested size.
    ASSERT_TRUE(CalculateFFT(10, record, out));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_LT(std::abs(out[6] - dft[7] / 8.0), 1e-6);
    for (size_t k = 7; k < 10; ++k) EXPECT_EQ(out[k], Complex(0.0, 0.0));
    EXPECT_FALSE(CalculateFFT(3, {}, out));
}

// Negative pins are skipped; an empty record or a pin without a record fails
// and leaves the later channels untransformed.
TEST(SparamSpectra, FftSparamFillsThePairsOfThePins)
{
    // The third record is empty, so a pin with value 2 finds a record but cannot be transformed,
    // unlike pin 7 below, which finds none.
    const Captures set = {RecordWithSpectrum({1.0, 2.0}), RecordWithSpectrum({0.5, 0.25}), {}};
    RawData pairs[2];
    // The pins are crossed to show that they choose the record: port 1 incident comes from record
    // 1 (0.5, 0.25) and reflected from record 0 (1.0, 2.0).
    ASSERT_TRUE(FFT_Sparam({1, 0, -1, -1}, 2, set, pairs));
    EXPECT_LT(std::abs(pairs[0].incident[1] - 0.25), 1e-6);
    EXPECT_LT(std::abs(pairs[0].reflected[0] - 1.0), 1e-6);
    EXPECT_TRUE(pairs[1].incident.empty() && pairs[1].reflected.empty());

    // Fails at the first channel. The reflected spectrum filled by the call before must be gone,
    // so old results in a reused pair do not survive a failure.
    EXPECT_FALSE(FFT_Sparam({2, 0, 1, 1}, 2, set, pairs));
    EXPECT_TRUE(pairs[0].reflected.empty());
    EXPECT_TRUE(pairs[1].incident.empty());
    EXPECT_FALSE(FFT_Sparam({0, 7, 1, -1}, 2, set, pairs));  // no record 7
    EXPECT_TRUE(pairs[0].reflected.empty() && pairs[1].incident.empty());
    EXPECT_FALSE(FFT_Sparam(kPins, 2, set, nullptr));
}

// Coefficients Den 0, Inc 0, Rfl 1 give S11 = b1 / a1; which S-parameters
// each port fills; the checks of Measure.
TEST(SparamMeasure, PortsFillTheirParametersAndChecksRefuse)
{
    const Spectrum a = Incident();
    Spectrum b;
    // The ratio b / a is 0.2 - 0.1k j, for example 0.2 - 0.3j at k = 3. Port 2 gets the same two
    // records, so S21 is expected to have the same values as S11 in the forward direction.
    for (size_t k = 0; k < kGridSize; ++k) b.push_back(Complex(0.2, -0.1 * k) * a[k]);
    const Captures set = {RecordWithSpectrum(a), RecordWithSpectrum(b), RecordWithSpectrum(a),
                          RecordWithSpectrum(b)};
    // With Den 0 and Inc 0 the correction leaves the waves as they are. The spare vector stays
    // empty, so the successful calls below also show that Measure does not require it.
    CalCoef identity;
    identity.type = TWO_PORT;
    identity.frequencies = Grid();
    for (Spectrum* term : {&identity.port1Den, &identity.port1Inc, &identity.port2Den, &identity.port2Inc})
        term->assign(kGridSize, 0.0);
    for (Spectrum* term : {&identity.port1Rfl, &identity.port2Rfl, &identity.transmission})
        term->assign(kGridSize, 1.0);

    SparamData out;
    ASSERT_TRUE(SparamMeasurements::Measure(PORT1_TO_PORT2, identity, kPins, out, set));
    EXPECT_EQ(out.frequencies, Grid());
    ASSERT_EQ(out.S11.size(), kGridSize);
    ASSERT_EQ(out.S21.size(), kGridSize);
    EXPECT_TRUE(out.S12.empty() && out.S22.empty());
    for (size_t k = 0; k < kGridSize; ++k) {
        EXPECT_LT(std::abs(out.S11[k] - Complex(0.2, -0.1 * k)), 1e-5) << k;
        EXPECT_LT(std::abs(out.S21[k] - Complex(0.2, -0.1 * k)), 1e-5) << k;
    }
    // Reuses the output of the forward call. S11 and S21 must be emptied, otherwise parameters of
    // two different measurements would stand side by side.
    ASSERT_TRUE(SparamMeasurements::Measure(PORT2_TO_PORT1, identity, kPins, out, set));
    EXPECT_TRUE(out.S11.empty() && out.S21.empty());
    EXPECT_EQ(out.S12.size(), kGridSize);
    EXPECT_EQ(out.S22.size(), kGridSize);

    CalCoef portOne = identity;
    portOne.type = PORT1_ONLY;
    // The port-2 pins are -1 here: a port-1 measurement needs only its own two channels.
    ASSERT_TRUE(SparamMeasurements::Measure(PORT1, portOne, {0, 1, -1, -1}, out, set));
    EXPECT_EQ(out.S11.size(), kGridSize);
    EXPECT_TRUE(out.S21.empty() && out.S12.empty() && out.S22.empty());

    CalCoef shortTerm = identity;
    // Leaves 7 values for 8 grid points.
    shortTerm.port2Rfl.pop_back();
    CalCoef noTransmission = identity;
    noTransmission.transmission.clear();
    CalCoef noGrid = portOne;
    noGrid.frequencies.clear();
    // Each row starts from an accepted set of arguments and spoils it in one respect, so a refusal
    // can be traced to a single check. The text in the first column is printed when a row fails.
    const struct {
        const char* what;
        PORT port;
        CalCoef coefficients;
        PinMapping pins;
        Captures captures;
    } refused[] = {
        {"port 1 with two-port terms", PORT1, identity, kPins, set},
        {"port 2 with port-1 terms", PORT2, portOne, kPins, set},
        {"thru with one-port terms", PORT1_TO_PORT2, portOne, kPins, set},
        {"missing reflected pin", PORT1, portOne, {0, -1, 2, 3}, set},
        {"missing port-2 pin", PORT2_TO_PORT1, identity, {0, 1, 2, -1}, set},
        {"term shorter than the grid", PORT1_TO_PORT2, shortTerm, kPins, set},
        {"no transmission", PORT1_TO_PORT2, noTransmission, kPins, set},
        {"no grid", PORT1, noGrid, kPins, set},
        {"unknown port", static_cast<PORT>(7), identity, kPins, set},
        {"empty incident record", PORT1, portOne, kPins, {{}, set[1], set[2], set[3]}},
        {"pin beyond the captures", PORT1, portOne, {0, 4, -1, -1}, set},
        {"no captures", PORT1, portOne, kPins, {}},
    };
    for (const auto& c : refused) {
        // Puts a value into the output first; without it, a Measure that returned early and left
        // the output alone could pass the check for emptiness.
        out.S11 = {1.0};
        EXPECT_FALSE(SparamMeasurements::Measure(c.port, c.coefficients, c.pins, out, c.captures)) << c.what;
        EXPECT_TRUE(AllEmpty(out)) << c.what;
    }
    // Spectra shorter than the coefficients give NaN, not a read beyond them.
    RawData pairs[2];
    // CalculateMeasurements is called directly, past the checks of Measure, with two empty pairs.
    // The result keeps the length of the grid.
    const SparamData partial = CalculateMeasurements(PORT1, portOne, pairs);
    ASSERT_EQ(partial.S11.size(), kGridSize);
    EXPECT_TRUE(std::isnan(partial.S11[0].real()));
}

// Three standards -1, +1, 0 seen through a flat error box give the terms
// e11 / D, -e00 / D and 1 / D (D = t - e00 e11), and a device behind the
// same box comes back as its own reflection; ideal data gives 0, 0, 1.
TEST(SparamCalibration, OnePortTermsMatchTheErrorModel)
{
    // The first box changes nothing (D = 1), which gives the terms 0, 0, 1. For the second, e00
    // e11 = (0.1 + 0.05j)(0.2 - 0.1j) = 0.025, so D = 0.775 + 0.1j.
    const ErrorBox boxes[] = {
        {0.0, 0.0, 1.0}, {{0.1, 0.05}, {0.2, -0.1}, {0.8, 0.1}}, {{-0.05, 0.2}, {0.3, 0.2}, {0.5, -0.4}}};
    // Not one of the three standards, so a correct answer cannot come from a calibration that
    // merely reproduces its own inputs.
    const Complex device(0.3, -0.2);
    for (PORT port : {PORT1, PORT2}) {
        for (const ErrorBox& box : boxes) {
            SparamMeasurements engine;
            const CALTYPE type = port == PORT1 ? PORT1_ONLY : PORT2_ONLY;
            ASSERT_TRUE(engine.InitializeCalibration(IdealKit(Grid()), type, 4, kPins, Grid()));
            CaptureStandards(engine, port, box);
            CalCoef c;
            ASSERT_TRUE(engine.ApplyCalibration(c));
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.frequencies, Grid());
            EXPECT_TRUE(c.transmission.empty() && c.spare.empty());
            const Spectrum& den = port == PORT1 ? c.port1Den : c.port2Den;
            const Spectrum& inc = port == PORT1 ? c.port1Inc : c.port2Inc;
            const Spectrum& rfl = port == PORT1 ? c.port1Rfl : c.port2Rfl;
            // A one-port calibration must leave the terms of the other port empty; the type tells
            // a user of the record which side is filled.
            EXPECT_TRUE((port == PORT1 ? c.port2Den : c.port1Den).empty());
            ASSERT_EQ(den.size(), kGridSize);
            for (size_t k = 0; k < kGridSize; ++k) {
                EXPECT_LT(std::abs(den[k] - box.e11 / box.D()), 1e-5) << k;
                EXPECT_LT(std::abs(inc[k] - -box.e00 / box.D()), 1e-5) << k;
                EXPECT_LT(std::abs(rfl[k] - 1.0 / box.D()), 1e-5) << k;
            }
            // The device is seen through the same box, and (Inc a + Rfl b) / (a + Den b) has to
            // bring back 0.3 - 0.2j at each grid point. Both ports are expected to give the same
            // value, only in different fields.
            SparamData out;
            ASSERT_TRUE(SparamMeasurements::Measure(port, c, kPins, out,
                                                    ReflectionCapture(box, device, port == PORT1 ? 0 : 1)));
            const Spectrum& s = port == PORT1 ? out.S11 : out.S22;
            ASSERT_EQ(s.size(), kGridSize);
            for (const Complex& value : s) EXPECT_LT(std::abs(value - device), 1e-5);
        }
    }
}

// A two-port calibration: each port behind its own box, the forward thru
// then measured again gives S21 = 1 / transmission; the reverse thru fills
// the same slots the other way round.
TEST(SparamCalibration, TwoPortThruAndDirections)
{
    // The two boxes differ, so terms of one port used for the other would miss the expected
    // values.
    const ErrorBox one {{0.1, 0.05}, {0.2, -0.1}, {0.8, 0.1}};
    const ErrorBox two {{-0.05, 0.02}, {0.1, 0.15}, {0.9, -0.2}};
    SparamMeasurements engine;
    ASSERT_TRUE(engine.InitializeCalibration(IdealKit(Grid()), TWO_PORT, 1, kPins, Grid()));
    CaptureStandards(engine, PORT1, one);
    CaptureStandards(engine, PORT2, two);
    CalCoef c;
    // Six good standards are not enough for a two-port calibration. The type is still written
    // while the terms stay empty.
    EXPECT_FALSE(engine.ApplyCalibration(c));  // no thru yet
    EXPECT_EQ(c.type, TWO_PORT);
    EXPECT_TRUE(Empty(c));

    Captures thru(4);
    const Spectrum a = Incident();
    Spectrum b1, a2, b2;
    for (size_t k = 0; k < kGridSize; ++k) {
        b1.push_back(Complex(0.05, 0.01 * k) * a[k]);
        // Port 2 gets a small incident wave of its own, so that the port2Inc term contributes to
        // the transmission and is covered by the check.
        a2.push_back(Complex(0.02, -0.03) * a[k]);
        b2.push_back(std::polar(0.7, -0.4 * k) * a[k]);
    }
    thru = {RecordWithSpectrum(a), RecordWithSpectrum(b1), RecordWithSpectrum(a2), RecordWithSpectrum(b2)};
    ASSERT_TRUE(engine.StartCalibration(PORT1_TO_PORT2, THRU, thru));
    const CalibrationSettings settings = engine.GetCalibrationSettings();
    // In the forward direction port 1 drives and port 2 receives: the driving pair holds channels
    // 0 and 1, the receiving pair channels 2 and 3.
    EXPECT_LT(std::abs(settings.thruDriving.incident[0] - a[0]), 1e-6);
    EXPECT_LT(std::abs(settings.thruReceiving.reflected[0] - b2[0]), 1e-6);
    ASSERT_TRUE(engine.ApplyCalibration(c));
    ASSERT_EQ(c.transmission.size(), kGridSize);
    for (size_t k = 0; k < kGridSize; ++k) {
        // The numerator is the corrected incident wave of port 1, the denominator the corrected
        // outgoing wave of port 2. The waves come from the spectra above, but the terms from the
        // engine, so this checks the thru step and relies on the one-port test for the terms.
        const Complex expected = (a[k] + c.port1Den[k] * b1[k]) / (c.port2Inc[k] * a2[k] + c.port2Rfl[k] * b2[k]);
        // The tolerance is relative, since the size of the transmission depends on both boxes.
        EXPECT_LT(std::abs(c.transmission[k] - expected), 1e-5 * std::abs(expected)) << k;
    }
    SparamData out;
    ASSERT_TRUE(SparamMeasurements::Measure(PORT1_TO_PORT2, c, kPins, out, thru));
    for (size_t k = 0; k < kGridSize; ++k) {
        EXPECT_LT(std::abs(out.S21[k] * c.transmission[k] - 1.0), 1e-5) << k;
    }
    // The copy taken before stays as it was.
    ASSERT_TRUE(engine.StartCalibration(PORT2_TO_PORT1, THRU, thru));
    const CalibrationSettings reverse = engine.GetCalibrationSettings();
    // In the reverse direction channel 2 (a2) becomes the driving incident wave and channel 0 (a)
    // the receiving one.
    EXPECT_LT(std::abs(reverse.thruDriving.incident[0] - a2[0]), 1e-6);
    EXPECT_LT(std::abs(reverse.thruReceiving.incident[0] - a[0]), 1e-6);
    EXPECT_LT(std::abs(settings.thruDriving.incident[0] - a[0]), 1e-6);
}

// The polynomial kit against the offset-standard formulas.
TEST(SparamCalibration, PolynomialKitFollowsTheOffsetStandards)
{
    const std::vector<double> grid = {1e9, 7.5e9, 20e9};
    // Builds a kit by initialising an engine and reading its settings back. EXPECT is used because
    // a failing ASSERT returns without a value, which a lambda returning a CalKit does not allow.
    auto kitOf = [&](const CalEquations& e) {
        SparamMeasurements engine;
        EXPECT_TRUE(engine.InitializeCalibration(e, PORT1_ONLY, 0, kPins, grid));
        return engine.GetCalibrationSettings().kit;
    };
    CalEquations ideal;
    ideal.Z0 = 50.0;
    ideal.loadResistance = 50.0;
    const CalKit plain = kitOf(ideal);
    EXPECT_EQ(plain.frequencies, grid);
    for (size_t k = 0; k < grid.size(); ++k) {
        EXPECT_LT(std::abs(plain.shortGamma[k] - -1.0), 1e-12);
        EXPECT_LT(std::abs(plain.loadGamma[k]), 1e-12);
        // With no capacitance set the open has no finite impedance. The expected reflection has at
        // least one part that is not finite; it is not replaced by 1.
        EXPECT_FALSE(std::isfinite(plain.openGamma[k].real()) && std::isfinite(plain.openGamma[k].imag()));
    }

    CalEquations offset = ideal;
    offset.shortDelay = 30.0;  // ps, lossless
    offset.C0 = 50.0;          // fF, no delay
    offset.loadResistance = 75.0;
    offset.loadLoss = 2.5;     // Gohm/s with no delay: the bare load
    // The spare values must have no influence: the formulas below do not contain them.
    offset.spare1 = 123.0;
    offset.spare2 = -9.0;
    const CalKit kit = kitOf(offset);
    for (size_t k = 0; k < grid.size(); ++k) {
        const double f = grid[k];
        // The delay counts twice, on the way to the short and back, hence 4 pi f instead of 2 pi
        // f. At 1 GHz, 30 ps turn the phase by about 0.377 rad.
        const Complex shortExpected = -std::exp(Complex(0.0, -4.0 * kPi * f * 30e-12));
        // Reflection of a capacitor: (Z - Z0) / (Z + Z0) with Z = 1 / (jwC), multiplied through by
        // jwC. At 20 GHz the product w C Z0 is about 0.314.
        const Complex jwcz0(0.0, 2.0 * kPi * f * 50e-15 * 50.0);
        const Complex openExpected = (1.0 - jwcz0) / (1.0 + jwcz0);
        EXPECT_LT(std::abs(kit.shortGamma[k] - shortExpected), 1e-9) << k;
        EXPECT_LT(std::abs(kit.openGamma[k] - openExpected), 1e-9) << k;
        // (75 - 50) / (75 + 50) = 0.2, the same at each frequency; the loss value has no effect
        // while the delay is zero.
        EXPECT_LT(std::abs(kit.loadGamma[k] - 0.2), 1e-9) << k;
    }
    // An inductive short: (j w L - Z0) / (j w L + Z0) with L0 = 20 pH.
    CalEquations inductive = ideal;
    inductive.L0 = 20.0;
    const CalKit shorted = kitOf(inductive);
    // About 2.5 ohm at 20 GHz, which is the last grid point, hence index 2 below.
    const Complex jwl(0.0, 2.0 * kPi * 20e9 * 20e-12);
    EXPECT_LT(std::abs(shorted.shortGamma[2] - (jwl - 50.0) / (jwl + 50.0)), 1e-9);

    SparamMeasurements engine;
    // An empty grid is accepted here and only ApplyCalibration fails, so a successful
    // initialisation does not prove that there is anything to solve.
    EXPECT_TRUE(engine.InitializeCalibration(ideal, TWO_PORT, 0, kPins, {}));  // empty grid, empty kit
    CalCoef c;
    EXPECT_FALSE(engine.ApplyCalibration(c));
    // The engine was initialised just before; a refused call takes that state away instead of
    // keeping the earlier calibration.
    EXPECT_FALSE(engine.InitializeCalibration(ideal, PORT1_ONLY, -1, kPins, grid));
    EXPECT_FALSE(engine.getIsInitialized());
}

// Tabulated kits: used as they are on the grid, interpolated from another
// grid; and every initialisation check, each leaving an empty calibration.
TEST(SparamCalibration, TabulatedKitAndInitialisationChecks)
{
    SparamMeasurements engine;
    CalKit exact = IdealKit(Grid());
    // One point departs from the ideal open, and the comparison below is exact: on an equal grid
    // the kit must be taken over without rounding from an interpolation.
    exact.openGamma[3] = Complex(0.9, 0.1);
    ASSERT_TRUE(engine.InitializeCalibration(exact, PORT1_ONLY, 3, kPins, Grid()));
    EXPECT_EQ(engine.GetCalibrationSettings().kit.openGamma, exact.openGamma);
    EXPECT_EQ(engine.getNumberOfAverages(), 3);
    EXPECT_TRUE(engine.getIsInitialized());

    // A kit every 1 GHz from 1 to 10 GHz, constant magnitude and linear
    // phase: linear in both, so the grid points in between are exact.
    CalKit coarse;
    // The phases stay within half a turn up to 10 GHz (the open reaches -2 rad), so no wrap has to
    // be undone between neighbouring points.
    for (int g = 1; g <= 10; ++g) {
        coarse.frequencies.push_back(g * 1e9);
        coarse.shortGamma.push_back(std::polar(0.95, kPi - 0.1 * g));
        coarse.openGamma.push_back(std::polar(0.9, -0.2 * g));
        coarse.loadGamma.push_back(std::polar(0.05, -0.05 * g));
    }
    const std::vector<double> grid = {1.5e9, 2.5e9, 6.25e9};
    ASSERT_TRUE(engine.InitializeCalibration(coarse, TWO_PORT, 0, kPins, grid));
    const CalKit kit = engine.GetCalibrationSettings().kit;
    EXPECT_EQ(kit.frequencies, grid);
    ASSERT_EQ(kit.openGamma.size(), 3u);
    for (size_t k = 0; k < grid.size(); ++k) {
        // At 1.5 GHz the open must be 0.9 at -0.3 rad. Interpolating real and imaginary parts
        // would give a magnitude of 0.9 cos(0.1), about 0.8955, far outside the 1e-9 allowed.
        const double g = grid[k] / 1e9;
        EXPECT_LT(std::abs(kit.openGamma[k] - std::polar(0.9, -0.2 * g)), 1e-9) << k;
        EXPECT_LT(std::abs(kit.loadGamma[k] - std::polar(0.05, -0.05 * g)), 1e-9) << k;
        EXPECT_NEAR(std::abs(kit.shortGamma[k]), 0.95, 1e-9) << k;
    }

    CalKit unequal = coarse;
    unequal.loadGamma.pop_back();
    CalKit emptyOpen = coarse;
    emptyOpen.openGamma.clear();
    CalKit emptyFrequencies;
    // The type is held as an int so that the table can also carry 3 and -1, which are no
    // calibration types, and cast them at the call.
    const struct {
        const char* what;
        CalKit kit;
        int type;
        int averages;
        PinMapping pins;
    } refused[] = {
        {"kit vectors of different lengths", unequal, TWO_PORT, 0, kPins},
        {"an empty kit vector", emptyOpen, TWO_PORT, 0, kPins},
        {"an empty kit", emptyFrequencies, TWO_PORT, 0, kPins},
        {"averages -1", coarse, TWO_PORT, -1, kPins},
        {"port 1 without its reflected pin", coarse, PORT1_ONLY, 0, {0, -1, 2, 3}},
        {"port 2 without its incident pin", coarse, PORT2_ONLY, 0, {0, 1, -1, 3}},
        {"two-port without a port-2 pin", coarse, TWO_PORT, 0, {0, 1, 2, -1}},
        {"an unknown type", coarse, 3, 0, kPins},
        {"a negative type", coarse, -1, 0, kPins},
    };
    for (const auto& c : refused) {
        // Starts each row from a valid calibration, so that the refused call has a kit, a grid and
        // 5 averages to clear or keep.
        ASSERT_TRUE(engine.InitializeCalibration(exact, PORT1_ONLY, 5, kPins, Grid()));
        EXPECT_FALSE(engine.InitializeCalibration(c.kit, static_cast<CALTYPE>(c.type), c.averages, c.pins, grid))
            << c.what;
        EXPECT_FALSE(engine.getIsInitialized()) << c.what;
        const CalibrationSettings s = engine.GetCalibrationSettings();
        EXPECT_TRUE(s.frequencies.empty() && s.kit.frequencies.empty() && s.kit.openGamma.empty()) << c.what;
        // PORT1_ONLY is also the type of the valid calibration above, so this line shows that the
        // refused type is not stored, but not whether the type was kept or reset.
        EXPECT_EQ(s.type, PORT1_ONLY) << c.what;
        EXPECT_EQ(engine.getNumberOfAverages(), 5) << c.what;  // the old averages stay
        // The records themselves would do; the call fails because the refused initialisation left
        // the engine uninitialised.
        EXPECT_FALSE(engine.StartCalibration(PORT1, SHORT, Captures(4, std::vector<double>(8, 1.0))));
    }
    // Port 1 alone does not need the port-2 pins.
    EXPECT_TRUE(engine.InitializeCalibration(coarse, PORT1_ONLY, 0, {0, 1, -1, -1}, grid));
}

// What StartCalibration and ApplyCalibration refuse, and the singular system.
TEST(SparamCalibration, CaptureAndApplyChecks)
{
    const ErrorBox box {{0.1, 0.05}, {0.2, -0.1}, {0.8, 0.1}};
    const Captures capture = ReflectionCapture(box, 0.5, 0);
    SparamMeasurements engine;
    CalCoef c;
    EXPECT_FALSE(engine.StartCalibration(PORT1, SHORT, capture));  // not initialised
    EXPECT_FALSE(engine.ApplyCalibration(c));

    ASSERT_TRUE(engine.InitializeCalibration(IdealKit(Grid()), PORT1_ONLY, 0, {0, 1, -1, -1}, Grid()));
    // A one-port calibration takes SHORT, OPEN and LOAD of its own port. The next calls try THRU,
    // the other port and a thru direction.
    EXPECT_FALSE(engine.StartCalibration(PORT1, THRU, capture));
    EXPECT_FALSE(engine.StartCalibration(PORT2, SHORT, capture));
    EXPECT_FALSE(engine.StartCalibration(PORT1_TO_PORT2, THRU, capture));
    // A pin without a record is refused before anything is stored, as the empty slot shows. The
    // empty record further down gets past that check.
    EXPECT_FALSE(engine.StartCalibration(PORT1, SHORT, Captures(1, capture[0])));  // pin 1 has no record
    EXPECT_TRUE(engine.GetCalibrationSettings().port1Short.incident.empty());
    // An empty record fails its transform; the slot is stored all the same.
    EXPECT_FALSE(engine.StartCalibration(PORT1, OPEN, {capture[0], {}}));
    const CalibrationSettings stored = engine.GetCalibrationSettings();
    EXPECT_EQ(stored.port1Open.incident.size(), kGridSize);
    // Both spectra have the full grid length although the reflected transform failed, so the
    // length of a slot does not tell whether its capture succeeded.
    EXPECT_EQ(stored.port1Open.reflected.size(), kGridSize);
    EXPECT_FALSE(engine.ApplyCalibration(c));  // short and load missing
    EXPECT_EQ(c.type, PORT1_ONLY);
    EXPECT_TRUE(Empty(c));

    ASSERT_TRUE(engine.InitializeCalibration(IdealKit(Grid()), TWO_PORT, 0, kPins, Grid()));
    // In a two-port calibration the standard and the port must fit: THRU needs a direction, SHORT,
    // OPEN and LOAD need a single port. The two casts pass values outside both enumerations.
    EXPECT_FALSE(engine.StartCalibration(PORT1, THRU, capture));
    EXPECT_FALSE(engine.StartCalibration(PORT1_TO_PORT2, SHORT, capture));
    EXPECT_FALSE(engine.StartCalibration(static_cast<PORT>(9), SHORT, capture));
    EXPECT_FALSE(engine.StartCalibration(PORT1, static_cast<REFERENCE>(-1), capture));
    const CalibrationSettings untouched = engine.GetCalibrationSettings();
    EXPECT_TRUE(untouched.thruDriving.incident.empty() && untouched.port1Short.incident.empty() &&
                untouched.port1Load.incident.empty());

    // All-zero records of the three standards: singular at the first grid
    // point, reported on standard error; Apply returns the emptied record.
    const Captures zeros(4, std::vector<double>(kRecordLength, 0.0));
    ASSERT_TRUE(engine.InitializeCalibration(IdealKit(Grid()), PORT2_ONLY, 0, kPins, Grid()));
    // StartCalibration accepts the zero records, because it transforms and stores without solving;
    // the singular system appears only in ApplyCalibration.
    for (REFERENCE r : {SHORT, OPEN, LOAD}) ASSERT_TRUE(engine.StartCalibration(PORT2, r, zeros));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.ApplyCalibration(c));
    // The text is compared as a whole, so the message must appear once and not again for the
    // remaining seven grid points.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Trying to invert a singular matrix\n");
    EXPECT_EQ(c.type, PORT2_ONLY);
    EXPECT_TRUE(Empty(c));
    testing::internal::CaptureStderr();
    // The same failure seen one level lower: CalculateCalCoefficients throws, while
    // ApplyCalibration turned it into false.
    EXPECT_THROW(engine.CalculateCalCoefficients(), std::exception);
    // Ends the capture and drops the text. GoogleTest allows only one capture of standard error at
    // a time, so a capture left open would break the next one.
    testing::internal::GetCapturedStderr();
}

// The inverse of a 3x3 complex matrix, and a matrix with missing entries.
TEST(SparamCalibration, InvertMatrixThreeByThree)
{
    const ComplexMatrix3 m = {{Complex(2, 1), Complex(0, -1), Complex(1, 0)},
                              {Complex(1, 0), Complex(3, 0), Complex(0, 2)},
                              {Complex(0, 1), Complex(1, 1), Complex(4, -1)}};
    const ComplexMatrix3 inverse = invertMatrix3by3(m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Complex sum;
            for (int k = 0; k < 3; ++k) sum += m[i][k] * inverse[k][j];
            // The product with the inverse must be the identity matrix. For a square matrix
            // checking one side is enough.
            EXPECT_LT(std::abs(sum - (i == j ? 1.0 : 0.0)), 1e-12) << i << j;
        }
    }
    testing::internal::CaptureStderr();
    // Only one entry is given; the call must end in the same exception as a singular matrix, with
    // that word in its message.
    EXPECT_THROW(invertMatrix3by3({{Complex(1, 0)}}), std::exception);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("singular"), std::string::npos);
}
