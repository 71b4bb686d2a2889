// Pattern engine: jitter decomposition of a two-level period. A straight line
// fitted to the samples of every edge gives the edge's time and each sample's
// horizontal residual; the spread of the edge times is the deterministic
// jitter, the residuals give the edge width and the random-plus-periodic rms,
// which the dual-Gaussian split divides into PJ and RJ. Also the deviations
// of the crossings inside chosen symbol sequences from their ideal boundaries.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "eye/EyeRecordAccess.h"
#include "scope/pattern/DualGaussianRms.h"
#include "scope/pattern/PatternMeasurements.h"

using EyeRecordAccess::kNaN;
using EyeRecordAccess::PairedCount;
using EyeRecordAccess::Put;

namespace {

// Derives jitter figures along two separate paths from per-symbol edge times given as fractions of
// the period. On the first, GetJitterDecomposition has CalculateJitterComponents fit the raw
// record around each edge and pool the residuals for the dual-Gaussian split, then combines the
// edge spread with a random jitter handed in by the caller. The second compares the stored
// crossings alone with ideal symbol boundaries; GetJitterISIAndDJ and GetJitterDDJ each run it
// twice and keep the statistics in the same member fields, so either call replaces the other's
// values. Times come out in ps, the separate random-jitter rms values in fs.
constexpr int kMaxFittedSymbols = 65536;
constexpr double kLeastWindowUi = 0.1;
constexpr double kBandMarginShare = 0.4 * 0.5;  // of the threshold span, off each end
constexpr double kNoEdge = -1.0;                // list entry of a symbol without a transition
constexpr double kSmallestStart = 100000.0;
constexpr double kLargestStart = -100000.0;
constexpr double kFsPerPs = 1000.0;
// rms-to-peak-to-peak factors of J2, J4 and J9.
constexpr double kJ2Factor = 5.614;
constexpr double kJ4Factor = 8.111;
constexpr double kJ9Factor = 12.438;

// Smallest and largest of a series, from the edge fit's starting values.
struct Extent {
    // The start values lie outside the expected range of ps values, so the first value added
    // normally replaces both. With nothing added, Spread gives -100000 - 100000 = -200000 and not
    // NaN.
    double smallest = kSmallestStart;
    double largest = kLargestStart;
    void Add(double v)
    {
        if (v < smallest) {
            smallest = v;
        }
        if (v > largest) {
            largest = v;
        }
    }
    double Spread() const { return largest - smallest; }
};

}  // namespace

void PatternMeasurements::CalculateJitterComponents(_MatrixMainPoints /*eye*/, _PatternMainPoints pattern,
                                                    double jitterPeakToPeakPs, double* edgeSpread,
                                                    double* rjRmsFs, double* residualPeakToPeak, double* alwaysNaN,
                                                    double* pjPeakToPeak, double* pjRms, double* residualRms)
{
    const double length = patternLength;
    const double psPerUi = 1000.0 / symbolRate;
    // Half-width of the sample window around an edge, in periods: the expected peak-to-peak
    // jitter, but at least 0.1 UI. With 20 ps at a symbolRate of 10 (100 ps per UI) it is 0.2 UI,
    // divided by the pattern length.
    const double halfWidth = std::max(kLeastWindowUi / length, jitterPeakToPeakPs * symbolRate / 1000.0 / length);

    const std::vector<double> crossings = ConvertStringToList(pattern.crossingTimes, ',');
    const std::vector<double> lows = ConvertStringToList(pattern.lowThresholdTimes, ',');
    const std::vector<double> highs = ConvertStringToList(pattern.highThresholdTimes, ',');
    // The three lists run in parallel, entry i describing the transition after symbol i, so the
    // shortest one limits how many edges can be read.
    const size_t covered = std::min({crossings.size(), lows.size(), highs.size()});

    const double amplitude = topLevel - baseLevel;
    const double low = baseLevel + lowFraction * amplitude;
    const double high = baseLevel + highFraction * amplitude;
    // Cutting a fifth of the threshold span off each end leaves its middle 60 percent, where an
    // edge is closest to a straight line. Thresholds of 0.2 and 0.8 give a band from 0.32 to 0.68.
    const double margin = (high - low) * kBandMarginShare;
    const double bandLow = low + margin;
    const double bandHigh = high - margin;

    const std::vector<double>& x = *xRecord;
    const std::vector<double>& y = *yRecord;
    const size_t samples = PairedCount(x, y);
    const auto xBegin = x.begin();
    const auto xEnd = x.begin() + static_cast<std::ptrdiff_t>(samples);

    std::vector<double> residuals;
    Extent residualExtent;
    Extent edgeExtent;
    double sumOfSquares = 0.0;
    std::vector<double> offsets;
    std::vector<double> volts;
    // Symbols from index kMaxFittedSymbols on are not fitted, which bounds the work on long
    // patterns; the wrapped last edge of such a pattern is then not reached either.
    for (size_t i = 0; i < covered && i < static_cast<size_t>(kMaxFittedSymbols); ++i) {
        if (highs[i] == kNoEdge || crossings[i] == kNoEdge || lows[i] == kNoEdge) {
            continue;
        }
        // A rising edge passes the low threshold first and a falling edge the high one, so the
        // window is ordered by min and max before it is widened.
        const double lo = std::min(lows[i], highs[i]) - halfWidth;
        const double hi = std::max(lows[i], highs[i]) + halfWidth;
        offsets.clear();
        volts.clear();
        auto take = [&](double position, double v) {
            if (bandLow <= v && v <= bandHigh) {
                // Adding half a UI before the remainder and taking it off afterwards puts the
                // nearest symbol boundary at 0, with early samples negative. For length 4 and
                // position 0.26, 1.04 + 0.5 leaves 0.54, so the offset is 0.04 UI, or 4 ps at 100
                // ps per UI.
                offsets.push_back((std::fmod(length * position + 0.5, 1.0) - 0.5) * psPerUi);
                volts.push_back(v);
            }
        };
        if (static_cast<double>(i) != length - 1.0) {
            // The binary searches rely on the record's x values being in ascending order; the
            // branch for the last edge scans all samples instead.
            const auto first = std::lower_bound(xBegin, xEnd, lo);
            const auto last = std::upper_bound(first, xEnd, hi);
            for (auto it = first; it != last; ++it) {
                const size_t k = static_cast<size_t>(it - xBegin);
                take(x[k], y[k]);
            }
        } else {
            // The last edge wraps past the end of the period: samples at its
            // start belong to it one period later.
            for (size_t k = 0; k < samples; ++k) {
                if (x[k] >= lo) {
                    take(x[k], y[k]);
                }
                if (x[k] <= hi - 1.0) {
                    take(x[k] + 1.0, y[k]);
                }
            }
        }
        // A line needs two points; an edge with fewer adds neither an edge time nor residuals.
        if (offsets.size() < 2) {
            continue;
        }
        double slope = 0.0;
        double intercept = 0.0;
        MathFunctions::GetLinearVerticalRegression(offsets, volts, &slope, &intercept);
        // The fit is read as volts = slope * offset + intercept and solved for the crossing level.
        // A slope of zero makes the quotient infinite or NaN, which the next test filters out.
        const double edgeTime = (crossingLevel - intercept) / slope;
        if (!std::isfinite(edgeTime) || !std::isfinite(slope)) {
            continue;  // no line through these samples (all at one voltage or one time)
        }
        for (size_t k = 0; k < offsets.size(); ++k) {
            // Slides the sample along the fitted line to the crossing level and takes its distance
            // from the edge time. With slope 0.01 V/ps, crossing level 0.5 and edge time 2 ps, a
            // sample at 5 ps and 0.52 V gives 5 - 2 - 2 = 1 ps. Each edge's own displacement is
            // thereby removed, so residuals of all edges can be pooled.
            const double r = offsets[k] - (volts[k] - crossingLevel) / slope - edgeTime;
            residuals.push_back(r);
            residualExtent.Add(r);
            sumOfSquares += r * r;
        }
        edgeExtent.Add(edgeTime);
    }

    // Must be computed before the residuals are moved into the split below. Without residuals it
    // is NaN, and rj starts from the same value.
    const double rms = residuals.empty() ? kNaN : std::sqrt(sumOfSquares / static_cast<double>(residuals.size()));
    double pjPp = 0.0;
    double pj = 0.0;
    double rj = rms;
    DualGaussianRms::SplitRjAndPj(std::move(residuals), rms, &pjPp, &pj, &rj);
    Put(edgeSpread, edgeExtent.Spread());
    Put(rjRmsFs, rj * kFsPerPs);
    Put(residualPeakToPeak, residualExtent.Spread());
    Put(alwaysNaN, kNaN);
    Put(pjPeakToPeak, pjPp);
    Put(pjRms, pj);
    Put(residualRms, rms);
}

void PatternMeasurements::GetJitterDecomposition(double measuredRjRmsFs, _MatrixMainPoints eye,
                                                 _PatternMainPoints pattern, double intrinsicRjRmsFs, double ber,
                                                 double djScale, double rjScale, double jitterPeakToPeakPs,
                                                 double* dj, double* rjRms, double* rjRmsMinIntrinsic,
                                                 double* edgeWidth, double* rjPeakToPeak, double* tjAtBer,
                                                 double* j2, double* j4, double* j9, double* pjPeakToPeak,
                                                 double* pjRms, double* rjPjRms)
{
    // The results start as NaN, so one that is not written below stays recognisable as missing.
    double spread = kNaN;
    double splitRj = kNaN;
    double width = kNaN;
    double unused = kNaN;
    double pjPp = kNaN;
    double pj = kNaN;
    double residualRms = kNaN;
    CalculateJitterComponents(eye, std::move(pattern), jitterPeakToPeakPs, &spread, &splitRj, &width, &unused,
                              &pjPp, &pj, &residualRms);
    // The RJ of the split gives way to the measured one.
    const double deterministic = djScale * spread;
    // Stays in fs like both rms inputs, while the deterministic part is in ps; the sums below
    // therefore divide the random part by kFsPerPs first.
    const double random = rjScale * measuredRjRmsFs;
    const double withoutIntrinsic =
        random > intrinsicRjRmsFs ? std::sqrt(random * random - intrinsicRjRmsFs * intrinsicRjRmsFs) : random;
    // The intrinsic jitter was taken off in quadrature, as independent random parts add by their
    // squares: 500 fs with 300 fs intrinsic leaves 400 fs. A random part no larger than the
    // intrinsic one is kept unreduced, which avoids the root of a negative number.
    const double randomPp = GetK4BER(ber) * withoutIntrinsic / kFsPerPs;
    Put(dj, deterministic);
    Put(rjRms, random);
    Put(rjRmsMinIntrinsic, withoutIntrinsic);
    Put(edgeWidth, width);
    Put(rjPeakToPeak, randomPp);
    Put(tjAtBer, randomPp + deterministic);
    // Same form as the total at the BER, with a fixed factor in place of K. For 400 fs and 5 ps
    // deterministic, J2 is 400 * 5.614 / 1000 + 5 = 7.2456 ps.
    Put(j2, withoutIntrinsic * kJ2Factor / kFsPerPs + deterministic);
    Put(j4, withoutIntrinsic * kJ4Factor / kFsPerPs + deterministic);
    Put(j9, withoutIntrinsic * kJ9Factor / kFsPerPs + deterministic);
    Put(pjPeakToPeak, pjPp);
    Put(pjRms, pj);
    Put(rjPjRms, residualRms);
}

void PatternMeasurements::GetJitterBetweenSpecificBitSquence(_PatternMainPoints pattern, std::string sequence,
                                                             int start, int lastEnd, int symbolsPerPeriod,
                                                             int* firstIndex, double* meanDeviation,
                                                             double* minDeviation, double* maxDeviation)
{
    const std::vector<double> crossings = ConvertStringToList(pattern.crossingTimes, ',');
    const std::string& symbols = pattern.symbols;
    // A sequence of fewer than two symbols has no occurrence.
    const bool searchable = sequence.size() >= 2;
    // The start argument affects only this reported index, -1 when nothing is found; the
    // statistics further down search from the first symbol.
    if (firstIndex != nullptr) {
        const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
        const size_t found = searchable ? symbols.find(sequence, from) : std::string::npos;
        *firstIndex = found == std::string::npos ? -1 : static_cast<int>(found);
    }

    std::vector<double> deviations;
    size_t position = 0;
    // The minimum of two symbols also guarantees that the loop ends: a single symbol would give
    // end == found and find the same occurrence again for ever.
    while (searchable) {
        const size_t found = symbols.find(sequence, position);
        if (found == std::string::npos) {
            break;
        }
        const size_t end = found + sequence.size() - 1;
        // A negative lastEnd is tested first because its conversion to size_t would turn it into a
        // huge limit. An occurrence must lie wholly at or before lastEnd to count.
        if (lastEnd < 0 || end > static_cast<size_t>(lastEnd)) {
            break;
        }
        for (size_t i = found; i < end; ++i) {
            // Only real transitions inside the occurrence count, so 001 contributes one crossing
            // and 010 two. Crossing i ends symbol i, hence its ideal place (i + 1) /
            // symbolsPerPeriod.
            if (symbols[i] != symbols[i + 1] && i < crossings.size() && crossings[i] != kNoEdge) {
                deviations.push_back(crossings[i] - static_cast<double>(i + 1) / symbolsPerPeriod);
            }
        }
        position = end;  // consecutive occurrences may share a symbol
    }

    // Converts deviations from periods to ps. Four symbols at a symbolRate of 10 last 400 ps, so a
    // crossing at 0.26 instead of 0.25 deviates by 4 ps.
    const double psPerPeriod = pattern.patternLength / pattern.symbolRate * 1000.0;
    Put(minDeviation, MathFunctions::Min(deviations) * psPerPeriod);
    Put(maxDeviation, MathFunctions::Max(deviations) * psPerPeriod);
    Put(meanDeviation, MathFunctions::GetAverage(deviations) * psPerPeriod);
}

void PatternMeasurements::GetJitterISIAndDJ(_PatternMainPoints pattern, std::string /*unused*/, int start,
                                            int lastEnd, int symbolsPerPeriod, int* firstIndex, double* peakToPeak,
                                            double* meanDifference)
{
    // Rising edges go into the first set of members and falling edges into the second. Both calls
    // write firstIndex, so the caller is left with the position of 10.
    GetJitterBetweenSpecificBitSquence(pattern, "01", start, lastEnd, symbolsPerPeriod, firstIndex,
                                       &firstSequenceMean, &firstSequenceMin, &firstSequenceMax);
    GetJitterBetweenSpecificBitSquence(std::move(pattern), "10", start, lastEnd, symbolsPerPeriod, firstIndex,
                                       &secondSequenceMean, &secondSequenceMin, &secondSequenceMax);
    // With means of 2 and -1 ps the difference is 3 ps; with ranges of -1 to 5 and -4 to 3 ps the
    // peak-to-peak value is 5 - (-4) = 9 ps.
    Put(meanDifference, std::fabs(firstSequenceMean - secondSequenceMean));
    Put(peakToPeak, std::fabs(std::max(firstSequenceMax, secondSequenceMax) -
                              std::min(firstSequenceMin, secondSequenceMin)));
}

void PatternMeasurements::GetJitterDDJ(_PatternMainPoints pattern, std::string /*unused*/, int start, int lastEnd,
                                       int symbolsPerPeriod, int* firstIndex, double* peakToPeak)
{
    // Overwrites the members that GetJitterISIAndDJ fills. The pattern is copied here because the
    // second call still needs it, and firstIndex ends up with the position of 010.
    GetJitterBetweenSpecificBitSquence(pattern, "001", start, lastEnd, symbolsPerPeriod, firstIndex,
                                       &firstSequenceMean, &firstSequenceMin, &firstSequenceMax);
    GetJitterBetweenSpecificBitSquence(std::move(pattern), "010", start, lastEnd, symbolsPerPeriod, firstIndex,
                                       &secondSequenceMean, &secondSequenceMin, &secondSequenceMax);
    Put(peakToPeak, std::max(firstSequenceMax, secondSequenceMax) - std::min(firstSequenceMin, secondSequenceMin));
}
