#pragma once
// PAM4 eye heights and widths read from cumulative distributions of the
// sample values, after the IEEE 802.3bs eye measurements. The samples are
// allocated to the three eyes by voltage, the eye centre time comes from the
// spread of the middle eye's crossings near 0.5 and 1.5 UI, and every eye's
// height and width are read off vertical and horizontal bathtubs at
// bathtubThreshold. Only the two thresholds persist between calls.
//
// Level arrays hold four values in the order level 0, level 1, level 3,
// level 2. The full measurement fills 21 results:
//   0..2   lower eye  height, last and first vertical crossing (V)
//   3..5   middle eye height, last and first vertical crossing
//   6..8   upper eye  height, last and first vertical crossing
//   9..11  lower eye  width, first and last horizontal crossing (UI)
//   12..14 middle eye width, first and last horizontal crossing
//   15..17 upper eye  width, first and last horizontal crossing
//   18 eye centre time (UI), 19 smallest height, 20 smallest width
// An eye whose vertical bathtub has no cumulative value that rounds to the
// probability has a NaN height and width (its crossings stay -1.0); one whose
// horizontal bathtub has none a NaN width; the smallest height or width is
// NaN when any eye's is. The cumulative values are fractions of the samples,
// so the default 1e-5 needs at least 66,667 of them.

#include <vector>

#include "eye/Histogram.h"

class IEEE_Measurement_Method {
public:
    static constexpr int kResultCount = 21;

    IEEE_Measurement_Method();
    IEEE_Measurement_Method(const IEEE_Measurement_Method& other);
    IEEE_Measurement_Method& operator=(const IEEE_Measurement_Method& other) = default;
    virtual ~IEEE_Measurement_Method();

    void SetThresholds(double bathtubProbability, double centreProbability);

    // Fills results[0..20]. Only the first min(voltages, times) samples are
    // used; a null levels or results pointer does nothing.
    void PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(std::vector<double> voltages, std::vector<double> times,
                                                          double* levels, double* results);
    // The smallest height and width (results 19 and 20 of the full form).
    void PAM4_EyeHeight_EyeWidth_IEEE_Measurement_Process(std::vector<double> voltages, std::vector<double> times,
                                                          double* levels, double& minHeight, double& minWidth);

    // Appends every sample to the voltage and time vectors of its eye:
    // level 2 < v <= level 3 upper, level 1 < v < level 2 middle,
    // level 0 < v <= level 1 lower; any other sample belongs to no eye.
    void PAM4_IEEE_Allocating_Eyes(std::vector<double> voltages, std::vector<double> times, double* levels,
                                   std::vector<double>& middleVoltages, std::vector<double>& upperVoltages,
                                   std::vector<double>& lowerVoltages, std::vector<double>& middleTimes,
                                   std::vector<double>& upperTimes, std::vector<double>& lowerTimes);

    // Appends the histogram of values (ceil(sqrt(size)) bins) as a running sum
    // of count / n, walked from the highest key down (fromTop) or from the
    // lowest up. n is the caller's sample count, not the size of values.
    void Construct_CDF_From_Histograms(int n, std::vector<double> values, std::vector<double>& keys,
                                       std::vector<double>& cumulative, bool fromTop);

    // The caller sets first and last to -1.0; they stay so when no cumulative
    // value rounds (5 decimals) to the probability.
    void Process_Vertical_BathTubs(std::vector<double> times, std::vector<double> voltages, double centreTime,
                                   double splitLevel, double probability, int n, double& first, double& last);
    void Process_Horizontal_BathTubs(std::vector<double> times, std::vector<double> voltages, double centreTime,
                                     double eyeHeight, double eyeLevel, double probability, int n, double& first,
                                     double& last);

    Histogram histogram;
    double bathtubThreshold;
    double centreThreshold;
};
