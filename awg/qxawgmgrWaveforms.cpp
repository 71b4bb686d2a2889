// qxawgmgr_* waveform generators: each converts the caller's units (GHz,
// degrees, an OSR selector) into the builder's request, runs one generator of
// WaveformBuilder into a work buffer and copies the result into the caller's
// record. The board is never touched.

#include "awg/AWGManagerInstance.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

using AWGManager::Guarded;
using AWGManager::kFailure;
using AWGManager::kInvalidArgument;
using AWGManager::kNullInstance;
using AWGManager::OsrFactor;
using AWGManager::SaturatedSample;

// The frame copies at most the builder's capacity into the record.
static_assert(WaveformBuilder::kCapacity == QXAWGMGR_MAX_SAMPLES, "a record holds what the builder can produce");

namespace {

constexpr double kPi = 3.141592653589793;
// In the unit of AWGPRBSAdvancedSettings: AdvancedOf multiplies it by 1e9, so the builder gets
// 1e11 Hz when qxawgmgr_PRBS supplies it.
constexpr double kDefaultPrbsBandwidthGHz = 100.0;

// 90 degrees gives 0.5 * kPi, about 1.5708. The angle is not reduced to one turn: 450 degrees
// stays 2.5 * kPi.
double Radians(double degrees) { return degrees / 180.0 * kPi; }

// Line rate and frequency go from GHz to Hz (25.0 becomes 2.5e10) and the phase from degrees to
// radians, while the amplitude keeps the caller's unit. The generators call this inside their
// lambda, so it runs under the guard of Generate.
inputData InputOf(const AWGWaveformSettings& s) {
    inputData in;
    in.lineRate = s.lineRate * 1e9;
    // The builder works with the factor, but the record later gets the selector itself; the two
    // must not be mixed up.
    in.osrFactor = OsrFactor(s.osr);
    in.frequency = s.frequency * 1e9;
    in.amplitude = s.amplitude;
    in.phase = Radians(s.phase);
    in.keepLineRate = s.keepLineRate != 0;
    return in;
}

// The frame shared by every generator: null tests, the work buffer, the
// builder call and the copy into the record (whatever the builder's status).
template <typename Build>
int Generate(AWGManagerInstance* instance, AWGWaveformRecord* record, int osrSelector, Build&& build) noexcept {
    // The handle is tested before the record, so a dead handle together with a null record reports
    // kNullInstance.
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (record == nullptr) return kInvalidArgument;
    // Generate is noexcept, so an exception leaving it would end the process; the allocation, the
    // unit conversions in build and the builder therefore all run inside Guarded.
    return Guarded([&] {
        // The nothrow form returns null when memory is short, which the next test turns into
        // kFailure. The doubles are not initialised, so the builder has to write every sample it
        // counts in out.count.
        std::unique_ptr<double[]> buffer(new (std::nothrow) double[WaveformBuilder::kCapacity]);
        if (!buffer) return kFailure;
        outputData out;
        // The builder only borrows this pointer. The unique_ptr keeps ownership and frees the
        // buffer on return or exception, so nothing may hold out.samples after this lambda.
        out.samples = buffer.get();
        const int r = build(out);
        // Bounds the copy to both arrays, which the static_assert above keeps at the same
        // capacity. A count of zero or less copies nothing.
        const int count = out.count < WaveformBuilder::kCapacity ? out.count : WaveformBuilder::kCapacity;
        // The work buffer holds doubles and the record its own sample type, so each value is
        // converted with saturation. Record samples past count keep what the caller had there.
        for (int i = 0; i < count; ++i) record->samples[i] = SaturatedSample(out.samples[i]);
        record->count = out.count;
        // Rates are taken from the builder's output and not from the settings, so the record
        // describes the waveform as built. The factor 1e-9 undoes the one in InputOf: 2.5e10 Hz is
        // stored as 25.
        record->lineRate = out.lineRate * 1e-9;
        // The caller's selector is stored unchanged because qxawgmgr_setWaveform casts this field
        // to AWGHARDWARE_OSR when the record is uploaded.
        record->osr = osrSelector;
        record->frequency = out.frequency * 1e-9;
        return r;
    });
}

// Pattern selector -> PRBS length; 0 for an unknown selector.
int PatternLength(int pattern) {
    // The lengths are 2^7-1, 2^9-1 and 2^11-1. No valid length is 0, so the caller can use 0 as
    // the refusal mark.
    switch (pattern) {
        case 0: return 127;
        case 1: return 511;
        case 2: return 2047;
        default: return 0;
    }
}

// Turns the C flags into bools by testing against zero, so any nonzero flag counts as on. Apart
// from the bandwidth, the numbers keep the caller's units. It is called inside the lambda of
// qxawgmgr_PRBSAdvanced because the path assignment may allocate and throw.
PRBSAdvInputs AdvancedOf(const AWGPRBSAdvancedSettings& a) {
    PRBSAdvInputs p;
    p.firEnable = a.firEnable != 0;
    for (int i = 0; i < 15; ++i) p.firTaps[i] = a.firTaps[i];
    p.noiseEnable = a.noiseEnable != 0;
    p.noiseSigma = a.noiseSigma;
    p.randomJitterEnable = a.randomJitterEnable != 0;
    p.randomJitter = a.randomJitter;
    p.sinusoidalJitter1Enable = a.sinusoidalJitter1Enable != 0;
    p.sinusoidalJitter2Enable = a.sinusoidalJitter2Enable != 0;
    p.sinusoidalJitter1Amplitude = a.sinusoidalJitter1Amplitude;
    p.sinusoidalJitter2Amplitude = a.sinusoidalJitter2Amplitude;
    p.sinusoidalJitter1Frequency = a.sinusoidalJitter1Frequency;
    p.sinusoidalJitter2Frequency = a.sinusoidalJitter2Frequency;
    // The only scaled field here: GHz to Hz. The jitter and interference frequencies are handed on
    // without a factor, so a unit change in the C record has to be followed field by field.
    p.bandwidth = a.bandwidth * 1e9;
    p.interferenceEnable = a.interferenceEnable != 0;
    p.interferenceAmplitude = a.interferenceAmplitude;
    p.interferenceFrequency = a.interferenceFrequency;
    p.sparamEnable = a.sparamEnable != 0;
    // The path ends at its NUL or at the end of the field.
    p.sparamFile.assign(a.sparamFile, strnlen(a.sparamFile, sizeof a.sparamFile));
    p.portOrder = static_cast<Filters::PortOrderS4P>(a.portOrder);
    return p;
}

}  // namespace

extern "C" {

// Has no settings record, so the rate and the selector arrive as separate arguments and InputOf is
// not used. The lambda makes the same two conversions: GHz to Hz, and selector to factor.
int qxawgmgr_customData(AWGManagerInstance* instance, int osr, const double* data, int length,
                        AWGWaveformRecord* record, double lineRate) {
    return Generate(instance, record, osr, [&](outputData& out) {
        // The builder only reads the caller's values.
        return WaveformBuilder::CustomData(lineRate * 1e9, OsrFactor(osr), out, const_cast<double*>(data), length);
    });
}

// The settings are a by-value copy that the lambda captures by reference. That holds because
// Generate runs the lambda before it returns; storing the lambda for later would leave a dangling
// reference.
int qxawgmgr_dampedOscillation(AWGManagerInstance* instance, int oscillations, AWGWaveformRecord* record,
                               double damping, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::DampedOscillation(InputOf(settings), out, oscillations, damping);
    });
}

int qxawgmgr_distortedSine(AWGManagerInstance* instance, AWGWaveformRecord* record, double distortion,
                           AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::DistortedSine(InputOf(settings), out, distortion);
    });
}

// Both sweep limits are in GHz like settings.frequency and need the same factor: 1 to 10 becomes
// 1e9 to 1e10.
int qxawgmgr_exponentialChirp(AWGManagerInstance* instance, AWGWaveformRecord* record, double startFrequency,
                              double stopFrequency, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::ExponentialChirp(InputOf(settings), out, startFrequency * 1e9, stopFrequency * 1e9);
    });
}

// The exponent reaches the builder as given; only the values that pass through InputOf change
// their unit.
int qxawgmgr_exponentialFall(AWGManagerInstance* instance, AWGWaveformRecord* record, double exponent,
                             AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::ExponentialFall(InputOf(settings), out, exponent);
    });
}

int qxawgmgr_exponentialRise(AWGManagerInstance* instance, AWGWaveformRecord* record, double exponent,
                             AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::ExponentialRise(InputOf(settings), out, exponent);
    });
}

// The width is not scaled, unlike the frequency in the settings.
int qxawgmgr_gaussian(AWGManagerInstance* instance, AWGWaveformRecord* record, double width,
                      AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Gaussian(InputOf(settings), out, width); });
}

int qxawgmgr_halfSine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::HalfSine(InputOf(settings), out); });
}

int qxawgmgr_haverSine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::HaverSine(InputOf(settings), out); });
}

int qxawgmgr_linearChirp(AWGManagerInstance* instance, AWGWaveformRecord* record, double startFrequency,
                         double stopFrequency, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::LinearChirp(InputOf(settings), out, startFrequency * 1e9, stopFrequency * 1e9);
    });
}

int qxawgmgr_logarithmic(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Logarithmic(InputOf(settings), out); });
}

int qxawgmgr_lorentz(AWGManagerInstance* instance, AWGWaveformRecord* record, double width,
                     AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Lorentz(InputOf(settings), out, width); });
}

// Two arguments outside the settings need converting here: startFrequency from GHz to Hz and
// phaseOffset from degrees to radians, the latter in addition to the phase that InputOf converts.
int qxawgmgr_multiTone(AWGManagerInstance* instance, int tones, int phaseDistribution, AWGWaveformRecord* record,
                       double startFrequency, double phaseOffset, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::MultiTone(InputOf(settings), out, tones, startFrequency * 1e9,
                                          static_cast<WVFRMBUILDER_MULTITONEPHASEDIST>(phaseDistribution),
                                          Radians(phaseOffset));
    });
}

// Adds a pattern test in front of the shared frame, so an unknown selector is refused before the
// work buffer is allocated and leaves the record untouched.
int qxawgmgr_PRBSAdvanced(AWGManagerInstance* instance, int modulation, int pattern, bool grayCoding,
                          AWGWaveformRecord* record, AWGWaveformSettings settings, AWGPRBSAdvancedSettings advanced) {
    // Generate repeats these two tests. They stand here as well so that a dead handle with a bad
    // pattern still reports kNullInstance and not kInvalidArgument.
    if (!AWGManager::Live(instance)) return kNullInstance;
    if (record == nullptr) return kInvalidArgument;
    const int length = PatternLength(pattern);
    if (length == 0) return kInvalidArgument;
    // Only modulation 1 makes the flag true; 0, 2 and every other number give false without an
    // error.
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::PRBS(InputOf(settings), out, length, modulation == 1, grayCoding,
                                     AdvancedOf(advanced));
    });
}

// The plain form is the advanced one with all options off, so the handle, record and pattern tests
// are made there.
int qxawgmgr_PRBS(AWGManagerInstance* instance, int modulation, int pattern, bool grayCoding,
                  AWGWaveformRecord* record, AWGWaveformSettings settings) {
    AWGPRBSAdvancedSettings defaults;
    // Zero bytes switch off every enable flag that AdvancedOf reads. This has to come before the
    // bandwidth is set, which it would otherwise wipe out.
    std::memset(&defaults, 0, sizeof defaults);
    defaults.bandwidth = kDefaultPrbsBandwidthGHz;
    return qxawgmgr_PRBSAdvanced(instance, modulation, pattern, grayCoding, record, settings, defaults);
}

// The settings supply the rates, while length gives the number of ints in data.
int qxawgmgr_serialData(AWGManagerInstance* instance, const int* data, int length, AWGWaveformRecord* record,
                        AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        // The builder only reads the caller's bits.
        return WaveformBuilder::SerialData(InputOf(settings), out, const_cast<int*>(data), length);
    });
}

int qxawgmgr_sinc(AWGManagerInstance* instance, int lobes, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Sinc(InputOf(settings), out, lobes); });
}

int qxawgmgr_sine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Sine(InputOf(settings), out); });
}

// The duty cycle is handed on without a factor or a range test; the builder's status tells whether
// it was accepted.
int qxawgmgr_square(AWGManagerInstance* instance, AWGWaveformRecord* record, double dutyCycle,
                    AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Square(InputOf(settings), out, dutyCycle); });
}

int qxawgmgr_stairs(AWGManagerInstance* instance, int steps, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Stairs(InputOf(settings), out, steps); });
}

int qxawgmgr_surgePulse(AWGManagerInstance* instance, AWGWaveformRecord* record, double riseExponent,
                        double fallExponent, double width, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::SurgePulse(InputOf(settings), out, riseExponent, fallExponent, width);
    });
}

// The four times are passed without a unit factor, so they must already be in the unit the builder
// takes.
int qxawgmgr_trapezoid(AWGManagerInstance* instance, AWGWaveformRecord* record, double delay, double highTime,
                       double riseTime, double fallTime, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr, [&](outputData& out) {
        return WaveformBuilder::Trapezoid(InputOf(settings), out, delay, highTime, riseTime, fallTime);
    });
}

int qxawgmgr_triangle(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings) {
    return Generate(instance, record, settings.osr,
                    [&](outputData& out) { return WaveformBuilder::Triangle(InputOf(settings), out); });
}

}  // extern "C"
