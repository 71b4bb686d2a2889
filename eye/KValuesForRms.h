#pragma once
// The factor K = 2·Q(BER) that turns an rms noise or jitter value into its
// peak-to-peak extent at a bit error ratio, for BER 1e-1 ... 1e-16.

#include <array>
#include <vector>

// The one K table of the library: entry i belongs to BER = 10^-(i+1).
inline constexpr std::array<double, 16> kKFactorPerBerDecade = {
    2.563, 4.653, 6.18, 7.438, 8.53, 9.507, 10.399, 11.224, 11.996, 12.723, 13.412, 14.069, 14.698, 15.301, 15.883, 16.444,
};

class KValuesForRms {
public:
    KValuesForRms();
    ~KValuesForRms();

    std::vector<double> kTable;  // the sixteen values of kKFactorPerBerDecade
    double kMin;                 // first entry
    double kMax;                 // last entry
};
