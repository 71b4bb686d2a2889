#pragma once
// Waveform synthesis for the generator boards. Every generator turns a few
// parameters into one record that the board plays in a loop, so a record
// always holds a whole number of periods: DataConfiguration picks a length
// (a multiple of 120 samples, at most 33,600) and nudges either the frequency
// (line rate kept) or the line rate (frequency kept).
//
// All members are static and return 0 (success) or 4 (invalid argument); on 4
// the output record is left exactly as the caller set it. MultiTone and PRBS
// draw from the process-wide C library generator, which they reseed with the
// time in seconds: run them on one thread at a time.

#include <cstdint>
#include <ostream>
#include <string>

#include "signal/Filters.h"

// Parameters of one waveform request (Hz, radians, sample units).
struct inputData {
    double lineRate = 0.0;     // board line rate, 25e9 … 65e9
    double osrFactor = 1.0;    // samples per unit interval: 1.0 or 1.5
    double frequency = 0.0;    // repetition frequency (meaning per generator)
    std::int32_t amplitude = 0;  // peak sample value, at least 1
    double phase = 0.0;        // start phase of the generators that use one
    bool keepLineRate = true;  // true: adjust the frequency; false: adjust the line rate
};
static_assert(sizeof(inputData) == 48, "inputData keeps its 48-byte layout");

// The generated record; the caller owns the sample buffer (33,600 doubles).
struct outputData {
    double* samples = nullptr;  // count whole-numbered values
    std::int32_t count = 0;     // number of valid samples
    double lineRate = 0.0;      // line rate the record is to be played at (Hz)
    double frequency = 0.0;     // frequency the record represents (Hz)
};

// Impairments of the PRBS generator.
struct PRBSAdvInputs {
    bool firEnable = false;
    std::int32_t firTaps[15] = {};
    bool noiseEnable = false;
    double noiseSigma = 0.0;  // sample units
    bool randomJitterEnable = false;
    double randomJitter = 0.0;  // ps, standard deviation
    bool sinusoidalJitter1Enable = false;
    bool sinusoidalJitter2Enable = false;
    double sinusoidalJitter1Amplitude = 0.0;  // ps peak to peak
    double sinusoidalJitter2Amplitude = 0.0;
    std::int32_t sinusoidalJitter1Frequency = 0;  // multiples of the pattern repetition frequency
    std::int32_t sinusoidalJitter2Frequency = 0;
    double bandwidth = 0.0;  // Hz, Gaussian band limit, always applied
    bool interferenceEnable = false;
    double interferenceAmplitude = 0.0;  // sample units
    std::int32_t interferenceFrequency = 0;  // multiples of the pattern repetition frequency
    bool sparamEnable = false;
    std::string sparamFile;
    Filters::PortOrderS4P portOrder = Filters::PortOrder12_34;
};

// Start phases of the multitone generator's tones.
enum WVFRMBUILDER_MULTITONEPHASEDIST : int {
    MULTITONE_RANDOM = 0,     // uniform in [0, 2π]
    MULTITONE_NEWMAN = 1,     // π·k²/N
    MULTITONE_SCHROEDER = 2,  // −π·k·(k+1)/N
    MULTITONE_ZERO = 3        // every tone at 0 (as any other value)
};

// "[lineRate,osrFactor,frequency,amplitude,phase,keepLineRate]" in the
// stream's current formatting.
std::ostream& operator<<(std::ostream& os, const inputData& in);
// "[firEnable,tap0;tap1;…;tap14,noiseEnable,noiseSigma,randomJitterEnable,
// randomJitter,sj1Enable,sj2Enable,sj1Amplitude,sj2Amplitude,sj1Frequency,
// sj2Frequency,bandwidth]"; the interference and channel fields are not written.
std::ostream& operator<<(std::ostream& os, const PRBSAdvInputs& adv);

class WaveformBuilder {
public:
    // Shared constants.
    static constexpr int kCapacity = 33600;    // sample buffer and scratch axis size
    static constexpr int kGranularity = 120;   // every record length is a multiple of it
    static constexpr int kSteps = 280;         // lengths tried: 120 … 33,600
    static constexpr double kMinLineRate = 25e9;
    static constexpr double kMaxLineRate = 65e9;
    static constexpr int kSuccess = 0;
    static constexpr int kInvalidArgument = 4;

    // Record-length planner. Returns the record length (a multiple of
    // granularity, at most granularity × steps), writes the two outputs when a
    // plan exists and fills the first length entries of timeAxis with the
    // sample times in picoseconds. Returns 0 and writes nothing when no plan
    // exists, for granularity < 1, steps <= 0, a null axis, or a plan longer
    // than the 33,600-entry axis.
    static int DataConfiguration(double lineRate, double osrFactor, double frequency, bool keepLineRate,
                                 int granularity, int steps, double& outLineRate, double& outFrequency,
                                 double* timeAxis);

    // ---- Analytic generators ------------------------------------------------------
    static int Sine(inputData in, outputData& out);
    static int HalfSine(inputData in, outputData& out);
    static int HaverSine(inputData in, outputData& out);
    static int Triangle(inputData in, outputData& out);
    static int Square(inputData in, outputData& out, double dutyCycle);
    static int Trapezoid(inputData in, outputData& out, double delay, double highTime, double riseTime,
                         double fallTime);
    static int Stairs(inputData in, outputData& out, int steps);
    static int Gaussian(inputData in, outputData& out, double width);
    static int Lorentz(inputData in, outputData& out, double width);
    static int Sinc(inputData in, outputData& out, int lobes);
    static int ExponentialRise(inputData in, outputData& out, double exponent);
    static int ExponentialFall(inputData in, outputData& out, double exponent);
    static int Logarithmic(inputData in, outputData& out);
    static int DampedOscillation(inputData in, outputData& out, int oscillations, double damping);
    static int SurgePulse(inputData in, outputData& out, double riseExponent, double fallExponent, double width);
    static int LinearChirp(inputData in, outputData& out, double startFrequency, double stopFrequency);
    static int ExponentialChirp(inputData in, outputData& out, double startFrequency, double stopFrequency);
    static int DistortedSine(inputData in, outputData& out, double distortion);
    static int MultiTone(inputData in, outputData& out, int tones, double startFrequency,
                         WVFRMBUILDER_MULTITONEPHASEDIST phaseDistribution, double phaseOffset);
    static int SerialData(inputData in, outputData& out, int* data, int length);
    static int CustomData(double lineRate, double osrFactor, outputData& out, double* data, int length);

    // ---- PRBS signal-integrity generator -------------------------------------------
    // in.frequency is the symbol rate; the output frequency is the symbol rate
    // of the planned record.
    static int PRBS(inputData in, outputData& out, int patternLength, bool nrz, bool grayCoding,
                    PRBSAdvInputs advanced);
};
