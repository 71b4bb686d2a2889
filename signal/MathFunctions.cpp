/*
 * Computes statistics, least-squares lines, scalar helpers and record operations on plain vectors,
 * with no state between calls except the C library's rand() sequence. Operations over the first n
 * elements clamp n through Count, and the line fits end in LeastSquares, which reads its points
 * through a callback. Empty input and counts of zero or less give a result instead of an error,
 * but that result differs between neighbouring methods. Median, NormalizeVector, SortData and
 * ResampleEquallySpaced write to the caller's vectors, so a caller that still needs the record as
 * it was must copy it first.
 */
#include "signal/MathFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;
// Start value of the whole-vector Max overloads and so the lowest result they give for a non-empty
// vector: {-5000} yields -4096. MaxX starts from its first element and has no such floor.
constexpr double kMaxStart = -4096.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Number of elements an "over the first n" operation may read.
int Count(int n, size_t size) {
    // A count of zero or less is passed through unchanged, because the averages and deviations
    // still divide by it when nothing was read.
    if (n <= 0) return n;
    // The cast cannot overflow: size is taken only when it is below n, which is an int.
    return static_cast<size_t>(n) > size ? static_cast<int>(size) : n;
}

// Ascending order with NaN placed after every number, so that sorting a
// record that holds NaN stays a valid strict weak ordering.
bool LessNanLast(double a, double b) {
    // A plain a < b would make NaN equivalent to every number, which is not transitive and leaves
    // std::sort with undefined behaviour.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Bin of a position u in [0, 1] among n equal bins whose upper edges are
// (j + 1) / n: the first bin with u below its edge; the last bin is open
// above and also takes NaN.
int EqualBin(double u, int n) {
    const int last = n - 1;
    // The negated comparison is what sends NaN here, since a comparison with NaN is false. It also
    // guarantees that the upward search below stops by bin last - 1.
    if (!(u < static_cast<double>(last) / n)) return last;
    // The product is only a first guess, as u * n may round across an edge. The two loops then
    // settle the bin against the same quotients that define the edges. With n = 4 and u = 0.5 the
    // guess is 2; 0.5 is not below 2/4 but is below 3/4, so bin 2 stays and a value on an edge
    // belongs to the bin above it.
    int j = u > 0 ? static_cast<int>(u * n) : 0;
    if (j > last - 1) j = last - 1;
    while (j > 0 && u < static_cast<double>(j) / n) --j;
    while (!(u < static_cast<double>(j + 1) / n)) ++j;
    return j;
}

// Fits y = slope * x + intercept through n points, where get(i) returns the pair (x, y) and is
// called twice per point, so it must give the same answer both times. Either output pointer may be
// null. The points (0,1), (1,3), (2,5) have means 1 and 3, sums sxy = 4 and sxx = 2, hence slope 2
// and intercept 1.
template <typename Get>
void LeastSquares(int n, Get get, double* slope, double* intercept) {
    if (n <= 0) {
        if (slope) *slope = kNaN;
        if (intercept) *intercept = kNaN;
        return;
    }
    double mx = 0.0, my = 0.0;
    for (int i = 0; i < n; ++i) {
        auto p = get(i);
        mx += p.first;
        my += p.second;
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0;
    // The second pass works on distances from the means, which loses less precision than raw sums
    // when x is far from zero.
    for (int i = 0; i < n; ++i) {
        auto p = get(i);
        double dx = p.first - mx;
        sxy += dx * (p.second - my);
        sxx += dx * dx;
    }
    // If every dx is zero, as with a single point, this is 0/0 for finite values, and both slope
    // and intercept become NaN.
    double m = sxy / sxx;
    if (slope) *slope = m;
    if (intercept) *intercept = my - m * mx;
}

// Mean of the 20 values from start; the caller must make sure that start + 20 does not pass the
// end. The running sum is rounded to float after each addition, so summing in double would change
// the low digits of the result.
float WindowMean20(const std::vector<double>& v, int start) {
    float sum = 0.0f;
    for (int i = start; i < start + 20; ++i) sum = static_cast<float>(static_cast<double>(sum) + v[i]);
    return sum / 20.0f;
}

}  // namespace

int TruncateToInt(double x) {
    if (std::isnan(x)) return 0;
    // The range is tested before the cast because converting a double outside the int range is
    // undefined. Both limits are exact as doubles.
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

const char* SignalCodingName(int coding) {
    switch (coding) {
        case AUTO_DETECT: return "Auto-Detect";
        case NRZ: return "NRZ";
        case PAM4: return "Pam4";
        case QAM4: return "QAM4";
        case QAM16: return "QAM16";
        default: return "";
    }
}

// The two tail values are the shares of a normal distribution outside one and three sigma, both
// sides together.
MathFunctions::MathFunctions() : half(0.5), tailBeyond1Sigma(0.317310508), tailBeyond3Sigma(0.002699796) {}

MathFunctions::MathFunctions(const MathFunctions&) : MathFunctions() {}

MathFunctions::~MathFunctions() = default;

// ---------------------------------------------------------------- whole vector

namespace {

// The running extreme of v from start: each value that beats the one held
// (beats(x, held), never true for NaN) replaces it. Four running extremes over
// interleaved values keep the comparisons independent of each other; their
// extreme is the same value, as only +0.0 and -0.0 are equal with different
// bits. A zero result is therefore taken again in order, so that the zero
// kept is the first one met, as the single running extreme keeps it.
template <typename Beats>
double RunningExtreme(const std::vector<double>& v, double start, Beats beats) {
    const size_t n = v.size();
    double m0 = start, m1 = start, m2 = start, m3 = start;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        m0 = beats(v[i], m0) ? v[i] : m0;
        m1 = beats(v[i + 1], m1) ? v[i + 1] : m1;
        m2 = beats(v[i + 2], m2) ? v[i + 2] : m2;
        m3 = beats(v[i + 3], m3) ? v[i + 3] : m3;
    }
    // The up to three values left over join the first lane.
    for (; i < n; ++i) m0 = beats(v[i], m0) ? v[i] : m0;
    double m = m0;
    m = beats(m1, m) ? m1 : m;
    m = beats(m2, m) ? m2 : m;
    m = beats(m3, m) ? m3 : m;
    // True for both zeros. For the maximum of {-1, +0.0, -1, -1, -0.0} the first lane ends at -0.0
    // and wins the merge, while the ordered pass keeps the +0.0 met first.
    if (m == 0.0) {
        m = start;
        for (double x : v) m = beats(x, m) ? x : m;
    }
    return m;
}

}  // namespace

// NaN elements are skipped, and a vector of nothing but NaN gives kLargestDouble.
double MathFunctions::Min(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    return RunningExtreme(v, kLargestDouble, [](double x, double m) { return x < m; });
}

// NaN elements are skipped. The result is kMaxStart when no element exceeds it.
double MathFunctions::Max(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    return RunningExtreme(v, kMaxStart, [](double x, double m) { return x > m; });
}

double MathFunctions::Min(std::vector<int> v) {
    if (v.empty()) return 0.0;
    // Starts from the first element, whereas the int Max below starts from kMaxStart like the
    // double version.
    double m = v[0];
    for (int x : v)
        if (x < m) m = x;
    return m;
}

double MathFunctions::Max(std::vector<int> v) {
    if (v.empty()) return 0.0;
    double m = kMaxStart;
    for (int x : v)
        if (x > m) m = x;
    return m;
}

double MathFunctions::Average(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

double MathFunctions::Average(std::vector<int> v) {
    if (v.empty()) return 0.0;
    double s = 0.0;
    // The sum runs in double, so a long record of large ints does not overflow.
    for (int x : v) s += static_cast<double>(x);
    return s / static_cast<double>(v.size());
}

// Divides by the count, not by count - 1: {1, 3} has mean 2 and deviation 1.
double MathFunctions::Std(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double mean = Average(v);
    double s = 0.0;
    for (double x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size()));
}

double MathFunctions::Std(std::vector<int>& v) {
    if (v.empty()) return 0.0;
    double mean = Average(std::vector<int>(v));
    double s = 0.0;
    for (int x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size()));
}

double MathFunctions::GetAverage(std::vector<double>& v) {
    // Empty input gives -1 here but 0 in Average, so the two are not interchangeable. A true mean
    // of -1 looks the same to the caller.
    if (v.empty()) return -1.0;
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

double MathFunctions::Median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    // Sorts the caller's vector in place. NaN goes to the end but still counts in the size, which
    // moves the middle up: {NaN, 1, 2} gives 2.
    std::sort(v.begin(), v.end(), LessNanLast);
    // For an even count this is the upper of the two middle values, not their mean: {1, 2, 3, 4}
    // gives 3.
    return v[v.size() / 2];
}

// ------------------------------------------------------------ first n elements

double MathFunctions::MinX(std::vector<double>& v, int n) {
    n = Count(n, v.size());
    if (n <= 0) return 0.0;
    // A NaN in the first element is kept, because no comparison with it succeeds, while a NaN
    // further on is skipped.
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] < m) m = v[i];
    return m;
}

double MathFunctions::MinY(std::vector<double>& v, int n) { return MinX(v, n); }

double MathFunctions::MaxX(std::vector<double>& v, int n) {
    n = Count(n, v.size());
    if (n <= 0) return 0.0;
    // NaN is treated as in MinX: it stays if it comes first and is skipped later.
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] > m) m = v[i];
    return m;
}

double MathFunctions::MaxY(std::vector<double>& v, int n) { return MaxX(v, n); }

void MathFunctions::MinMaxY(std::vector<double>& v, int n, double* min, double* max) {
    double lo = 0.0, hi = 0.0;
    if (!v.empty()) {
        // Both ends start from the first element before n is looked at, so a non-empty vector with
        // n of zero or less gives v[0] twice, where MinX and MaxX give 0.
        lo = hi = v[0];
        n = Count(n, v.size());
        for (int i = 1; i < n; ++i) {
            if (lo > v[i]) lo = v[i];
            if (v[i] > hi) hi = v[i];
        }
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

void MathFunctions::MinMaxY(std::vector<int> v, int n, double* min, double* max) {
    std::vector<double> d(v.begin(), v.end());
    MinMaxY(d, n, min, max);
}

void MathFunctions::MinMaxXY(std::vector<double>& x, std::vector<double>& y, int n, double* minX, double* minY,
                             double* maxX, double* maxY) {
    // The range leaves out the first three elements and starts from the fourth. {9, 8, 7, 1, 5, 2}
    // with n = 6 gives 1 and 5; with n of 4 or less both ends are the fourth element, even if n
    // does not reach it. A vector of three or fewer gives 0 and 0.
    auto range = [n](const std::vector<double>& v, double* lo, double* hi) {
        double a = 0.0, b = 0.0;
        if (v.size() > 3) {
            a = b = v[3];
            int m = Count(n, v.size());
            for (int i = 4; i < m; ++i) {
                if (a > v[i]) a = v[i];
                if (v[i] > b) b = v[i];
            }
        }
        if (lo) *lo = a;
        if (hi) *hi = b;
    };
    // x and y are clamped separately, so they may differ in length.
    range(x, minX, maxX);
    range(y, minY, maxY);
}

double MathFunctions::GetAverageX(std::vector<double>& v, int n) {
    int m = Count(n, v.size());
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += v[i];
    // Divides by the number of elements read. When none were read the sum is 0 and n decides: an
    // empty vector with positive n gives 0, and n = 0 gives NaN.
    return m > 0 ? s / m : s / n;
}

double MathFunctions::GetAverageY(std::vector<double>& v, int n) { return GetAverageX(v, n); }

double MathFunctions::GetAverageX(std::vector<_DataPoint> p, int n) {
    int m = Count(n, p.size());
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += p[i].x;
    return m > 0 ? s / m : s / n;
}

double MathFunctions::GetAverageY(std::vector<_DataPoint> p, int n) {
    int m = Count(n, p.size());
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += p[i].y;
    return m > 0 ? s / m : s / n;
}

void MathFunctions::GetAverage(std::vector<double>& x, std::vector<double>& y, int n, double* meanX,
                               double* meanY) {
    double sx = 0.0, sy = 0.0;
    // Each mean has its own count, so a short y does not shorten the mean of x.
    int mx = Count(n, x.size()), my = Count(n, y.size());
    for (int i = 0; i < mx; ++i) sx += x[i];
    for (int i = 0; i < my; ++i) sy += y[i];
    if (meanX) *meanX = mx > 0 ? sx / mx : sx / n;
    if (meanY) *meanY = my > 0 ? sy / my : sy / n;
}

// Deviation about a mean the caller supplies, divided by n. A null v adds nothing to the sum,
// which gives 0 for positive n and NaN for n = 0.
double MathFunctions::GetStdVariation(const double* v, int n, double mean) {
    double s = 0.0;
    if (v)
        for (int i = 0; i < n; ++i) s += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(s / n);
}

double MathFunctions::GetStdVariation(std::vector<double>& v, int n, double mean) {
    int m = Count(n, v.size());
    if (m > 0) return GetStdVariation(v.data(), m, mean);
    // With nothing to read, the unclamped n goes on, so the result depends on n in the same way as
    // the averages.
    return GetStdVariation(nullptr, n, mean);
}

double MathFunctions::GetStdVariation(std::vector<int> v, int n, double mean) {
    std::vector<double> d(v.begin(), v.end());
    return GetStdVariation(d, n, mean);
}

// ---------------------------------------------------------- weighted deviation

double MathFunctions::StdVariation(double mean, std::vector<double> v, std::vector<int> w, double divisor) {
    // Pairs end at the shorter vector, and the surplus of the longer one is ignored.
    size_t n = std::min(v.size(), w.size());
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += w[i] * (v[i] - mean) * (v[i] - mean);
    return std::sqrt(s / divisor);
}

// The weights act as repeat counts and total should be their sum, since it divides both the mean
// and the variance. Values {1, 3} with weights {3, 1} and total 4 have mean 1.5, variance (0.75 +
// 2.25) / 4 = 0.75 and deviation about 0.866.
double MathFunctions::Weighted_Std(std::vector<double> v, std::vector<int> w, double total) {
    size_t n = std::min(v.size(), w.size());
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += w[i] * v[i];
    double m = s / total;
    return StdVariation(m, std::move(v), std::move(w), total);
}

// ----------------------------------------------------------------- regression

void MathFunctions::GetLinearRegression(std::vector<double>& x, std::vector<double>& y, int n, double* slope,
                                        double* intercept) {
    // The nested calls limit n to the shorter of x and y. A count of zero or less comes through
    // and makes LeastSquares write NaN.
    int m = Count(Count(n, x.size()), y.size());
    LeastSquares(m, [&](int i) { return std::make_pair(x[i], y[i]); }, slope, intercept);
}

void MathFunctions::GetLinearRegression(std::vector<_DataPoint> p, int n, double* slope, double* intercept) {
    int m = Count(n, p.size());
    LeastSquares(m, [&](int i) { return std::make_pair(p[i].x, p[i].y); }, slope, intercept);
}

void MathFunctions::GetLinearRegression(std::vector<double> x, std::vector<double> y, double* slope,
                                        double* intercept) {
    int n = x.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(x.size());
    // A shorter y needs no check here, because the overload with a count clamps to both sizes.
    GetLinearRegression(x, y, n, slope, intercept);
}

void MathFunctions::GetLinearVerticalRegression(std::vector<double> x, std::vector<double> y, double* slope,
                                                double* intercept) {
    int n = x.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(x.size());
    n = Count(n, y.size());
    // Fit x = a·y + b, then write it as y = x/a - b/a.
    double a = 0.0, b = 0.0;
    // Swapping the roles minimises horizontal distances, which suits steep lines whose x hardly
    // changes. The points (1,0) and (2,2) give a = 0.5 and b = 1, hence slope 2 and intercept -2.
    // If x does not change at all, a is 0 and the slope becomes infinite.
    LeastSquares(n, [&](int i) { return std::make_pair(y[i], x[i]); }, &a, &b);
    double m = 1.0 / a;
    if (slope) *slope = m;
    if (intercept) *intercept = -b * m;
}

// ----------------------------------------------------------- scalar helpers

double MathFunctions::SlopCalculation(int x1, int y1, int x2, int y2) {
    // The differences are taken in 64 bits, as two ints can lie further apart than an int holds.
    // Dividing as double makes equal x values give infinity or NaN instead of an integer division
    // by zero.
    long long dy = static_cast<long long>(y2) - y1;
    long long dx = static_cast<long long>(x2) - x1;
    return static_cast<double>(dy) / static_cast<double>(dx);
}

double MathFunctions::SloaCalculation(double x1, double y1, double x2, double y2) { return (y2 - y1) / (x2 - x1); }

double MathFunctions::DistanceCalculation(int x1, int y1, int x2, int y2) {
    // The int overload adds one to the horizontal distance, so (0,0) to (3,3) uses 4 and 3 and
    // gives 5, and a point is 1 away from itself. The double overload below adds nothing.
    double dx = std::fabs(static_cast<double>(x1) - x2) + 1.0;
    double dy = static_cast<double>(y1) - y2;
    return std::sqrt(dx * dx + dy * dy);
}

double MathFunctions::DistanceCalculation(double x1, double y1, double x2, double y2) {
    double dx = x1 - x2, dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

void MathFunctions::GetIntersectionOfTwoLines(double m1, double b1, double m2, double b2, double* x, double* y) {
    // Parallel lines divide by zero here and give infinity, or NaN when the lines coincide. For 2x
    // + 1 and -x + 4 the result is x = 3 / 3 = 1 and y = 3.
    double xi = (b2 - b1) / (m1 - m2);
    if (x) *x = xi;
    if (y) *y = m1 * xi + b1;
}

double MathFunctions::GetIntersectionOfHLineAndLine(double level, double x1, double y1, double x2, double y2) {
    double x = x1 + (level - y1) / SloaCalculation(x1, y1, x2, y2);
    // Returns the magnitude of the crossing position: one at -2 comes back as 2.
    return x < 0 ? -x : x;
}

int MathFunctions::Floor(double x) {
    int t = TruncateToInt(x);
    // Truncation lands above x for negative fractions: -1.5 truncates to -1 and is lowered to -2.
    // The INT_MIN test stops a saturated value from overflowing when one is subtracted.
    if (t > x && t != INT_MIN) return t - 1;
    return t;
}

int MathFunctions::Ceiling(double x) {
    int t = TruncateToInt(x);
    // Mirror of Floor: 1.2 truncates to 1 and is raised to 2, and a value saturated at INT_MAX
    // stays there.
    if (x > t && t != INT_MAX) return t + 1;
    return t;
}

double MathFunctions::Abs(double x) { return x > 0 ? x : -x; }

// NaN fails both tests and gives 0.
int MathFunctions::sign(double x) {
    if (x < 0) return -1;
    if (x > 0) return 1;
    return 0;
}

// Scales by 10^digits, rounds halves away from zero and scales back: 2.345 with one digit becomes
// 23.45, 23 and then 2.3. Negative digits round to tens, hundreds and so on.
double MathFunctions::Round(double x, int digits) {
    // Repeated multiplication or division keeps every power up to 10^22 exact.
    double p = 1.0;
    if (digits >= 0) {
        // Stopping once p is infinite bounds the loop for a huge digits value.
        for (int i = 0; i < digits && std::isfinite(p); ++i) p *= 10.0;
    } else {
        for (long long i = 0; i < -static_cast<long long>(digits) && p != 0.0; ++i) p /= 10.0;
    }
    // Asking for more digits than a double holds leaves x as it is; rounding
    // to a power beyond the double range gives zero.
    if (std::isinf(p)) return x;
    // Multiplying instead of returning 0 keeps the sign of x and turns NaN or infinity into NaN.
    if (p == 0.0) return x * 0.0;
    const double scaled = x * p;
    // Here p is finite but the product is not. An x that large has no digits left to round, so it
    // is returned unchanged.
    if (std::isinf(scaled) && std::isfinite(x)) return x;
    return std::round(scaled) / p;
}

// Polynomial approximation with an absolute error of about 1.5e-7, evaluated at |x| and given the
// sign of x afterwards. The coefficients add up to 0.999999999, so Erf(0) is about 1e-9 and should
// not be compared with exact zero.
double MathFunctions::Erf(double x) {
    double s = x < 0 ? -1.0 : 1.0;
    double a = std::fabs(x);
    double t = 1.0 / (1.0 + 0.3275911 * a);
    double q = ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t;
    return s * (1.0 - q * std::exp(-a * a));
}

// ------------------------------------------------------------ vector operations

std::vector<double> MathFunctions::Derivative(std::vector<double> v, bool circular) {
    std::vector<double> r(v.size(), 0.0);
    if (v.empty()) return r;
    for (size_t i = 1; i < v.size(); ++i) r[i] = v[i] - v[i - 1];
    // The result has the length of the input, so the first element needs a rule of its own. For
    // {1, 4, 9} it is 1 - 9 = -8 when circular and 0 otherwise, followed by 3 and 5.
    r[0] = circular ? v[0] - v[v.size() - 1] : 0.0;
    return r;
}

void MathFunctions::NormalizeVector(std::vector<double>& v, int idx) {
    // Both 20-value windows must fit. The second one ends just before idx, so idx may equal the
    // size. Otherwise v stays unchanged.
    if (v.size() < 20 || idx < 20 || static_cast<size_t>(idx) > v.size()) return;
    float base = WindowMean20(v, 0);
    // Both means are taken before the loop below starts to overwrite v.
    float top = WindowMean20(v, idx - 20);
    for (double& x : v) x = (x - static_cast<double>(base)) / static_cast<double>(top);
}

// Draws normal values by the polar method. It uses rand(), so the values depend on the
// process-wide seed and on other callers of rand().
std::vector<double> MathFunctions::NextGaussian(int n, double mean, double sigma) {
    std::vector<double> out;
    if (n <= 0) return out;
    out.reserve(static_cast<size_t>(n));
    while (static_cast<int>(out.size()) < n) {
        double u, v, s;
        do {
            // The scale fits a RAND_MAX of 2147483647, which maps u and v to the range -1 to 1.
            // Points outside the unit circle are drawn again, and so is s = 0, whose logarithm is
            // infinite.
            u = std::rand() / 2147483647.0 * 2.0 - 1.0;
            v = std::rand() / 2147483647.0 * 2.0 - 1.0;
            s = u * u + v * v;
        } while (s >= 1.0 || s == 0.0);
        // The value that v could supply is not used, so each result costs at least two calls of
        // rand().
        out.push_back(u * std::sqrt(-2.0 * std::log(s) / s) * sigma + mean);
    }
    return out;
}

void MathFunctions::SortData(int n, std::vector<double>& x, std::vector<double>& y) {
    n = Count(Count(n, x.size()), y.size());
    if (n <= 0) return;
    std::vector<std::pair<double, double>> pairs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pairs[i] = {x[i], y[i]};
    // std::sort is not stable, so the y values of equal x may come out in either order.
    std::sort(pairs.begin(), pairs.end(), [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return LessNanLast(a.first, b.first);
    });
    // Only y is written back; x keeps its order. x = {3, 1, 2} with y = {30, 10, 20} leaves y =
    // {10, 20, 30}.
    for (int i = 0; i < n; ++i) y[i] = pairs[i].second;
}

int MathFunctions::ResampleEquallySpaced(std::vector<double>& x, std::vector<double>& y, int symbols,
                                         int samplesPerSymbol, int points) {
    // The product is formed in 64 bits so that it can be limited to INT_MAX instead of
    // overflowing.
    long long wanted = points != 0 ? points : static_cast<long long>(symbols) * samplesPerSymbol;
    int N = wanted <= 0 ? 0 : (wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted));
    if (N == 0) {
        x.clear();
        y.clear();
        return 0;
    }

    const size_t M = x.size();
    double hi = Max(x), lo = Min(x);
    // The minimum range of 1 also keeps the division by range defined when all x are equal.
    if (hi - lo < 1.0) hi = lo + 1.0;
    const double range = hi - lo;

    // Each sample goes straight to its bin (one pass, no sorting); a value
    // missing from y counts as 0. Within a bin the values are summed in
    // record order.
    std::vector<double> sum(static_cast<size_t>(N), 0.0);
    std::vector<int> count(static_cast<size_t>(N), 0);
    for (size_t j = 0; j < M; ++j) {
        const size_t bin = static_cast<size_t>(EqualBin((x[j] - lo) / range, N));
        sum[bin] += j < y.size() ? y[j] : 0.0;
        ++count[bin];
    }
    std::vector<double> value(static_cast<size_t>(N), 0.0);
    bool anyFilled = false;
    for (int j = 0; j < N; ++j) {
        if (count[j] > 0) {
            value[j] = sum[j] / count[j];
            anyFilled = true;
        }
    }

    // The searches below run round the ends until they meet a filled bin and would not stop if
    // there were none.
    if (anyFilled) {
        for (int i = 0; i < N;) {
            if (count[i] > 0) {
                ++i;
                continue;
            }
            int f = i - 1;
            for (;; --f) {
                if (f < 0) f = N - 1;
                // count is not updated when a gap is filled, so interpolated bins do not serve as
                // end points for later gaps.
                if (count[f] > 0) break;
            }
            int g = i + 1;
            for (;; ++g) {
                if (g >= N) g = 0;
                if (count[g] > 0) break;
            }
            const double mf = value[f], mg = value[g];
            if (f < g) {
                // With N = 4, x = {0, 1, 4} and y = {0, 2, 8}, bins 0, 1 and 3 are filled, and bin
                // 2 becomes 2 + 1 * (8 - 2) / 2 = 5.
                for (int p = f + 1; p < g; ++p) value[p] = mf + (p - f) * (mg - mf) / (g - f);
            } else {
                // The gap runs past the end, so its length is counted round the ring. With N = 4
                // and only bins 1 and 2 filled with 10 and 20, L is 3, bin 3 becomes 16.67 and bin
                // 0 becomes 13.33. A single filled bin has f equal to g, and its value spreads to
                // the whole result.
                const double L = static_cast<double>(g) + N - f;
                for (int p = f + 1; p < N; ++p) value[p] = mf + (p - f) * (mg - mf) / L;
                for (int p = 0; p < g; ++p) value[p] = mf + (static_cast<double>(p) + N - f) * (mg - mf) / L;
            }
            // A gap that wraps past the end was filled up to the last bin.
            i = g > i ? g + 1 : N;
        }
    }

    y = std::move(value);
    x.clear();
    x.reserve(static_cast<size_t>(N));
    // The positions are the lower bin edges, so the last one lies one step below lo + range.
    for (int j = 0; j < N; ++j) x.push_back(lo + j * range / N);
    return N;
}
