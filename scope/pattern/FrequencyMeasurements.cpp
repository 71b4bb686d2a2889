// Object life of the tone-spectrum engine.

#include "scope/pattern/FrequencyMeasurements.h"

// Copies start with both vectors empty, and assigning from another object discards the target's
// own data, while self-assignment leaves it as it is.
FrequencyMeasurements::FrequencyMeasurements() = default;

FrequencyMeasurements::FrequencyMeasurements(const FrequencyMeasurements&) {}

FrequencyMeasurements& FrequencyMeasurements::operator=(const FrequencyMeasurements& other)
{
    if (this != &other) {
        frequencies.clear();
        spectrum.clear();
    }
    return *this;
}

FrequencyMeasurements::~FrequencyMeasurements() = default;
