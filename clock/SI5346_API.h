#pragma once
// Register calculator of the Silicon Labs Si5346 dual-PLL clock chip of the
// scope boards. Given the input and wanted output frequency (MHz) of PLL A and
// PLL B, a mode, the board model and two board facts, it builds the register
// list that programs the chip and hands back the frequencies the plan gives.
// It touches no hardware.

#include "clock/Si5346Plan.h"
#include "clock/SiliconLabsModes.h"
#include "clock/decimal.h"

#include <string>
#include <vector>

namespace QXDSO {

class SI5346_API {
public:
    static const long double DEFTOLERANCE;

    SI5346_API();
    ~SI5346_API();

    // x rounded to 9 decimals as an unreduced decimal fraction: returns the
    // numerator and stores the power-of-ten denominator.
    virtual double dec2frac(double x, double* denominator);

    // Converts the four frequencies to decimals, runs Calculate and writes all
    // four back. Returns false (and leaves the register list empty) when no
    // plan was found or an input is outside what the plan accepts.
    virtual bool CalculateOutput(double* finA, double* foutA, double* finB, double* foutB, Si5436Mode mode,
                                 bool variant, int boardModel, int boardRevision, SiPLLsToReset pllsToReset);
    virtual bool Calculate(Decimal* finA, Decimal* foutA, Decimal* finB, Decimal* foutB, Si5436Mode mode,
                           bool variant, int boardModel, int boardRevision, SiPLLsToReset pllsToReset);
    // Divider search of PLL A, then PLL B. Parameters 1 and 3, and 2 and 4, may
    // name the same object. Returns false when either PLL has no accepted
    // candidate or an input is refused (non-finite, input of 1 MHz or less,
    // output of 0 or less); the frequencies are then left unchanged.
    virtual bool LoopAndGetDividers(Decimal* finA, Decimal* foutA, Decimal* finB, Decimal* foutB,
                                    unsigned long long* pA, unsigned long long* pB, unsigned long long* rregA,
                                    unsigned long long* rregA2, unsigned long long* rregB,
                                    unsigned long long* rregB2, unsigned long long* mNumA,
                                    unsigned long long* nNumA, unsigned long long* mDenA, unsigned long* nDenA,
                                    unsigned long long* mNumB, unsigned long long* nNumB,
                                    unsigned long long* mDenB, unsigned long long* nDenB, unsigned short* cfgA,
                                    unsigned short* cfgB);

    // Continued-fraction approximation within numerator and denominator widths.
    Fraction dec2rat2(long double x, unsigned short numeratorBits, unsigned short denominatorBits,
                      long double tolerance);

    // Appends the divider registers, update writes, soft reset and postamble.
    void addRemainingRegisters(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                               unsigned long long pA, unsigned long long pB, unsigned long long rregA,
                               unsigned long long rregA2, unsigned long long rregB, unsigned long long rregB2,
                               unsigned long long mNumA, unsigned long long nNumA, unsigned long long mDenA,
                               unsigned long nDenA, unsigned long long mNumB, unsigned long long nNumB,
                               unsigned long long mDenB, unsigned long long nDenB, unsigned short cfgA,
                               unsigned short cfgB, SiPLLsToReset pllsToReset, Si5436Mode mode);

    std::string Text;
    std::vector<unsigned short> AddressList;
    std::vector<unsigned short> ValueList;
};

// Effective mode of a board model for a requested mode (the board table).
Si5436Mode Si5346EffectiveMode(int boardModel, Si5436Mode requested, int boardRevision);

}  // namespace QXDSO
