// S-parameter engine: spectra of the channels of a capture set and the
// corrected S-parameters of a port pair by the bilinear one-port correction.

#include <cmath>
#include <limits>

#include "scope/pattern/SparamMeasurements.h"
#include "signal/FFT_IFFT.h"

using namespace QXDSO::SPARAM;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Every term is filled and holds one value per grid point.
bool TermsFilled(size_t gridSize, std::initializer_list<const Spectrum*> terms)
{
    for (const Spectrum* term : terms) {
        if (term->empty() || term->size() != gridSize) {
            return false;
        }
    }
    return true;
}

// Whether coefficients of this calibration type, and these pins, can give
// the S-parameters of port.
bool MeasurementPossible(PORT port, const CalCoef& c, const PinMapping& pins)
{
    const size_t n = c.frequencies.size();
    if (n == 0) {
        return false;
    }
    // A TWO_PORT set is accepted only for the two thru directions, where S11 comes with
    // PORT1_TO_PORT2 and S22 with PORT2_TO_PORT1. A value outside the enumeration ends in false.
    switch (port) {
    case PORT1:
        return PortOnePinsSet(pins) && c.type != PORT2_ONLY && c.type != TWO_PORT &&
               TermsFilled(n, {&c.port1Den, &c.port1Inc, &c.port1Rfl});
    case PORT2:
        return PortTwoPinsSet(pins) && c.type != PORT1_ONLY && c.type != TWO_PORT &&
               TermsFilled(n, {&c.port2Den, &c.port2Inc, &c.port2Rfl});
    // port2Den is not required because S21 shares the port 1 denominator with S11. The
    // transmission term only has to be present, since neither formula of this direction reads it.
    case PORT1_TO_PORT2:
        return PortOnePinsSet(pins) && PortTwoPinsSet(pins) && c.type != PORT1_ONLY && c.type != PORT2_ONLY &&
               TermsFilled(n, {&c.port1Den, &c.port1Inc, &c.port1Rfl, &c.port2Inc, &c.port2Rfl}) &&
               !c.transmission.empty();
    // Here transmission must match the grid, since the S12 denominator reads it at every point.
    // port1Den is not required, as port 1 contributes only its numerator.
    case PORT2_TO_PORT1:
        return PortOnePinsSet(pins) && PortTwoPinsSet(pins) && c.type != PORT1_ONLY && c.type != PORT2_ONLY &&
               TermsFilled(n, {&c.port2Den, &c.port2Inc, &c.port2Rfl, &c.port1Inc, &c.port1Rfl, &c.transmission});
    }
    return false;
}

}  // namespace

bool PortOnePinsSet(const PinMapping& pins) { return pins.port1Incident >= 0 && pins.port1Reflected >= 0; }

bool PortTwoPinsSet(const PinMapping& pins) { return pins.port2Incident >= 0 && pins.port2Reflected >= 0; }

std::complex<double> SpectrumValueAt(const std::vector<std::complex<double>>& values, size_t k)
{
    // A short or empty vector yields NaN instead of a read past its end, so the affected quotient
    // becomes NaN and callers need no length checks.
    if (k < values.size()) {
        return values[k];
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

bool PinsWithinCaptures(const PinMapping& pins, size_t recordCount)
{
    for (int pin : {pins.port1Incident, pins.port1Reflected, pins.port2Incident, pins.port2Reflected}) {
        if (pin >= 0 && static_cast<size_t>(pin) >= recordCount) {
            return false;
        }
    }
    return true;
}

// Transforms the whole record in place and leaves exactly n bins in out, scaled by the record
// length, not by n. With 8 samples and n = 3, out holds bins 1 to 3, each divided by 8; with n =
// 10 it holds bins 1 to 7 and three zeros. After a failure out still has n elements, so only the
// return value tells.
bool CalculateFFT(int n, const std::vector<double>& record, std::vector<std::complex<double>>& out)
{
    const size_t length = record.size();
    out.assign(record.begin(), record.end());
    const bool transformed = length > 0 && length <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
                             FFT_IFFT::Forward(out.data(), static_cast<int>(length));
    // Bins 1 to n: bin 0 (the DC term) is dropped, missing bins are 0.
    out.resize(static_cast<size_t>(n > 0 ? n : 0) + 1);
    out.erase(out.begin());
    if (length > 0) {
        const double divisor = static_cast<double>(length);
        for (std::complex<double>& value : out) {
            value /= divisor;
        }
    }
    return transformed;
}

// pairs must point to two elements, port 1 first. Every connected channel is transformed whichever
// port is measured, so a pin beyond the captures or an empty record on the other port also fails
// the call.
bool FFT_Sparam(PinMapping pins, int n, const std::vector<std::vector<double>>& captures, RawData* pairs)
{
    if (pairs == nullptr) {
        return false;
    }
    const struct {
        int pin;
        Spectrum* spectrum;
    } channels[] = {{pins.port1Incident, &pairs[0].incident},
                    {pins.port1Reflected, &pairs[0].reflected},
                    {pins.port2Incident, &pairs[1].incident},
                    {pins.port2Reflected, &pairs[1].reflected}};
    // Clearing all four first leaves unconnected channels, and those after a failure, empty
    // instead of holding an earlier call's spectra.
    for (const auto& channel : channels) {
        channel.spectrum->clear();
    }
    bool ok = true;
    for (const auto& channel : channels) {
        if (channel.pin < 0 || !ok) {
            continue;
        }
        if (static_cast<size_t>(channel.pin) >= captures.size()) {
            ok = false;  // no record for this channel
            continue;
        }
        ok = CalculateFFT(n, captures[static_cast<size_t>(channel.pin)], *channel.spectrum);
    }
    return ok;
}

SparamData CalculateMeasurements(PORT port, CalCoef c, RawData* pairs)
{
    static const RawData kNoSpectra[2];
    const RawData* spectra = pairs != nullptr ? pairs : kNoSpectra;
    SparamData data;
    data.frequencies = c.frequencies;
    const size_t n = c.frequencies.size();
    const bool portOne = port == PORT1 || port == PORT1_TO_PORT2;
    const bool portTwo = port == PORT2 || port == PORT2_TO_PORT1;
    if (portOne) data.S11.resize(n);
    if (portTwo) data.S22.resize(n);
    if (port == PORT1_TO_PORT2) data.S21.resize(n);
    if (port == PORT2_TO_PORT1) data.S12.resize(n);
    for (size_t k = 0; k < n; ++k) {
        // All terms are fetched whatever the port; those absent for an unmeasured pair are NaN but
        // enter no formula that is evaluated.
        const std::complex<double> a1 = SpectrumValueAt(spectra[0].incident, k);
        const std::complex<double> b1 = SpectrumValueAt(spectra[0].reflected, k);
        const std::complex<double> a2 = SpectrumValueAt(spectra[1].incident, k);
        const std::complex<double> b2 = SpectrumValueAt(spectra[1].reflected, k);
        const std::complex<double> den1 = SpectrumValueAt(c.port1Den, k);
        const std::complex<double> inc1 = SpectrumValueAt(c.port1Inc, k);
        const std::complex<double> rfl1 = SpectrumValueAt(c.port1Rfl, k);
        const std::complex<double> den2 = SpectrumValueAt(c.port2Den, k);
        const std::complex<double> inc2 = SpectrumValueAt(c.port2Inc, k);
        const std::complex<double> rfl2 = SpectrumValueAt(c.port2Rfl, k);
        // With a1 = 2, b1 = 1, den1 = 0, inc1 = 0 and rfl1 = 1 this is 1 / 2 = 0.5, the plain
        // ratio of reflected to incident.
        if (portOne) data.S11[k] = (inc1 * a1 + rfl1 * b1) / (a1 + den1 * b1);
        if (portTwo) data.S22[k] = (inc2 * a2 + rfl2 * b2) / (a2 + den2 * b2);
        if (port == PORT1_TO_PORT2) data.S21[k] = (inc2 * a2 + rfl2 * b2) / (a1 + den1 * b1);
        if (port == PORT2_TO_PORT1) {
            data.S12[k] = (inc1 * a1 + rfl1 * b1) / (den2 * b2 + SpectrumValueAt(c.transmission, k) * a2);
        }
    }
    return data;
}

bool SparamMeasurements::Measure(PORT port, CalCoef coefficients, PinMapping pins, SparamData& out,
                                 const std::vector<std::vector<double>>& captures)
{
    // Resetting first means that each failure return leaves out empty, not holding an earlier
    // measurement.
    out = SparamData();
    if (!MeasurementPossible(port, coefficients, pins)) {
        return false;
    }
    RawData pairs[2];
    // The size is checked before the cast to int. One bin is requested per grid frequency and
    // nothing is interpolated, so frequencies[k] is paired with bin k + 1 and the grid has to
    // follow the bin spacing of the captures.
    if (coefficients.frequencies.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !FFT_Sparam(pins, static_cast<int>(coefficients.frequencies.size()), captures, pairs)) {
        return false;
    }
    out = CalculateMeasurements(port, coefficients, pairs);
    return true;
}
