#pragma once
// Model classes of the waveform-generator boards. Each takes over a probed
// base object (AWGHardware_API::DetectDevice) and sets its model name and
// capability words:
//
//   class     board ids    model name  source caps  mode caps  option caps
//   RV6350    6350         RV-6350     3            5          15
//   QX6370    6370         QX-6370     3            5          1
//   QX6350    6380, 7380   QX-6350     7            7          15
//
// Any other id keeps the base object ("QX", 3, 5, 1).

#include "awg/AWGHardware_API.h"

class RV6350 : public AWGHardware_API {
public:
    explicit RV6350(AWGHardware_API& probed);
    ~RV6350() override;
    int SetSRCValues() override;
};

class QX6370 : public AWGHardware_API {
public:
    explicit QX6370(AWGHardware_API& probed);
    ~QX6370() override;
    int SetSRCValues() override;
};

class QX6350 : public AWGHardware_API {
public:
    explicit QX6350(AWGHardware_API& probed);
    ~QX6350() override;
    // Slots of SetClockSource, SetClockMode (this model's clock registers).
    int SetSRCValues() override;
    // Slot of SetClockRegisters (LMX2582 synthesiser).
    // Clock source, mode code and divider from 0xA000E.
    void GetActiveClockConfig(AWGConfigurationSettings* settings) override;
    // Slot of ConfigurePLL2 (second synthesiser), after the base operations.
};
