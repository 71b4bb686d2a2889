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
    // Clock source at 0xA000E (not kept in the pending record); clock mode at
    // 0xA0010, with the monitor divider at 0xA0012 or the second PLL for PLL
    // out (20..5500 MHz, else 4).
    int SetClockSource(AWGHARDWARE_CLOCKSOURCE source, bool apply) override;
    int SetClockMode(AWGHARDWARE_CLOCKMODE mode, int divider, double frequencyMHz, bool apply) override;
    int SetSRCValues() override;
    // LMX2582 register list: addresses and values as 16-bit words.
    void SetClockRegisters(double inputMHz, double outputMHz, int* pairCount) override;
    // Clock source, mode code and divider from 0xA000E.
    void GetActiveClockConfig(AWGConfigurationSettings* settings) override;
    // Programs the second synthesiser (LMX2582) for frequencyMHz from the
    // clock-source frequency. 4 for a frequency that is not a positive finite
    // number, 1 when the calculator gives no list.
    virtual int ConfigurePLL2(double frequencyMHz, bool apply);
};
