// Pattern engine: object life, the rebuild of one pattern period from an
// acquisition's records, symbol decoding, the period record and its list text.

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "scope/pattern/PatternListText.h"
#include "scope/pattern/PatternMeasurements.h"
#include "signal/NumberText.h"

namespace {

constexpr int kInitialSamplesPerBit = 128;
constexpr double kPeriodFilterBandwidthGHz = 80.0;

// strtod in the "C" locale: list texts always carry '.' as the decimal
// point, whatever numeric locale the host process set.
double ParseLeadingNumber(const std::string& token)
{
    return ClassicStrtod(token.c_str());
}

// Gives the record pointers a target before any data arrives, so they are never null and
// RecordsUsable can read their sizes without a test. The static vector outlives every engine that
// points to it in normal use.
const std::vector<double>& NoRecord()
{
    static const std::vector<double> empty;
    return empty;
}

}  // namespace

// Puts separators between values only. A trailing comma would come back from ConvertStringToList
// as one more entry and break the match between entry index and symbol index.
std::string JoinListValues(const std::vector<double>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        text += to_string<double>(values[i]);
    }
    return text;
}

// Until InitializeData supplies records the pattern length is 0, so RecordsUsable is false and the
// rebuild and decoding steps return at once.
PatternMeasurements::PatternMeasurements()
    : samplesPerBit(kInitialSamplesPerBit),
      xRecord(&NoRecord()),
      yRecord(&NoRecord()),
      crossingLevel(0.0),
      topLevel(0.0),
      baseLevel(0.0),
      oneLevel(0.0),
      zeroLevel(0.0),
      lowFraction(0.0),
      highFraction(0.0),
      lowerThreshold(0.0),
      upperThreshold(0.0),
      coding(AUTO_DETECT),
      symbolWidth(0.0),
      pointCount(0),
      patternLength(0),
      symbolRate(0.0),
      firstSequenceMean(0.0),
      firstSequenceMin(0.0),
      firstSequenceMax(0.0),
      secondSequenceMean(0.0),
      secondSequenceMin(0.0),
      secondSequenceMax(0.0)
{
}

// Copies no state: the new engine starts as if default constructed and does not take over the
// pointers to the caller's vectors. It needs its own InitializeData.
PatternMeasurements::PatternMeasurements(const PatternMeasurements&) : PatternMeasurements() {}

// Resets the target instead of copying from the source, in line with the copy constructor. Only
// self-assignment leaves the state as it was. A new member has to be reset here too.
PatternMeasurements& PatternMeasurements::operator=(const PatternMeasurements& other)
{
    if (this != &other) {
        PatternMeasurements fresh;
        samplesPerBit = fresh.samplesPerBit;
        prbs = fresh.prbs;
        filters = fresh.filters;
        xRecord = fresh.xRecord;
        yRecord = fresh.yRecord;
        symbols.clear();
        referenceSymbols.clear();
        crossingLevel = topLevel = baseLevel = oneLevel = zeroLevel = 0.0;
        lowFraction = highFraction = lowerThreshold = upperThreshold = 0.0;
        coding = fresh.coding;
        symbolWidth = 0.0;
        waveform.clear();
        pointCount = 0;
        patternLength = 0;
        symbolRate = 0.0;
        mainPoints = _PatternMainPoints();
        firstSequenceMean = firstSequenceMin = firstSequenceMax = 0.0;
        secondSequenceMean = secondSequenceMin = secondSequenceMax = 0.0;
    }
    return *this;
}

PatternMeasurements::~PatternMeasurements() = default;

void PatternMeasurements::InitializeMemory() {}

// Guards the rebuild: at least one sample per symbol makes samplesPerBit 1 or more, and y being no
// shorter than x keeps the copies from both records in range.
bool PatternMeasurements::RecordsUsable() const
{
    return patternLength >= 1 && xRecord->size() >= static_cast<size_t>(patternLength) &&
           yRecord->size() >= xRecord->size();
}

// Keeps pointers to x and y rather than copies, so both vectors must outlive the later measurement
// calls. Nothing is analysed yet; the period is only sized, using the samplesPerBit left by the
// constructor or the last rebuild.
void PatternMeasurements::InitializeData(std::vector<double>& x, std::vector<double>& y, int /*sampleCount*/,
                                         double /*samplingFrequency*/, int patternLength_, double symbolRate_,
                                         double topLevel_, double baseLevel_, double oneLevel_, double zeroLevel_,
                                         double crossingLevel_, double lowFraction_, double highFraction_,
                                         E_SIGNAL_CODING coding_, double lowerThreshold_, double upperThreshold_)
{
    xRecord = &x;
    yRecord = &y;
    patternLength = patternLength_;
    symbolRate = symbolRate_;
    topLevel = topLevel_;
    baseLevel = baseLevel_;
    oneLevel = oneLevel_;
    zeroLevel = zeroLevel_;
    crossingLevel = crossingLevel_;
    lowFraction = lowFraction_;
    highFraction = highFraction_;
    coding = coding_;
    lowerThreshold = lowerThreshold_;
    upperThreshold = upperThreshold_;
    // Times run over one period of length 1, so a pattern of 10 symbols has a symbol width of 0.1.
    symbolWidth = patternLength >= 1 ? 1.0 / patternLength : 0.0;
    // Records that cannot hold one period leave the period as it is; a valid
    // pattern length is at most x.size(), so the period stays within
    // samplesPerBit points per sample.
    if (!RecordsUsable()) {
        return;
    }
    const long long points = static_cast<long long>(patternLength) * samplesPerBit;
    // The product is formed in 64 bits and capped, because pointCount is an int.
    pointCount = points > INT32_MAX ? INT32_MAX : static_cast<int>(points);
    waveform.resize(static_cast<size_t>(pointCount), _DataPoint {0.0, 0.0});
}

// The order matters: PatternToBits decodes the waveform that PatternToSignal has just rebuilt. The
// arguments have no effect.
void PatternMeasurements::DoPatternMeasurements(double*, double, bool)
{
    PatternToSignal(false);
    PatternToBits();
}

void PatternMeasurements::PatternToSignal(bool)
{
    if (!RecordsUsable()) {
        return;
    }
    const std::vector<double>& x = *xRecord;
    const std::vector<double>& y = *yRecord;
    // The fraction is cut off so that each symbol gets the same number of points. With 1000
    // samples and 127 symbols this gives 7 per symbol and 889 points, and the last 111 samples are
    // not used. LocateRiseAndFall later steps through the period with this same value.
    samplesPerBit = static_cast<int>(static_cast<double>(x.size()) / patternLength);
    pointCount = patternLength * samplesPerBit;  // at most x.size()
    const size_t n = static_cast<size_t>(pointCount);

    // Resampling and filtering work on copies, which leaves the caller's records unchanged.
    std::vector<double> times(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> values(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    MathFunctions::ResampleEquallySpaced(times, values, patternLength, samplesPerBit, 0);
    // The filter is given the samples per symbol but no times, so the equal spacing has to be
    // established first.
    Filters::ApplyGaussianFilter(&values, symbolRate, kPeriodFilterBandwidthGHz, samplesPerBit);

    waveform.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Should either step return fewer than n entries, the rest of the period is filled with
        // zeros.
        waveform[i].x = i < times.size() ? times[i] : 0.0;
        waveform[i].y = i < values.size() ? values[i] : 0.0;
    }
}

// Decodes the filtered period, not the raw record. With unusable records the symbols of the
// previous run stay in place.
void PatternMeasurements::PatternToBits()
{
    if (!RecordsUsable()) {
        return;
    }
    std::vector<double> values;
    values.reserve(waveform.size());
    for (const _DataPoint& point : waveform) {
        values.push_back(point.y);
    }
    symbols = prbs.GetPrbsSymbolStringFromSignal(values, patternLength, coding);
}

// Refreshes the stored record from the current state and returns a copy, so what a caller writes
// into it does not reach the engine. The threshold time lists are not filled here.
_PatternMainPoints PatternMeasurements::GetPatternMainPoints()
{
    mainPoints.waveform = waveform;
    mainPoints.symbolRate = symbolRate;
    mainPoints.patternLength = patternLength;
    mainPoints.symbols = symbols;
    mainPoints.crossingLevel = crossingLevel;
    mainPoints.zeroLevel = zeroLevel;
    mainPoints.oneLevel = oneLevel;
    mainPoints.symbolWidth = symbolWidth;
    return mainPoints;
}

// Reads back what JoinListValues writes: an empty text gives an empty list, and "0.1,-1,0.3" gives
// three values, with entry i belonging to symbol i.
std::vector<double> PatternMeasurements::ConvertStringToList(std::string text, char separator)
{
    std::vector<double> values;
    if (text.empty()) {
        return values;
    }
    size_t begin = 0;
    for (size_t counter = 1;; ++counter) {
        const size_t end = text.find(separator, begin);
        const std::string token = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        values.push_back(ParseLeadingNumber(token));
        // The second condition limits the number of entries to the length of the text, so ","
        // gives one entry rather than two.
        if (end == std::string::npos || counter >= text.size()) {
            break;
        }
        begin = end + 1;
    }
    return values;
}
