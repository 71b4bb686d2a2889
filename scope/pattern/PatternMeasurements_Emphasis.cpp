// Pattern engine: pre- and de-emphasis. The list writers locate one
// excursion beyond the settled level per occurrence of "110" (overshoot above
// the high level) or "001" (undershoot below the low level) and write its
// start, end and extreme into the record's per-symbol lists; the averaging
// functions turn the lists into heights (volts) and widths (picoseconds).

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "scope/pattern/PatternListText.h"
#include "scope/pattern/PatternMeasurements.h"

namespace {

const char* const kPositiveSequence = "110";
const char* const kNegativeSequence = "001";
constexpr long long kSequenceLength = 3;
// An excursion of this many symbols or more is not an emphasis.
constexpr double kMaxExcursionSymbols = 1.7;
constexpr long long kMaxAveragedSymbols = 65536;

struct Excursions {
    std::vector<double> starts;
    std::vector<double> ends;
    std::vector<double> extremes;
};

// Locates the excursion of every occurrence of the sequence in the record:
// overshoots above level when positive, undershoots below it otherwise.
Excursions LocateExcursions(const _PatternMainPoints& record, int samplesPerBit, double level, bool positive)
{
    const size_t symbolCount = static_cast<size_t>(std::max(record.patternLength, 0));
    // An extreme still at its start value marks a position without an occurrence.
    const double unset = positive ? DBL_MIN : DBL_MAX;
    Excursions found {std::vector<double>(symbolCount, 0.0), std::vector<double>(symbolCount, 0.0),
                      std::vector<double>(symbolCount, unset)};

    const std::vector<_DataPoint>& points = record.waveform;
    const long long n = static_cast<long long>(points.size());
    const long long spb = samplesPerBit;
    const std::string sequence = positive ? kPositiveSequence : kNegativeSequence;
    auto beyond = [positive](double value, double reference) {
        return positive ? value > reference : value < reference;
    };
    // Rising through the level towards the extreme (before it) and back (after it).
    auto entering = [positive, level](double a, double b) {
        return positive ? (a <= level && level <= b) : (a >= level && level >= b);
    };
    auto leaving = [positive, level](double a, double b) {
        return positive ? (a >= level && level >= b) : (a <= level && level <= b);
    };
    auto crossing = [&points, level](long long k) {
        const _DataPoint& a = points[static_cast<size_t>(k)];
        const _DataPoint& b = points[static_cast<size_t>(k + 1)];
        return MathFunctions::GetIntersectionOfHLineAndLine(level, a.x, a.y, b.x, b.y);
    };

    if (spb < 1) {
        return found;
    }
    size_t from = 0;
    for (;;) {
        const size_t at = record.symbols.find(sequence, from);
        if (at == std::string::npos) {
            break;
        }
        const long long p = static_cast<long long>(at);
        if (p + kSequenceLength > static_cast<long long>(symbolCount)) {
            break;
        }
        from = at + static_cast<size_t>(kSequenceLength);
        // The second and third symbols of the occurrence must lie in the period.
        const long long first = (p + 1) * spb;
        const long long last = (p + 3) * spb - 1;
        if (last >= n) {
            continue;
        }
        double extreme = unset;
        long long j = (p + 2) * spb;
        for (long long k = first; k <= last; ++k) {
            if (beyond(points[static_cast<size_t>(k)].y, extreme)) {
                extreme = points[static_cast<size_t>(k)].y;
                j = k;
            }
        }
        found.extremes[at] = extreme;
        if (extreme == unset) {
            continue;
        }
        const long long lo = std::max(j - 2 * spb, 0LL);
        const long long hi = std::min(j + 2 * spb, n);
        // Each pair (k, k + 1) stays inside the period.
        for (long long k = std::min(j, n - 2); k >= lo; --k) {
            if (entering(points[static_cast<size_t>(k)].y, points[static_cast<size_t>(k + 1)].y)) {
                found.starts[at] = crossing(k);
                break;
            }
        }
        for (long long k = j; k <= std::min(hi - 1, n - 2); ++k) {
            if (leaving(points[static_cast<size_t>(k)].y, points[static_cast<size_t>(k + 1)].y)) {
                found.ends[at] = crossing(k);
                break;
            }
        }
    }

    // Texts: an occurrence keeps its start and end only when it is shorter
    // than the limit, and its extreme only when it lies beyond the level.
    for (size_t i = 0; i < symbolCount; ++i) {
        if (found.extremes[i] == unset) {
            found.starts[i] = found.ends[i] = found.extremes[i] = 0.0;
            continue;
        }
        const double width = found.ends[i] - found.starts[i];
        if (!(width > 0.0 && width < kMaxExcursionSymbols * record.symbolWidth)) {
            found.starts[i] = found.ends[i] = 0.0;
        }
        if (!beyond(found.extremes[i] - level, 0.0)) {
            found.extremes[i] = 0.0;
        }
    }
    return found;
}

// Positions of the occurrences of sequence that the averaging functions
// visit from start on; false for a start outside the symbol string.
bool VisitedOccurrences(int start, int end, const std::string& symbols, const char* sequence,
                        std::vector<size_t>* positions)
{
    if (start < 0 || static_cast<size_t>(start) > symbols.size()) {
        return false;
    }
    long long last = end;
    if (last - start >= kMaxAveragedSymbols + 1) {
        last = start + kMaxAveragedSymbols;
    }
    if (start + kSequenceLength >= last) {
        return true;
    }
    size_t p = symbols.find(sequence, static_cast<size_t>(start));
    if (p == std::string::npos || static_cast<long long>(p) + kSequenceLength > last) {
        return true;
    }
    positions->push_back(p);
    while (static_cast<long long>(p) + kSequenceLength + 1 < last) {
        p = symbols.find(sequence, p + static_cast<size_t>(kSequenceLength));
        if (p == std::string::npos) {
            break;
        }
        positions->push_back(p);
    }
    return true;
}

double EmphasisHeight(int start, int end, const std::string& symbols, const std::string& peakText, double level,
                      const char* sequence)
{
    std::vector<size_t> positions;
    if (!VisitedOccurrences(start, end, symbols, sequence, &positions)) {
        return -1.0;
    }
    const std::vector<double> peaks = PatternMeasurements::ConvertStringToList(peakText, ',');
    std::vector<double> differences;
    for (size_t p : positions) {
        if (p < peaks.size() && peaks[p] != 0.0) {
            differences.push_back(peaks[p] - level);
        }
    }
    const double mean = MathFunctions::GetAverage(differences);
    return differences.empty() ? mean : std::abs(mean);
}

double EmphasisWidth(int start, int end, const std::string& symbols, const std::string& startText,
                     const std::string& endText, double rateGbps, const char* sequence)
{
    std::vector<size_t> positions;
    if (!VisitedOccurrences(start, end, symbols, sequence, &positions)) {
        return -1.0;
    }
    const std::vector<double> starts = PatternMeasurements::ConvertStringToList(startText, ',');
    const std::vector<double> ends = PatternMeasurements::ConvertStringToList(endText, ',');
    std::vector<double> widths;
    for (size_t p : positions) {
        if (p < starts.size() && p < ends.size() && starts[p] != 0.0 && ends[p] != 0.0) {
            widths.push_back(ends[p] - starts[p]);
        }
    }
    return MathFunctions::GetAverage(widths) * static_cast<double>(symbols.size()) / rateGbps * 1000.0;
}

}  // namespace

void PatternMeasurements::PreemphasisPositive(_PatternMainPoints* record, double level)
{
    if (record == nullptr) {
        return;
    }
    const Excursions found = LocateExcursions(*record, samplesPerBit, level, true);
    record->positiveEmphasisStarts = JoinListValues(found.starts);
    record->positiveEmphasisEnds = JoinListValues(found.ends);
    record->positiveEmphasisPeaks = JoinListValues(found.extremes);
}

void PatternMeasurements::PreemphasisNegative(_PatternMainPoints* record, double level)
{
    if (record == nullptr) {
        return;
    }
    const Excursions found = LocateExcursions(*record, samplesPerBit, level, false);
    record->negativeEmphasisStarts = JoinListValues(found.starts);
    record->negativeEmphasisEnds = JoinListValues(found.ends);
    record->negativeEmphasisPeaks = JoinListValues(found.extremes);
}

double PatternMeasurements::GetPreEmphasis(int start, int end, std::string symbolString, std::string peaks,
                                           double level)
{
    return EmphasisHeight(start, end, symbolString, peaks, level, kPositiveSequence);
}

double PatternMeasurements::GetPostEmphasis(int start, int end, std::string symbolString, std::string peaks,
                                            double level)
{
    return EmphasisHeight(start, end, symbolString, peaks, level, kNegativeSequence);
}

double PatternMeasurements::GetPreEmphasisWidth(int start, int end, std::string symbolString, std::string starts,
                                                std::string ends, double rateGbps)
{
    return EmphasisWidth(start, end, symbolString, starts, ends, rateGbps, kPositiveSequence);
}

double PatternMeasurements::GetPostEmphasisWidth(int start, int end, std::string symbolString, std::string starts,
                                                 std::string ends, double rateGbps)
{
    return EmphasisWidth(start, end, symbolString, starts, ends, rateGbps, kNegativeSequence);
}
