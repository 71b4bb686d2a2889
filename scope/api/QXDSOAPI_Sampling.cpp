/*
 * Hands out the stored sampling frequency only while it is marked valid.
 */
#include "scope/api/QXDSOAPI.h"

bool QXDSOAPI::GetSamplingFrequency(double* samplingMHz) {
    if (samplingFrequencyValid && samplingMHz != nullptr) {
        *samplingMHz = samplingFrequency;
    }
    return samplingFrequencyValid;
}
