// The eye-diagram engine: construction, the entry operation that stores a
// folded record, and the conversions between matrix cells and physical units.

#include "eye/EyeMeasurements.h"

#include <cstring>

#include "eye/EyeMeasurements_Internal.h"

// Holds one folded record with its settings and converts between cells of the eye matrix and time
// or voltage. Both constructors and the assignment go through ResetState, so measurements have
// defined values before InitializeData stores a record and its voltage range. The partition counts
// set there, or later by SetNumberOfPartitions, exist as int and as double. The conversions take
// rows, columns and voltage range from the caller; from the object they read only the eye span.
EyeMeasurements::EyeMeasurements() : kValues(), histogram(), prbs(), filters(), voltages(), times()
{
    ResetState();
}

// The argument is ignored: a copy starts in the reset state and holds no record, so it needs its
// own InitializeData call.
EyeMeasurements::EyeMeasurements(const EyeMeasurements& /*other*/)
    : kValues(), histogram(), prbs(), filters(), voltages(), times()
{
    ResetState();
}

// Like the copy constructor, this takes nothing over from other; the target drops its own record
// and returns to the start values. Self-assignment leaves the object untouched.
EyeMeasurements& EyeMeasurements::operator=(const EyeMeasurements& other)
{
    if (this != &other) {
        kValues = KValuesForRms();
        histogram = Histogram();
        prbs = PRBS();
        filters = Filters();
        voltages.clear();
        times.clear();
        ResetState();
    }
    return *this;
}

EyeMeasurements::~EyeMeasurements() = default;

void EyeMeasurements::ResetState()
{
    // The start values are those an empty record leaves behind, so that a
    // measurement called before InitializeData reads defined values.
    partitionsX = 180;
    partitionsY = 80;
    // sizeof gives the full size only while these members are true arrays; behind a pointer the
    // memset would clear just a few bytes.
    std::memset(objectMatrix, 0, sizeof(objectMatrix));
    signalCoding = AUTO_DETECT;
    dataRate = 0.0;
    upperFraction = 0.8;
    lowerFraction = 0.2;
    levelWindowPercent = 20;
    auxiliarySetting = 0;
    eyeSpanUi = 2;
    mainPoints = _MatrixMainPoints();
    dataMin = 0.0;
    dataMax = 1.0;
    dataRange = 1.0;
    matrixMin = 0.0;
    matrixMax = 1.0;
    matrixRange = 1.0;
    std::memset(rowHistogram, 0, sizeof(rowHistogram));
    sampleCount = 0;
    partitionsXd = 180.0;
    partitionsYd = 80.0;
    labelCount = 0;
    std::memset(labelCells, 0, sizeof(labelCells));
    for (int i = 0; i < kMaxLabels; ++i) {
        objectPoints[i] = EyeObjectPoints();
        objectPointsLow[i] = EyeObjectPoints();
    }
    std::memset(hitMatrix, 0, sizeof(hitMatrix));
    std::memset(hitCount, 0, sizeof(hitCount));
    bigEyeLabel = 0;
    secondEyeLabel = 0;
    lowerEyeLabel = 0;
    upperEyeLabel = 0;
    middleEyeLabel = 0;
    leftEyeLabel = 0;
    rightEyeLabel = 0;
    lowerEmphasisRow = 0.0;
    upperEmphasisRow = 0.0;
    pam4CrossingTime = 0.0;
}

void EyeMeasurements::InitializeData(std::vector<double> times_, std::vector<double> voltages_, int sampleCount_,
                                     double dataRate_, double lowerFraction_, double upperFraction_,
                                     int levelWindowPercent_, E_SIGNAL_CODING coding, int auxiliarySetting_)
{
    // The limits must be read before voltages_ is moved into the member further down.
    dataMin = MathFunctions::Min(voltages_);
    dataMax = MathFunctions::Max(voltages_);
    if (dataMax == dataMin) {
        // A flat record gets a range of 1, so that dividing by the range stays defined.
        dataMax = dataMin + 1.0;
    }
    dataRange = dataMax - dataMin;
    if (dataRange == 0.0) {
        // Still needed for huge flat values: at 1e17 adding 1.0 rounds back to the same double,
        // and the difference is 0.
        dataRange = 1.0;
    }
    auxiliarySetting = auxiliarySetting_;
    signalCoding = coding;
    eyeSpanUi = 2;
    partitionsXd = 180.0;
    partitionsX = 180;
    partitionsY = 80;
    partitionsYd = 80.0;
    dataRate = dataRate_;
    upperFraction = upperFraction_;
    lowerFraction = lowerFraction_;
    levelWindowPercent = levelWindowPercent_;
    voltages = std::move(voltages_);
    times = std::move(times_);
    sampleCount = sampleCount_;
}

// Call this after InitializeData, which sets the grid back to 180 by 80. The int and double counts
// must change together.
void EyeMeasurements::SetNumberOfPartitions(int partitionsX_, int partitionsY_)
{
    partitionsX = partitionsX_;
    partitionsY = partitionsY_;
    partitionsXd = static_cast<double>(partitionsX_);
    partitionsYd = static_cast<double>(partitionsY_);
}

int EyeMeasurements::XToMatrix(double time, int columns) { return eyeinternal::ColumnOf(time, eyeSpanUi, columns); }

int EyeMeasurements::YToMatrix(double voltage, int rows, double range, double min)
{
    return eyeinternal::RowOf(voltage, rows, range, min);
}

// Gives the time in unit intervals: column 90 of 180 with a span of 2 gives 180 / 180 = 1.0.
double EyeMeasurements::ReturnInitialX(int column, double columns)
{
    // The integer product, taken in 64 bits so that no column overflows it.
    return static_cast<double>(static_cast<long long>(column) * eyeSpanUi) / columns;
}

double EyeMeasurements::ReturnInitialX(double column, double columns)
{
    return eyeSpanUi * column / columns;
}

// Row 0 lies at min: row 20 of 80 with range 1.0 and min 0.0 gives 0.25.
double EyeMeasurements::ReturnInitialY(int row, double rows, double min, double range)
{
    return row * range / rows + min;
}

double EyeMeasurements::ReturnInitialY(double row, double rows, double min, double range)
{
    return row * range / rows + min;
}

int EyeMeasurements::ConvertToInt32(double value) { return eyeinternal::ToInt32(value); }

void swap(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}

// Explicit instantiation: it emits this version of the template here, so other sources can link to
// it without instantiating it themselves.
template int accumulator<int, double>(int sum, const std::pair<const double, int>& entry);
