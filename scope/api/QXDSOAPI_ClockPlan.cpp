// Sampling-clock planning: the Si5326 planner with its clock-plan files on
// boards without the extended-read flag, the divisor search and the Si5346,
// Si5347 or LMX2582 calculators on the others; the clock setters.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string>

#include "signal/WaitClock.h"
#include "signal/NumberText.h"

namespace {

constexpr int kPlanPairs = 45;
constexpr double kMinSamplingMHz = 50.0;
constexpr double kDividerThresholdMHz = 400.0;
constexpr int kSettleMs = 800;
constexpr int kSilabIndexSettleMs = 300;
constexpr unsigned short kRegSilabIndex = 257;
constexpr int kBoardTiPll = 7301;
constexpr int kBoard7302 = 7302;
constexpr int kCoprimeCandidates = 10;  // the divisor search ends after this many

// A double as an int search bound, clamped into [0, INT_MAX].
long long Bound(double v) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<long long>(v);
}

bool IsQam(int coding) { return coding == 3 || coding == 4; }

// One "address,value" line of a plan file: the address is the leading
// number, the value the number one character after its end.
bool ParsePair(const std::string& line, int& address, int& value) {
    double a = 0, v = 0;
    const char* end = nullptr;
    if (!TextLines::ClassicNumber(line.c_str(), a, &end)) return false;
    if (end == nullptr || *end == '\0') return false;
    if (!TextLines::ClassicNumber(end + 1, v)) return false;
    if (!std::isfinite(a) || !std::isfinite(v) || std::fabs(a) > INT_MAX || std::fabs(v) > INT_MAX) return false;
    address = static_cast<int>(a);
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// ---- setters -------------------------------------------------------------------

bool QXDSOAPI::ConfigurePLL(bool tiPll) {
    configuration.tiPll = tiPll;
    return true;
}

bool QXDSOAPI::ConfigureWidePLL_Bandwidth(Bandwith bandwidth) {
    configuration.widePllBandwidth = bandwidth;
    return true;
}

bool QXDSOAPI::ConfigureFsMaxRange(double ceilingMHz) {
    // The search divides by the distance to the 50 MHz floor.
    if (!std::isfinite(ceilingMHz) || !(ceilingMHz > kMinSamplingMHz)) return false;
    configuration.samplingFrequencyCeiling = ceilingMHz;
    return true;
}

void QXDSOAPI::SetSamplingFrequency(double samplingMHz) {
    if (UsableFrequency(samplingMHz)) samplingFrequency = samplingMHz;
}

void QXDSOAPI::MatchSamplingAsOtherChannels(double samplingMHz) { SetSamplingFrequency(samplingMHz); }

void QXDSOAPI::SetCompensationOffset(double dB) {
    configuration.compensationOffset = dB;
    connectionManager.attenuation = dB;
}

bool QXDSOAPI::SetCaptureOptions(CAPTUREOPTIONS options) {
    captureOptions = options;
    return true;
}

bool QXDSOAPI::SetSilabIndex(int index) {
    unsigned short zero = 0;
    const bool ok = AccessBoardRegister(1, static_cast<unsigned short>(index), kRegSilabIndex, &zero);
    WaitClock::SleepMs(kSilabIndexSettleMs);
    return ok;
}

int QXDSOAPI::GetSilabIndex() {
    unsigned short v = 0;
    return AccessBoardRegister(0, 0, kRegSilabIndex, &v) ? v : -1;
}

// ---- planning ------------------------------------------------------------------

bool QXDSOAPI::ReadClockPlan() {
    TextLines lines;
    std::string line;
    double fs = 0;
    if (!lines.Read(inputFiles[0]) || !lines.Next(line) || !TextLines::ClassicNumber(line.c_str(), fs) ||
        !UsableFrequency(fs)) {
        return false;
    }
    int addresses[kPlanPairs] = {}, values[kPlanPairs] = {};
    for (int i = 0; i < kPlanPairs; ++i) {
        if (!lines.Next(line) || !ParsePair(line, addresses[i], values[i])) return false;
    }
    samplingFrequency = fs;
    std::copy(std::begin(addresses), std::end(addresses), si5326Addresses);
    std::copy(std::begin(values), std::end(values), si5326Values);
    return true;
}

void QXDSOAPI::WriteClockPlan(const std::string& name) {
    const std::string temporary = name + ".tmp";
    std::ofstream& writer = outputFiles[5];
    writer.close();
    writer.clear();
    Classic(writer).open(temporary, std::ios::out | std::ios::trunc);
    if (!writer.is_open()) return;  // a plan that cannot be kept is skipped silently
    writer.precision(15);
    writer << samplingFrequency << '\n';
    for (int i = 0; i < kPlanPairs; ++i) writer << si5326Addresses[i] << ',' << si5326Values[i] << '\n';
    writer.flush();
    const bool written = writer.good();
    writer.close();
    if (!written || std::rename(temporary.c_str(), name.c_str()) != 0) std::remove(temporary.c_str());
}

double QXDSOAPI::SearchSi534xSampling() {
    const ConfigurationParams& c = configuration;
    const double F = c.recordFactor;
    const int L = c.patternLength;
    const double R = c.dataRate;
    const double Fmax = std::min(connectionManager.Hardware().Settings().frequencyLimit2,
                                 c.samplingFrequencyCeiling);
    const double Fmin = kMinSamplingMHz;
    const double Tp = L / (1000.0 * R);
    if (!UsableFrequency(Tp) || !UsableFrequency(Fmax) || L <= 0) return 0;

    // a. By record length: the first ten k coprime with n, the frequency
    //    closest to a multiple of 1e-10 MHz.
    double fs = 0;
    bool found = false;
    long long n = recordLength;
    const double floorLength = 64 * F;
    while (n > floorLength) {
        if (c.lockValidationOff && n % L == 0) {
            --n;
            continue;
        }
        const long long lo = Bound(std::ceil(n / Fmax / Tp));
        const long long hi = Bound(std::floor(n / Fmin / Tp));
        if (lo > hi) {
            --n;
            continue;
        }
        int count = 0;
        double best = DBL_MAX;
        for (long long k = lo; k <= hi; ++k) {
            if (QXDSO::Si5326V3::GetGCD(n, k) != 1) continue;
            ++count;
            const double f = n / (k * Tp);
            const double fr = std::round(f * 1e10) / 1e10;
            if (std::fabs(f - fr) < best) {
                fs = fr;
                best = std::fabs(f - fr);
            }
            if (count == kCoprimeCandidates) break;
        }
        if (count > 0) {
            found = true;
            break;
        }
        --n;
    }
    recordLength = static_cast<int>(n);

    // b. A sample period x of the pattern period over m, the smallest
    //    qualifying m.
    if (!found) {
        const long long lo = std::max(10LL, Bound(std::ceil(L * 50.0 / R / 1000.0)));
        const long long hi = Bound(std::floor(Fmax * L / R / 1000.0));
        for (long long m = lo; m <= hi && !found; ++m) {
            const double j = std::floor((n - 1.0) / m) * m + 1;
            const double x = ((j + 1) / m) * L / R / 1000.0 / j;
            if (1 / Fmax < x && x < 0.02) {
                fs = 1 / x;
                found = true;
            }
        }
    }

    // c. A pseudo-random frequency between 50 MHz and Fmax, fixed per pattern length.
    if (!found) {
        std::srand(static_cast<unsigned>(L));
        fs = std::rand() / (2147483647.0 / (Fmax - Fmin)) + Fmin;
    }
    return fs;
}

void QXDSOAPI::configureSI() {
    bool planned = false;
    try {
        planned = OpenConnection() && PlanSamplingClock();
    } catch (...) {
        // Also the Si5326 planner's thrown int: nothing written, flag false.
        planned = false;
    }
    inputFiles[0].close();
    inputFiles[0].clear();
    samplingFrequencyValid = planned;
    if (planned) captureRecordLength = recordLength;
    if (planned) WaitClock::SleepMs(kSettleMs);
    connectionManager.Disconnect();
}

bool QXDSOAPI::PlanSamplingClock() {
    ConfigurationParams& c = configuration;
    if (static_cast<int>(c.clockMode) == 0) {
        connectionManager.SetSiRegistedData(0, 0x16);
        connectionManager.SetSiRegistedData(1, 0xE4);
        return true;
    }
    clockDivider = clockFrequency > kDividerThresholdMHz ? 4 : 2;

    // The record length the plan is made for: a quarter of the record for
    // the QAM codings. It is part of the plan's name, so that a plan is only
    // ever replayed for the length it was computed for (a plan kept under a
    // name without it is not found and simply computed again).
    const int blocks = LengthOfRecordFactor();
    if (blocks < 1) return false;
    const int planned = IsQam(c.signalCoding) ? blocks / 4 : blocks;

    const bool extended = connectionManager.ExtendedRead();
    planName.str("");
    planName.clear();
    Classic(planName);
    planName.precision(10);
    planName << configurationBase << "ClkConfig/" << c.dataRate << "-" << clockFrequency << "-" << c.patternLength
             << "-" << c.recordFactor << "-" << planned;
    if (extended) {
        planName << (IsQam(c.signalCoding) ? "-SI5347" : "-SI5346");
    } else if (QXDSO::Si5326V3::IsRateTestedForEquallySpacedSampling(c.dataRate)) {
        planName << "-EqlSpc";
    }
    const std::string name = planName.str();

    std::ifstream& reader = inputFiles[0];
    reader.close();
    reader.clear();
    Classic(reader).open(name);
    if (!extended && reader.is_open() && ReadClockPlan()) {
        reader.close();
        recordLength = planned;
        WriteSi5326Plan();
        return true;
    }
    reader.close();
    reader.clear();

    recordLength = planned;

    if (!extended) {
        int d[5] = {};
        double fs = 0;
        si5326.GetBestSampling(recordLength, 5000, 9, c.dataRate, clockFrequency,
                               static_cast<double>(c.patternLength), 2, &fs, &d[0], &d[1], &d[2], &d[3], &d[4]);
        if (!UsableFrequency(fs)) return false;
        std::copy(std::begin(d), std::end(d), si5326Dividers);
        samplingFrequency = fs;
        si5326.GetSi5326Registers(si5326Addresses, si5326Values, clockFrequency, false, 1, clockDivider, d[0], d[2],
                                  d[1], d[3], d[4]);
        WriteClockPlan(name);
        WriteSi5326Plan();
        return true;
    }

    double fs = SearchSi534xSampling();
    const int mode = static_cast<int>(c.clockMode);
    const double R = c.dataRate;
    if (mode == 3) {
        const int board = connectionManager.boardId;
        const double d = board == kBoard7302 ? (R >= 20 ? 165 : 66) : 64;
        clockFrequency = 1000 * R / d;
    } else if (mode == 2 || mode == 4) {
        clockFrequency = 1000 * R / 64;
    }
    fs = std::floor(fs * 1e10 + 0.5) / 1e10;
    if (!UsableFrequency(fs)) return false;
    samplingFrequency = fs;
    if (c.tiPll && connectionManager.boardId == kBoardTiPll) {
        connectionManager.CalculateAndWriteTIPLL(&clockFrequency, &samplingFrequency, c.widePllBandwidth);
    } else {
        const double word = std::fmod(std::trunc(1000 * R), 65536.0);
        connectionManager.CalculateAndWriteSi(&synthInputA, &synthOutputA, &clockFrequency, &samplingFrequency,
                                              c.clockMode, static_cast<unsigned short>(word),
                                              static_cast<unsigned short>(channelCopy));
    }
    return true;
}

void QXDSOAPI::WriteSi5326Plan() {
    for (int i = 0; i < kPlanPairs; ++i) connectionManager.SetSiRegistedData(si5326Addresses[i], si5326Values[i]);
}
