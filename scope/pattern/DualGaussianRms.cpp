// Object life of the random and periodic jitter split (the object holds nothing).

#include "scope/pattern/DualGaussianRms.h"

DualGaussianRms::DualGaussianRms() = default;
DualGaussianRms::DualGaussianRms(const DualGaussianRms&) = default;
DualGaussianRms& DualGaussianRms::operator=(const DualGaussianRms&) = default;
DualGaussianRms::~DualGaussianRms() = default;
