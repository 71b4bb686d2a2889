#pragma once
// Gain factors of the HDMI 2.1 reference CTLE, by equaliser setting.

#include <map>

class HDMI_CtleGainMap {
public:
    // Fills the eight settings 1 ... 8.
    HDMI_CtleGainMap();

    std::map<int, double> gains;
};
