// S-parameter engine: calibration. Initialisation from tabulated standards
// or from the polynomial model of an offset short, open and load; capture of
// the standards and the thru; the three-term one-port error correctors of
// each port (solved per grid point from the three standards) and the
// transmission term of the thru.

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <utility>

#include "models/interpolate_Sparameters/interpolate_Sparameters.h"
#include "scope/pattern/SparamMeasurements.h"

using namespace QXDSO::SPARAM;

namespace {

using Complex = std::complex<double>;
using Spectrum = std::vector<Complex>;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
const char* const kSingularMessage = "ERROR: Trying to invert a singular matrix";

bool KnownType(CALTYPE type) { return type == PORT1_ONLY || type == PORT2_ONLY || type == TWO_PORT; }
bool UsesPortOne(CALTYPE type) { return type == PORT1_ONLY || type == TWO_PORT; }
bool UsesPortTwo(CALTYPE type) { return type == PORT2_ONLY || type == TWO_PORT; }

// Decides whether the connected channels suit the calibration type: a one-port type needs its own
// port's pair, TWO_PORT needs both. The final true is for a type outside the switch, and
// BeginInitialization has already turned such a type away through KnownType before it calls this.
bool PinsFitType(CALTYPE type, const PinMapping& pins)
{
    switch (type) {
    case PORT1_ONLY:
        return PortOnePinsSet(pins);
    case PORT2_ONLY:
        return PortTwoPinsSet(pins);
    case TWO_PORT:
        return PortOnePinsSet(pins) && PortTwoPinsSet(pins);
    }
    return true;
}

// A reset leaves the slots empty, so data in both spectra is what marks a standard as captured.
// The lengths are not compared with the grid here; SpectrumValueAt covers a short spectrum later
// by giving NaN.
bool Captured(const RawData& slot) { return !slot.incident.empty() && !slot.reflected.empty(); }

// The corrector terms (Den, Inc, Rfl) of one port at grid index k from its
// three standards: row i of the system states
// G_i (a_i + Den b_i) = Inc a_i + Rfl b_i.
void SolvePort(const CalibrationSettings& s, const RawData& shortSlot, const RawData& openSlot,
               const RawData& loadSlot, size_t k, Complex* den, Complex* inc, Complex* rfl)
{
    // Slots and gammas are parallel arrays in the order short, open, load. Both must keep the same
    // order, or a measured pair would be matched with another standard's known reflection.
    const RawData* slots[3] = {&shortSlot, &openSlot, &loadSlot};
    const Spectrum* gammas[3] = {&s.kit.shortGamma, &s.kit.openGamma, &s.kit.loadGamma};
    ComplexMatrix3 matrix(3, std::vector<Complex>(3));
    Complex rhs[3];
    for (int i = 0; i < 3; ++i) {
        // A value beyond the end of a spectrum is NaN. The determinant is then NaN too, which does
        // not equal 0, so the inversion does not throw and the terms at this grid point come out
        // as NaN.
        const Complex g = SpectrumValueAt(*gammas[i], k);
        const Complex a = SpectrumValueAt(slots[i]->incident, k);
        const Complex b = SpectrumValueAt(slots[i]->reflected, k);
        // The relation with the unknowns gathered on the left: G b Den - a Inc - b Rfl = -G a. For
        // an ideal port with a = 1 and b = G, and standards -1, 1 and 0, the rows are (1, -1, 1),
        // (1, -1, -1) and (0, -1, 0) with right sides 1, -1 and 0, which gives Den = 0, Inc = 0,
        // Rfl = 1.
        matrix[i] = {g * b, -a, -b};
        rhs[i] = -g * a;
    }
    const ComplexMatrix3 inverse = invertMatrix3by3(matrix);
    Complex solution[3];
    for (int r = 0; r < 3; ++r) {
        solution[r] = inverse[r][0] * rhs[0] + inverse[r][1] * rhs[1] + inverse[r][2] * rhs[2];
    }
    *den = solution[0];
    *inc = solution[1];
    *rfl = solution[2];
}

// Start of both initialisations: the calibration is emptied before any
// check (pins and averages stay); false for an unknown type or missing pins.
bool BeginInitialization(SparamMeasurements& engine, CALTYPE type, const PinMapping& pins)
{
    // Resetting first means that a rejected initialisation also discards the earlier captures and
    // leaves the engine uninitialised, so captures taken with one kit can never be combined with
    // the next kit.
    engine.settings = CalibrationSettings();
    engine.initialized = false;
    return KnownType(type) && PinsFitType(type, pins);
}

// Shared last step of both initialisations, reached once their checks have passed. The kit must
// already be on the grid, because later steps use one index k for grid, kit and captured spectra.
// It returns true so that callers can pass the result straight on.
bool CompleteInitialization(SparamMeasurements& engine, CALTYPE type, int averages, const PinMapping& pins,
                            std::vector<double> grid, CalKit kit)
{
    engine.settings.type = type;
    engine.settings.frequencies = std::move(grid);
    engine.settings.kit = std::move(kit);
    engine.pins = pins;
    engine.averages = averages;
    engine.initialized = true;
    return true;
}

}  // namespace

// Treats the standard as a termination seen through a lossy line. The termination's reflection is
// turned and damped by the two-way factor e, and g1 adds the mismatch between the line's own
// impedance and z0. The frequency must be above 0, since the line impedance divides by it.
Complex returnGammaWithDelayAndLoss(Complex z, double z0, double frequencyGHz, double delayPs, double lossGohmPerS)
{
    const Complex terminating = (z - z0) / (z + z0);
    const double root = std::sqrt(frequencyGHz);
    const double attenuation = lossGohmPerS * delayPs * 0.001 * root / (2.0 * z0);
    // GHz times ps is a thousandth of a cycle, hence the 0.001. Without loss, 10 GHz and 25 ps
    // give a quarter cycle, pi/2; the factor 2 for the way there and back makes e = exp(-j pi) =
    // -1, so an ideal open (+1) is seen as -1.
    const double phase = kTwoPi * frequencyGHz * delayPs * 0.001 + attenuation;
    const Complex e = std::exp(Complex(-2.0 * attenuation, -2.0 * phase));
    const Complex lineImpedance = z0 + Complex(1.0, -1.0) * lossGohmPerS * root / (kFourPi * frequencyGHz);
    const Complex g1 = (lineImpedance - z0) / (lineImpedance + z0);
    // With zero loss the line impedance equals z0, g1 is 0 and the expression reduces to e *
    // terminating.
    return (g1 * (1.0 - e - g1 * terminating) + e * terminating) /
           (1.0 - g1 * (terminating * (1.0 - e) + e * g1));
}

std::vector<Complex> InterpolateFrequencyDomain(std::vector<double> kitFrequencies, std::vector<Complex> kitValues,
                                                std::vector<double> grid)
{
    // A 0 Hz point goes in front of the grid; the interpolation replaces its
    // first value by its modulus, and that value is dropped.
    std::vector<double> extended;
    extended.reserve(grid.size() + 1);
    extended.push_back(0.0);
    extended.insert(extended.end(), grid.begin(), grid.end());
    // Frequencies and values are read in pairs, so the shorter list sets how many points are used.
    const size_t inputs = std::min(kitFrequencies.size(), kitValues.size());
    const int limit = std::numeric_limits<int>::max();
    // The interpolation takes its counts as int. A larger size yields a NaN result of the grid's
    // length instead of a narrowed count.
    if (inputs > static_cast<size_t>(limit) || extended.size() > static_cast<size_t>(limit)) {
        return std::vector<Complex>(grid.size(), Complex(std::numeric_limits<double>::quiet_NaN(), 0.0));
    }
    std::vector<Complex> values(extended.size());
    interpolate_Sparameters(kitFrequencies.data(), kitValues.data(), extended.data(), values.data(),
                            static_cast<int>(inputs), static_cast<int>(extended.size()));
    // Removing the added point restores the alignment with the grid: for 1 and 2 GHz the call
    // works on 0, 1 and 2 GHz, and the two values left belong to grid[0] and grid[1].
    values.erase(values.begin());
    return values;
}

ComplexMatrix3 invertMatrix3by3(ComplexMatrix3 matrix)
{
    Complex a[3][3] = {};
    for (size_t r = 0; r < 3 && r < matrix.size(); ++r) {
        for (size_t c = 0; c < 3 && c < matrix[r].size(); ++c) {
            a[r][c] = matrix[r][c];
        }
    }
    const Complex det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) +
                        a[0][1] * (a[1][2] * a[2][0] - a[1][0] * a[2][2]) +
                        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // Only an exact zero counts as singular. A nearly singular matrix is still inverted and gives
    // very large entries.
    if (det.real() == 0.0 && det.imag() == 0.0) {
        std::cerr << kSingularMessage << std::endl;
        throw std::exception();
    }
    ComplexMatrix3 inverse(3, std::vector<Complex>(3));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices give each cofactor its sign without a separate factor, and swapping i
            // and j supplies the transpose. For i = 0, j = 1 the result is (a[2][1] a[0][2] -
            // a[2][2] a[0][1]) / det.
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3, i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            inverse[i][j] = (a[j1][i1] * a[j2][i2] - a[j1][i2] * a[j2][i1]) / det;
        }
    }
    return inverse;
}

bool SparamMeasurements::InitializeCalibration(CalKit kit, CALTYPE type, int averages_, PinMapping pins_,
                                               std::vector<double> grid)
{
    if (!BeginInitialization(*this, type, pins_)) {
        return false;
    }
    const size_t count = kit.frequencies.size();
    // Each standard needs one value per kit frequency. Zero averages are accepted, a negative
    // number is not.
    if (count == 0 || kit.shortGamma.size() != count || kit.openGamma.size() != count ||
        kit.loadGamma.size() != count || averages_ < 0) {
        return false;
    }
    // The comparison is exact. A kit already tabulated on the grid keeps its values untouched; any
    // difference sends all three standards through the interpolation.
    if (kit.frequencies != grid) {
        kit.shortGamma = InterpolateFrequencyDomain(kit.frequencies, kit.shortGamma, grid);
        kit.openGamma = InterpolateFrequencyDomain(kit.frequencies, kit.openGamma, grid);
        kit.loadGamma = InterpolateFrequencyDomain(kit.frequencies, kit.loadGamma, grid);
        // Replaced only after the three calls above, which still need the kit's original
        // frequencies. It is a copy because grid itself is moved into the settings below.
        kit.frequencies = grid;
    }
    return CompleteInitialization(*this, type, averages_, pins_, std::move(grid), std::move(kit));
}

bool SparamMeasurements::InitializeCalibration(CalEquations e, CALTYPE type, int averages_, PinMapping pins_,
                                               std::vector<double> grid)
{
    // BeginInitialization stands first in the condition, so a negative number of averages also
    // empties the previous calibration.
    if (!BeginInitialization(*this, type, pins_) || averages_ < 0) {
        return false;
    }
    CalKit kit;
    kit.frequencies = grid;
    kit.shortGamma.resize(grid.size());
    kit.openGamma.resize(grid.size());
    kit.loadGamma.resize(grid.size());
    for (size_t k = 0; k < grid.size(); ++k) {
        const double f = grid[k] * 1e-9;  // GHz
        const double w = kTwoPi * f;
        // With f in GHz, w is in radians per nanosecond, so w times nanohenries is directly in
        // ohms. The scale factors bring the polynomial to nanohenries; L0 is therefore in
        // picohenries.
        const double inductanceNh = e.L0 * 0.001 + (e.L1 * f + e.L2 * f * f + e.L3 * f * f * f) * 1e-6;
        kit.shortGamma[k] = returnGammaWithDelayAndLoss(Complex(0.0, w * inductanceNh), e.Z0, f, e.shortDelay,
                                                        e.shortLoss);
        // Scaled to nanofarads for the same reason, with C0 in femtofarads. C0 = 50 alone at 10
        // GHz gives 5e-5 nF and w of about 62.8, hence a reactance of about -318 ohm.
        const double capacitanceNf = e.C0 * 1e-6 + (e.C1 * f + e.C2 * f * f + e.C3 * f * f * f) * 1e-9;
        kit.openGamma[k] = returnGammaWithDelayAndLoss(Complex(-0.0, -1.0 / (w * capacitanceNf)), e.Z0, f,
                                                       e.openDelay, e.openLoss);
        kit.loadGamma[k] = returnGammaWithDelayAndLoss(Complex(e.loadResistance, 0.0), e.Z0, f, e.loadDelay,
                                                       e.loadLoss);
    }
    return CompleteInitialization(*this, type, averages_, pins_, std::move(grid), std::move(kit));
}

bool SparamMeasurements::StartCalibration(PORT port, REFERENCE reference,
                                          const std::vector<std::vector<double>>& captures)
{
    if (!initialized) {
        return false;
    }
    // These three references also serve as indices into the slot arrays below, so their enum
    // values must be 0, 1 and 2 in the order short, open, load.
    const bool reflection = reference == SHORT || reference == OPEN || reference == LOAD;
    switch (settings.type) {
    case PORT1_ONLY:
        if (port != PORT1 || reference == THRU || !PortOnePinsSet(pins)) return false;
        break;
    case PORT2_ONLY:
        if (port != PORT2 || reference == THRU || !PortTwoPinsSet(pins)) return false;
        break;
    // TWO_PORT lands here. Only the pins are checked at this point; a port and reference that do
    // not belong together are refused by the slot selection below.
    default:
        if ((port == PORT1 && !PortOnePinsSet(pins)) || (port == PORT2 && !PortTwoPinsSet(pins)) ||
            ((port == PORT1_TO_PORT2 || port == PORT2_TO_PORT1) && !(PortOnePinsSet(pins) && PortTwoPinsSet(pins)))) {
            return false;
        }
        break;
    }
    // The slots this capture fills; any other combination stores nothing.
    RawData* first = nullptr;   // receives the port-1 pair
    RawData* second = nullptr;  // receives the port-2 pair
    RawData* portOneSlots[3] = {&settings.port1Short, &settings.port1Open, &settings.port1Load};
    RawData* portTwoSlots[3] = {&settings.port2Short, &settings.port2Open, &settings.port2Load};
    if (port == PORT1 && reflection) {
        first = portOneSlots[reference];
    } else if (port == PORT2 && reflection) {
        second = portTwoSlots[reference];
    } else if (port == PORT1_TO_PORT2 && reference == THRU) {
        first = &settings.thruDriving;
        second = &settings.thruReceiving;
    } else if (port == PORT2_TO_PORT1 && reference == THRU) {
        // pairs[0] holds port 1 whichever way the signal runs, so for this direction the port 1
        // pair goes to the receiving slot and the port 2 pair to the driving one.
        first = &settings.thruReceiving;
        second = &settings.thruDriving;
    } else {
        return false;
    }
    if (!PinsWithinCaptures(pins, captures.size()) ||
        settings.frequencies.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    RawData pairs[2];
    // The grid size sets how many spectrum values are requested, so that index k of a slot belongs
    // to grid point k.
    const bool ok = FFT_Sparam(pins, static_cast<int>(settings.frequencies.size()), captures, pairs);
    // A repeated capture replaces the earlier one. The slots are written whatever ok says, so they
    // also change when the call returns false.
    if (first != nullptr) *first = pairs[0];
    if (second != nullptr) *second = pairs[1];
    return ok;
}

bool SparamMeasurements::ApplyCalibration(CalCoef& out)
{
    // Cleared before any check, so each early return hands back a record that carries the
    // calibration type and no coefficients.
    out = CalCoef();
    out.type = settings.type;
    if (!initialized) {
        return false;
    }
    const CalKit& kit = settings.kit;
    const size_t count = kit.frequencies.size();
    if (count == 0 || kit.shortGamma.size() != count || kit.openGamma.size() != count ||
        kit.loadGamma.size() != count) {
        return false;
    }
    const CALTYPE type = settings.type;
    if (UsesPortOne(type) &&
        !(Captured(settings.port1Short) && Captured(settings.port1Open) && Captured(settings.port1Load))) {
        return false;
    }
    if (UsesPortTwo(type) &&
        !(Captured(settings.port2Short) && Captured(settings.port2Open) && Captured(settings.port2Load))) {
        return false;
    }
    if (type == TWO_PORT && !(Captured(settings.thruDriving) && Captured(settings.thruReceiving))) {
        return false;
    }
    try {
        // Calculates into a fresh record, so no partly filled coefficients reach the caller when a
        // later grid point throws.
        out = CalculateCalCoefficients();
    } catch (const std::exception&) {
        // A singular system at some grid point (already reported on standard error).
        out = CalCoef();
        out.type = settings.type;
        return false;
    }
    return true;
}

CalCoef SparamMeasurements::CalculateCalCoefficients()
{
    CalCoef c;
    c.type = settings.type;
    c.frequencies = settings.frequencies;
    const size_t n = settings.frequencies.size();
    const bool portOne = UsesPortOne(c.type);
    const bool portTwo = UsesPortTwo(c.type);
    // SolvePort writes through pointers to element k, so the lists need their full length
    // beforehand. Lists that the type does not use stay empty.
    if (portOne) {
        c.port1Den.assign(n, Complex());
        c.port1Inc.assign(n, Complex());
        c.port1Rfl.assign(n, Complex());
    }
    if (portTwo) {
        c.port2Den.assign(n, Complex());
        c.port2Inc.assign(n, Complex());
        c.port2Rfl.assign(n, Complex());
    }
    if (c.type == TWO_PORT) {
        c.transmission.assign(n, Complex());
    }
    for (size_t k = 0; k < n; ++k) {
        if (portOne) {
            SolvePort(settings, settings.port1Short, settings.port1Open, settings.port1Load, k, &c.port1Den[k],
                      &c.port1Inc[k], &c.port1Rfl[k]);
        }
        if (portTwo) {
            SolvePort(settings, settings.port2Short, settings.port2Open, settings.port2Load, k, &c.port2Den[k],
                      &c.port2Inc[k], &c.port2Rfl[k]);
        }
        if (c.type == TWO_PORT) {
            const Complex a = SpectrumValueAt(settings.thruDriving.incident, k);
            const Complex b = SpectrumValueAt(settings.thruDriving.reflected, k);
            const Complex cc = SpectrumValueAt(settings.thruReceiving.incident, k);
            const Complex d = SpectrumValueAt(settings.thruReceiving.reflected, k);
            // Must follow both SolvePort calls, as it reads their terms for the same k. With Den =
            // 0, Inc = 0 and Rfl = 1, a = 1 and d = 0.5 give a transmission term of 2.
            c.transmission[k] = (a + c.port1Den[k] * b) / (c.port2Inc[k] * cc + c.port2Rfl[k] * d);
        }
    }
    return c;
}

CalibrationSettings SparamMeasurements::GetCalibrationSettings() { return settings; }

int SparamMeasurements::getNumberOfAverages() { return averages; }

bool SparamMeasurements::getIsInitialized() { return initialized; }
