#pragma once
// Signal types shared by the whole library and the statistics every analysis
// routine uses. The edge values (empty input, counts of zero or less, NaN
// elements, start values) belong to the contract that callers rely on.

#include <utility>
#include <vector>

// Signal coding, stored and passed as a 32-bit int.
enum E_SIGNAL_CODING : int {
    AUTO_DETECT = 0,
    NRZ = 1,
    PAM4 = 2,
    QAM4 = 3,
    QAM16 = 4,
};

// Display name the scope API writes for a coding ("Auto-Detect", "NRZ", "Pam4",
// "QAM4", "QAM16"); an unknown value gives an empty text.
const char* SignalCodingName(int coding);

// Truncation toward zero that saturates at the int range instead of
// overflowing; NaN gives 0.
int TruncateToInt(double x);

// True for the codings that take the four-level paths (PAM4 and QAM16).
inline bool IsFourLevelCoding(int coding) { return coding == PAM4 || coding == QAM16; }

// One point of a waveform or mask.
struct _DataPoint {
    double x;  // time (seconds, unit intervals or pattern phase)
    double y;  // voltage
};

class MathFunctions {
public:
    MathFunctions();
    // The three constants are the same in every object, so a copy simply
    // takes the defaults again.
    MathFunctions(const MathFunctions&);
    MathFunctions& operator=(const MathFunctions&) = default;
    virtual ~MathFunctions();

    double half;
    double tailBeyond1Sigma;
    double tailBeyond3Sigma;

    // Orders pairs by their first member alone.
    struct ordering {
        bool operator()(const std::pair<double, double>& a, const std::pair<double, double>& b) const {
            return a.first < b.first;
        }
    };

    // Whole-vector statistics.
    static double Min(std::vector<double>& v);
    static double Max(std::vector<double>& v);
    static double Min(std::vector<int> v);
    static double Max(std::vector<int> v);
    static double Average(std::vector<double>& v);
    static double Average(std::vector<int> v);
    static double Std(std::vector<double>& v);
    static double Std(std::vector<int>& v);
    static double GetAverage(std::vector<double>& v);
    static double Median(std::vector<double>& v);

    // Statistics over the first n elements (never past the end of the vector).
    static double MinX(std::vector<double>& v, int n);
    static double MinY(std::vector<double>& v, int n);
    static double MaxX(std::vector<double>& v, int n);
    static double MaxY(std::vector<double>& v, int n);
    static void MinMaxY(std::vector<double>& v, int n, double* min, double* max);
    static void MinMaxY(std::vector<int> v, int n, double* min, double* max);
    static void MinMaxXY(std::vector<double>& x, std::vector<double>& y, int n, double* minX, double* minY,
                         double* maxX, double* maxY);
    static double GetAverageX(std::vector<double>& v, int n);
    static double GetAverageY(std::vector<double>& v, int n);
    static double GetAverageX(std::vector<_DataPoint> p, int n);
    static double GetAverageY(std::vector<_DataPoint> p, int n);
    static void GetAverage(std::vector<double>& x, std::vector<double>& y, int n, double* meanX, double* meanY);
    static double GetStdVariation(const double* v, int n, double mean);
    static double GetStdVariation(std::vector<double>& v, int n, double mean);
    static double GetStdVariation(std::vector<int> v, int n, double mean);

    // Weighted deviations.
    static double StdVariation(double mean, std::vector<double> v, std::vector<int> w, double divisor);
    static double Weighted_Std(std::vector<double> v, std::vector<int> w, double total);

    // Least-squares lines y = slope·x + intercept.
    static void GetLinearRegression(std::vector<double>& x, std::vector<double>& y, int n, double* slope,
                                    double* intercept);
    static void GetLinearRegression(std::vector<_DataPoint> p, int n, double* slope, double* intercept);
    static void GetLinearRegression(std::vector<double> x, std::vector<double> y, double* slope, double* intercept);
    static void GetLinearVerticalRegression(std::vector<double> x, std::vector<double> y, double* slope,
                                            double* intercept);

    // Geometry and scalar helpers.
    static double SlopCalculation(int x1, int y1, int x2, int y2);
    static double SloaCalculation(double x1, double y1, double x2, double y2);
    static double DistanceCalculation(int x1, int y1, int x2, int y2);
    static double DistanceCalculation(double x1, double y1, double x2, double y2);
    static void GetIntersectionOfTwoLines(double m1, double b1, double m2, double b2, double* x, double* y);
    static double GetIntersectionOfHLineAndLine(double level, double x1, double y1, double x2, double y2);
    static int Floor(double x);
    static int Ceiling(double x);
    static double Abs(double x);
    static int sign(double x);
    static double Round(double x, int digits);
    static double Erf(double x);

    // Vector operations.
    static std::vector<double> Derivative(std::vector<double> v, bool circular);
    static void NormalizeVector(std::vector<double>& v, int idx);
    static std::vector<double> NextGaussian(int n, double mean, double sigma);
    static void SortData(int n, std::vector<double>& x, std::vector<double>& y);
    // Replaces (x, y) by N = points (symbols · samplesPerSymbol when points
    // is 0) equally spaced bin means and returns N. x is normalised to
    // u = (x - Min(x)) / range, range = Max(x) - Min(x) raised to 1 when
    // smaller; a sample goes to the first bin j with u < (j + 1) / N, the
    // last bin takes the rest (NaN x included). A value missing from y counts
    // as 0, y values past the end of x are ignored. Empty bins lie on the line
    // between their nearest filled bins, round the ends. y becomes the bin
    // values, x the positions Min(x) + j · range / N; empty x gives N zeros,
    // N of 0 or less two empty vectors and 0.
    // The samples go to their bins in one pass, so a bin's values are summed
    // in record order, not in ascending x as a sorted binning sums them: the
    // bins are the same, and a mean differs from the sorted sum's by rounding
    // alone, at most about (count - 1) · 2^-52 of the record's largest |y|.
    // Against the mean itself that can be much more where the bin's values
    // cancel.
    static int ResampleEquallySpaced(std::vector<double>& x, std::vector<double>& y, int symbols,
                                     int samplesPerSymbol, int points);
};
