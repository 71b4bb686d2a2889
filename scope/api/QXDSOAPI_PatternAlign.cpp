#include <algorithm>
#include <cmath>
#include <numeric>

#include "scope/api/QXDSOAPI.h"
#include "scope/api/RecordLayout.h"
#include "signal/Convolution.h"

// A pattern-locked capture holds one period sampled in equivalent time. The
// period is resampled onto an even grid and rotated so that it starts where
// the ideal symbol sequence of the pattern starts.

namespace {

constexpr int kMinWorkingSamplesPerSymbol = 40;
// Longest working record (samples); a longer one is left unaligned.
constexpr long long kMaxWorkingLength = 1LL << 26;

inline bool IsTwoLevelAlignment(int coding) { return coding == NRZ || coding == QAM4; }

}  // namespace

void QXDSOAPI::CorrectAndAlignSequence(std::vector<double>& eye, std::vector<double>& voltage,
                                       std::vector<double>& phase, int n) {
    const int patternLength = configuration.patternLength;
    const bool doubledQ = configuration.doubledQPattern;
    const int coding = currentCoding;
    if (n <= 0 || patternLength <= 0 || phase.size() < static_cast<std::size_t>(n) ||
        voltage.size() < static_cast<std::size_t>(n)) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(n);

    // Reference text, one character per symbol.
    std::string reference = prepareCleanReferenceForAlignmentAndPAM4Measurements(patternLength, false);
    const std::vector<double> record(voltage.begin(), voltage.begin() + static_cast<std::ptrdiff_t>(count));
    if (doubledQ || (reference.empty() && patternLength % 2 != 0)) {
        // The PAM4 text from the record in acquisition order.
        reference = coding == PAM4 ? prbs.GetIdealPrbsSequencePAM4(record, patternLength, doubledQ)
                                   : PRBS::GetIdealPrbsSequenceNRZ(patternLength);
    }

    // The record in phase order.
    std::vector<double> ordered = record;
    {
        std::vector<double> keys(phase.begin(), phase.begin() + static_cast<std::ptrdiff_t>(count));
        MathFunctions::SortData(n, keys, ordered);
    }
    if (reference.empty() && patternLength % 2 == 0 && !doubledQ) {
        reference = prbs.GetPrbsSymbolStringFromSignal(ordered, patternLength, static_cast<E_SIGNAL_CODING>(coding));
    }
    // A generated sequence longer than the pattern (an odd length that is no
    // PRBS period) is cut to the pattern, so the reference waveform never
    // outgrows the working record.
    if (reference.size() > static_cast<std::size_t>(patternLength)) {
        reference.resize(static_cast<std::size_t>(patternLength));
    }

    std::vector<double> symbols(reference.size());
    for (std::size_t k = 0; k < reference.size(); ++k) {
        symbols[k] = reference[k] - '0';
    }

    const int samplesPerSymbol = n / patternLength;
    if (IsTwoLevelAlignment(coding) && !symbols.empty()) {
        const int start = PRBS::getLongestSeq(symbols, 1);
        PRBS::CircularShift(-start, &symbols, false, -1);
    }

    const long long working = samplesPerSymbol >= kMinWorkingSamplesPerSymbol
                                  ? static_cast<long long>(patternLength) * samplesPerSymbol + 1
                                  : static_cast<long long>(patternLength) * kMinWorkingSamplesPerSymbol;
    if (working > kMaxWorkingLength) {
        return;
    }
    const int workingLength = static_cast<int>(working);
    const int extension = workingLength - n;

    // Band-limited resampling to the working length.
    const std::vector<double> keys(phase.begin(), phase.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<double> grid = keys;
    if (!eyeMeasurements.interpolatefreqdomain_optimized(grid, ordered, keys, patternLength, false, false, false,
                                                          extension > 0, extension) ||
        ordered.size() != static_cast<std::size_t>(workingLength)) {
        return;
    }

    std::size_t rotation = 0;
    if (!symbols.empty()) {
        const int repeat = std::max(samplesPerSymbol, kMinWorkingSamplesPerSymbol);
        std::vector<double> ideal;
        ideal.reserve(symbols.size() * static_cast<std::size_t>(repeat));
        for (const double v : symbols) {
            ideal.insert(ideal.end(), static_cast<std::size_t>(repeat), v);
        }
        if (coding == PAM4 || coding == QAM16) {
            const int delay =
                static_cast<int>(std::lround(static_cast<double>(workingLength) / patternLength * 0.5));
            PRBS::CircularShift(delay, &ideal, false, -1);
        }
        std::reverse(ideal.begin(), ideal.end());
        const double idealMean = std::accumulate(ideal.begin(), ideal.end(), 0.0) / static_cast<double>(ideal.size());
        for (double& v : ideal) {
            v -= idealMean;
        }
        const double recordMean = std::accumulate(ordered.begin(), ordered.end(), 0.0) / workingLength;
        std::vector<double> centred(ideal.size());
        for (std::size_t i = 0; i < centred.size(); ++i) {
            centred[i] = ordered[i] - recordMean;
        }

        const std::vector<double> correlation = Convolution::CircularConv(ideal, centred);
        if (!correlation.empty()) {
            const auto range = std::minmax_element(correlation.begin(), correlation.end());
            const double extreme =
                std::fabs(*range.second) > std::fabs(*range.first) ? *range.second : *range.first;
            rotation = static_cast<std::size_t>(std::find(correlation.begin(), correlation.end(), extreme) -
                                                correlation.begin());
        }
    }
    if (rotation != 0) {
        std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(rotation), ordered.end());
    }

    // And back to n samples on the grid i / n.
    if (!eyeMeasurements.interpolatefreqdomain_optimized(grid, ordered, keys, patternLength, false, false, false,
                                                          extension < 1, -extension) ||
        ordered.size() != count || grid.size() != count) {
        return;
    }

    phase.assign(grid.begin(), grid.end());
    voltage = std::move(ordered);
    recordlayout::BuildDoubledRecord(phase, eye, voltage, patternLength);
}
