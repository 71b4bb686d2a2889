// Pattern engine: crossing and threshold times of every symbol boundary of
// the rebuilt period, and rise and fall times over chosen bit sequences.

#include <algorithm>
#include <string>
#include <vector>

#include "scope/pattern/PatternListText.h"
#include "scope/pattern/PatternMeasurements.h"

namespace {

// Symbols from this index on keep 0.0 in all three lists, because the search loop stops before it
// reaches them.
constexpr int kMaxSearchedSymbols = 65536;
constexpr size_t kMaxOccurrenceStart = 65536;
// Together with the step below, this lets a threshold move by at most half the amplitude: a high
// threshold at 0.8 is retried at 0.75, 0.70 and so on down to 0.30.
constexpr int kFallbackTries = 10;
constexpr double kFallbackStep = 0.05;
constexpr double kGuardOffset = 0.1;

struct SamplePair {
    double xa, ya, xb, yb;
};

// The first sample must lie strictly off the level while the second may lie on it, so a sample
// exactly on the level counts once, for the pair that arrives there. At level 0.5 the samples 0.4,
// 0.5, 0.6 give one crossing, not two. A flat pair never counts, so CrossingTime is not asked to
// intersect a horizontal segment.
bool Crosses(const SamplePair& p, double level)
{
    return (p.ya < level && level <= p.yb) || (p.ya > level && level >= p.yb);
}

double CrossingTime(const SamplePair& p, double level)
{
    return MathFunctions::GetIntersectionOfHLineAndLine(level, p.xa, p.ya, p.xb, p.yb);
}

}  // namespace

// Fills one entry per symbol for the boundary that follows it, as a time in fractions of the
// period. One scan of each window finds the edge, and the order in which the levels are met gives
// its direction: low, mid, high is rising and high, mid, low is falling. samplesPerBit and
// crossingLevel come from the engine, not the record, so the record has to stem from the same
// rebuild. A null record yields -1 entries, and null outputs are skipped.
void PatternMeasurements::LocateRiseAndFall(_PatternMainPoints* record, double top, double base,
                                            double lowFrac, double highFrac, std::string* crossingOut,
                                            std::string* lowOut, std::string* highOut)
{
    const double amplitude = top - base;
    const double lowLevel = base + lowFrac * amplitude;
    const double highLevel = base + highFrac * amplitude;
    // With base 0, top 1 and fractions 0.2 and 0.8 the guards lie at 0.3 and 0.7. An edge that
    // turns round between a guard and its threshold is taken to have ended at the turning point.
    const double lowGuard = base + (lowFrac + kGuardOffset) * amplitude;
    const double highGuard = base + (highFrac - kGuardOffset) * amplitude;
    const double midLevel = crossingLevel;

    const int symbolCount = std::max(patternLength, 0);
    std::vector<double> crossing(static_cast<size_t>(symbolCount), 0.0);
    std::vector<double> low(static_cast<size_t>(symbolCount), 0.0);
    std::vector<double> high(static_cast<size_t>(symbolCount), 0.0);

    static const std::vector<_DataPoint> kNoPoints;
    const std::vector<_DataPoint>& points = record != nullptr ? record->waveform : kNoPoints;
    const long long n = static_cast<long long>(points.size());
    const long long spb = samplesPerBit;

    for (int i = 0; i < symbolCount && i < kMaxSearchedSymbols; ++i) {
        // -1 means "no time found", and EdgeTime leaves out a symbol whose low or high entry still
        // holds it.
        crossing[i] = low[i] = high[i] = -1.0;
        if (n == 0 || spb < 1) {
            continue;
        }
        // The window of the last symbol runs into the start of the period, where times begin again
        // near 0. Adding one period keeps the entry behind its symbol, so 0.002 is stored as
        // 1.002.
        const bool last = i == symbolCount - 1;
        auto store = [last](double& slot, double t) { slot = (last && t < 0.5) ? t + 1.0 : t; };

        // The window runs from the middle of symbol i to the middle of symbol i + 1.
        const long long first = static_cast<long long>(i) * spb + spb / 2;
        std::vector<SamplePair> window;
        window.reserve(static_cast<size_t>(spb));
        for (long long k = first; k < first + spb; ++k) {
            // The modulo carries the last window over into the first half of symbol 0, since the
            // period repeats.
            const _DataPoint& a = points[static_cast<size_t>(k % n)];
            const _DataPoint& b = points[static_cast<size_t>((k + 1) % n)];
            SamplePair pair {a.x, a.y, b.x, b.y};
            if (pair.xa > pair.xb) {
                pair.xb += 1.0;  // the pair straddles the end of the period
            }
            window.push_back(pair);
        }

        // Rescans the whole window at a shifted threshold; takeFirst picks the
        // first crossing, else the last one.
        auto rescan = [&](double level, bool takeFirst, double& slot) {
            bool found = false;
            double t = 0.0;
            for (const SamplePair& pair : window) {
                if (Crosses(pair, level)) {
                    t = CrossingTime(pair, level);
                    found = true;
                    if (takeFirst) {
                        break;
                    }
                }
            }
            if (found) {
                store(slot, t);
            }
            return found;
        };
        // Lowers the high threshold step by step until the edge reaches it. A rising edge takes
        // the first crossing and a falling edge the last, so ripple on the high level away from
        // the edge is not picked.
        auto highFallback = [&](bool rising) {
            for (int k = 1; k <= kFallbackTries; ++k) {
                if (rescan(base + (highFrac - k * kFallbackStep) * amplitude, rising, high[i])) {
                    return;
                }
            }
        };
        // Raises the low threshold in the same way. The choice is reversed because the low
        // crossing comes before the mid crossing on a rising edge and after it on a falling one.
        auto lowFallback = [&](bool rising) {
            for (int k = 1; k <= kFallbackTries; ++k) {
                if (rescan(base + (lowFrac + k * kFallbackStep) * amplitude, !rising, low[i])) {
                    return;
                }
            }
        };

        bool midFound = false;
        bool lowFound = false;
        bool highFound = false;
        bool rising = false;
        bool ended = false;
        for (const SamplePair& pair : window) {
            if (Crosses(pair, midLevel)) {
                store(crossing[i], CrossingTime(pair, midLevel));
                if (lowFound) {
                    rising = true;
                }
                midFound = true;
            }
            if (Crosses(pair, lowLevel)) {
                store(low[i], CrossingTime(pair, lowLevel));
                // A low crossing after the mid crossing completes the edge. One before it only
                // opens a possible rising edge, and a later low crossing may still overwrite its
                // time.
                if (midFound) {
                    if (!highFound) {
                        highFallback(rising);
                    }
                    ended = true;
                    break;
                }
                lowFound = true;
            } else if (midFound && highFound && pair.yb > pair.ya && pair.ya < lowGuard) {
                // Here the high and mid levels have been passed on the way down. With a low guard
                // of 0.3, a signal that bottoms out at 0.25 and climbs again gets the time of that
                // lowest sample.
                store(low[i], pair.xa);  // turns upwards near the low threshold
                ended = true;
                break;
            }
            if (Crosses(pair, highLevel)) {
                store(high[i], CrossingTime(pair, highLevel));
                // The mirror case: reaching the high level after the mid level completes a rising
                // edge.
                if (midFound) {
                    rising = true;
                    highFound = true;
                    if (!lowFound) {
                        lowFallback(rising);
                    }
                    ended = true;
                    break;
                }
                highFound = true;
            } else if (lowFound && midFound && pair.ya > pair.yb && pair.ya > highGuard) {
                store(high[i], pair.xa);  // turns downwards near the high threshold
                ended = true;
                break;
            }
        }
        // The window ran out before the edge reached its second threshold, so the missing side is
        // searched at shifted levels. Without a mid crossing no fallback runs.
        if (!ended) {
            if (lowFound && midFound) {
                if (!highFound) {
                    highFallback(rising);
                }
            } else if (midFound && highFound && !lowFound) {
                lowFallback(rising);
            }
        }
    }

    if (crossingOut != nullptr) {
        *crossingOut = JoinListValues(crossing);
    }
    if (lowOut != nullptr) {
        *lowOut = JoinListValues(low);
    }
    if (highOut != nullptr) {
        *highOut = JoinListValues(high);
    }
}

// The result is in picoseconds, or -1 when no occurrence was evaluated. Either output pointer may
// be null.
void PatternMeasurements::GetRiseTime(std::string sequence, int* firstPosition, double* result, int start, int end,
                                      _PatternMainPoints record)
{
    EdgeTime(true, std::move(sequence), firstPosition, result, start, end, record);
}

void PatternMeasurements::GetFallTime(std::string sequence, int* firstPosition, double* result, int start, int end,
                                      _PatternMainPoints record)
{
    EdgeTime(false, std::move(sequence), firstPosition, result, start, end, record);
}

// Measures from the low and high time lists in the record, so LocateRiseAndFall's texts must be in
// it beforehand. An empty sequence stands for the whole pattern. The position reported is an
// offset counted from start, or -1 if the sequence does not occur.
void PatternMeasurements::EdgeTime(bool rising, std::string sequence, int* firstPosition, double* result,
                                   int start, int end, const _PatternMainPoints& record)
{
    int firstOut = -1;
    double resultOut = -1.0;
    const std::vector<double> highTimes = ConvertStringToList(record.highThresholdTimes, ',');
    const std::vector<double> lowTimes = ConvertStringToList(record.lowThresholdTimes, ',');
    // Two copies in a row let a sequence match across the end of the period.
    const std::string doubled = record.symbols + record.symbols;

    // substr throws for a start beyond the text, so such a start leaves both outputs at -1.
    if (start >= 0 && static_cast<size_t>(start) <= doubled.size()) {
        bool wholePattern = sequence.empty();
        if (wholePattern) {
            sequence = record.symbols;
        }
        const long long length = static_cast<long long>(sequence.size());
        auto part = [&](long long count) {
            return doubled.substr(static_cast<size_t>(start), static_cast<size_t>(std::max(count, 0LL)));
        };
        if (wholePattern) {
            firstOut = 0;
        } else {
            const size_t found = part(static_cast<long long>(end) - start + length).find(sequence);
            firstOut = found == std::string::npos ? -1 : static_cast<int>(found);
        }
        // The extra length - 1 characters let an occurrence begin as late as end - 1 and still be
        // complete. With start 0, end 8 and "01" the range has 9 characters, and the last possible
        // beginning is 7.
        const std::string range = part(static_cast<long long>(end) - start + length - 1);

        if (firstOut >= 0 && static_cast<size_t>(firstOut) < range.size() && length > 0) {
            const char from = rising ? '0' : '1';
            const char to = rising ? '1' : '0';
            std::vector<double> differences;
            std::vector<double> perOccurrence;
            size_t g = static_cast<size_t>(firstOut);
            while (g < range.size()) {
                const size_t p = range.find(sequence, g);
                // Later occurrences lie even further on, so nothing more is found.
                if (p == std::string::npos || p > kMaxOccurrenceStart) {
                    break;
                }
                for (size_t k = p; k + 1 < p + sequence.size(); ++k) {
                    // A "01" or "10" step at k belongs to list entry k, whose window spans the
                    // boundary between symbols k and k + 1.
                    if (range[k] != from || range[k + 1] != to || record.patternLength < 1) {
                        continue;
                    }
                    const size_t index = k % static_cast<size_t>(record.patternLength);
                    if (index >= lowTimes.size() || index >= highTimes.size()) {
                        continue;
                    }
                    if (lowTimes[index] != -1.0 && highTimes[index] != -1.0) {
                        differences.push_back(rising ? highTimes[index] - lowTimes[index]
                                                     : lowTimes[index] - highTimes[index]);
                    }
                }
                // A difference is a fraction of the period. Times the pattern length it is in
                // symbols, divided by the rate in Gbps in nanoseconds, and times 1000 in
                // picoseconds: 0.005 at length 100 and rate 10 gives 50.
                perOccurrence.push_back(MathFunctions::GetAverage(differences) * record.patternLength /
                                        record.symbolRate * 1000.0);
                // Continuing behind the occurrence keeps matches from overlapping.
                g = p + sequence.size();
            }
            if (!perOccurrence.empty()) {
                resultOut = MathFunctions::Average(perOccurrence);
            }
        }
    }
    if (firstPosition != nullptr) {
        *firstPosition = firstOut;
    }
    if (result != nullptr) {
        *result = resultOut;
    }
}
