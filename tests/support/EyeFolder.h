#pragma once
// Synthetic folded eye records as the scope hands them to the eye engine:
// a periodic symbol sequence sampled at samplesPerUi per unit interval in
// several equivalent-time passes (each pass offset by a fraction of a sample,
// so the folded phases are dense), with linear edges centred on the symbol
// boundaries, Gaussian timing jitter of every boundary and Gaussian voltage
// noise. Every sample is folded to its phase within the UI and appears twice,
// at that phase and one UI later, so the record spans 0 ... 2 UI.

#include <cstdint>
#include <vector>

namespace testsupport {

struct EyeOptions {
    int samplesPerUi = 32;
    int passes = 4;               // equivalent-time passes, offset by 1/passes of a sample
    std::vector<double> levels;   // volts per symbol value (required)
    double edgeFraction = 0.4;    // linear transition over this fraction of a UI (0: steps)
    double noiseSigma = 0.0;      // additive Gaussian noise (volts)
    double jitterSigmaUi = 0.0;   // Gaussian displacement of every boundary (UI)
    double crossingUi = 0.0;      // folded time of the crossings: 0 gives 0, 1, 2 UI; 0.5 gives 0.5, 1.5 UI
    uint32_t seed = 7u;
};

struct FoldedEye {
    std::vector<double> times;  // UI, 0 ... 2
    std::vector<double> volts;
};

FoldedEye FoldEye(const std::vector<int>& symbols, const EyeOptions& options);

// The NRZ record of the eye tests: PRBS7, levels 0 and 1 V, 32 samples per UI,
// crossings at 0, 1 and 2 UI.
FoldedEye NrzPrbs7Eye(double noiseSigma = 0.01, double jitterSigmaUi = 0.0);

// A PAM4 record: PRBS7 bit pairs as symbols, levels 0, 1/3, 2/3 and 1 V,
// crossings at 0.5 and 1.5 UI (the eye centred on 1 UI).
FoldedEye Pam4Eye(double noiseSigma = 0.01, double jitterSigmaUi = 0.0);

}  // namespace testsupport
