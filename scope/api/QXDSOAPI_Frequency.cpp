/*
 * Passes the read on to frequencyMeasurements and turns any exception into a count of 0.
 */
#include "scope/api/QXDSOAPI.h"

int QXDSOAPI::ReadFrequencyDomain(std::vector<double>& frequencies, std::vector<std::complex<double>>& spectrum) {
    try {
        return frequencyMeasurements.ReadFrequencyData(frequencies, spectrum);
    } catch (...) {
        return 0;
    }
}
