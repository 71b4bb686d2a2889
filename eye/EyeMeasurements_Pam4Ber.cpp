// PAM4 eye heights at a bit error ratio: the three-sigma heights of the level
// statistics, each reduced by K(BER) times the total noise of the record.

#include <cmath>

#include "eye/EyeMeasurements.h"
#include "eye/EyeMeasurements_Internal.h"
#include "scope/pattern/PatternMeasurements.h"
#include "signal/Convolution.h"

using eyeinternal::Put;

void EyeMeasurements::CalculateEyeHeightsBERPam4_New(_MatrixMainPoints /*points*/, std::vector<double> waveform,
                                                     std::vector<double> filter, double ber, int patternLength,
                                                     int samplesPerUi, bool noiseFlag, double level0,
                                                     double level1, double level3, double level2, double sigma0,
                                                     double sigma1, double sigma3, double sigma2,
                                                     double* middleHeight, double* upperHeight,
                                                     double* lowerHeight, double* totalNoise)
{
    // One period of the two the record holds, and the same through the filter.
    const std::vector<double> period(waveform.begin(),
                                     waveform.begin() + static_cast<std::ptrdiff_t>(waveform.size() / 2));
    const std::vector<double> filtered = Convolution::CircularConv(period, filter);

    double lowerTop = 0.0, lowerBase = 0.0, lower = 0.0;
    double middleTop = 0.0, middleBase = 0.0, middle = 0.0;
    double upperTop = 0.0, upperBase = 0.0, upper = 0.0;
    CalculateEyeHeightPam4_New(level0, level1, level3, level2, sigma0, sigma1, sigma3, sigma2, &lowerTop, &lowerBase,
                               &lower, &middleTop, &middleBase, &middle, &upperTop, &upperBase, &upper);

    const double noise =
        filters.MeasureTotalNoise(filtered, period, dataRate, patternLength, samplesPerUi, signalCoding, noiseFlag);
    const double reduction = PatternMeasurements::GetK4BER(ber) * noise;
    // A closed eye stays closed; NaN stays NaN.
    const auto reduce = [reduction](double height) {
        const double h = height - reduction;
        return h < 0.0 ? 0.0 : h;
    };
    Put(middleHeight, reduce(middle));
    Put(upperHeight, reduce(upper));
    Put(lowerHeight, reduce(lower));
    Put(totalNoise, noise);
}
