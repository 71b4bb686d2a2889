// Object life of the S-parameter calibration engine.

#include "scope/pattern/SparamMeasurements.h"

SparamMeasurements::SparamMeasurements() : averages(0), initialized(false)
{
    pins.port1Incident = -1;
    pins.port1Reflected = -1;
    pins.port2Incident = -1;
    pins.port2Reflected = -1;
}
