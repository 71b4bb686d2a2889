#pragma once
// Register calculator of the Si5346 on the generator and bit-error-rate-tester
// boards. It turns a wanted output frequency into the ordered list of Si5346
// register writes for the board at hand; writing the list is the caller's
// business. It keeps no state between calls.

#include "clock/SiliconLabsModes.h"
#include "clock/decimal.h"

#include <vector>

namespace QXBERT {

// What the board table makes of a request: the effective mode and the
// frequencies it fixes before the mode runs.
struct Si5346BoardPlan {
    Si5436Mode mode;
    bool bothInputs156 = false;     // input B, then input A := 156.25 MHz
    bool inputA50 = false;          // input A := 50 MHz
    bool outputAForOutputB = false;  // the divider search gets output A in place of output B
};

// The board table: board id, board type and requested mode to the effective mode.
Si5346BoardPlan Si5346GeneratorBoardPlan(int boardId, int boardType, Si5436Mode requested);

// Whether a board's lists carry their own divider registers and closing
// sequence (no divider registers are appended after the mode's list).
bool Si5346ClosesItsOwnList(int boardId);

class SI5346 final {
public:
    static const long double DEFTOLERANCE;

    SI5346() = default;
    ~SI5346() = default;

    // x rounded to 9 decimals as an unreduced decimal fraction: returns the
    // numerator and stores the power-of-ten denominator.
    virtual double dec2frac(double x, double* denominator);

    // Converts the four frequencies (MHz: input A, output A, input B, output
    // B) to decimals, runs Calculate and writes all four back. Returns false,
    // with both lists empty, when the mode finds no plan for the frequencies
    // (or a pointer is null).
    virtual bool CalculateOutput(double* inputA, double* outputA, double* inputB, double* outputB,
                                 std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                                 Si5436Mode mode, bool flag, int boardId, int boardType, SiPLLsToReset pllsToReset);
    // Builds the list for the board: preamble, board table, the effective
    // mode's registers, then (for boards that do not close their own lists)
    // the divider registers and closing sequence. `flag` selects the
    // alternative register variant of modes 0, 1, 2, 3 and 7. Returns false,
    // with both lists empty, when no plan exists: an output outside (0, 1000]
    // MHz or not finite in modes 9, 11 and 12, input B of 5 MHz or less in
    // mode 11, or no divider plan in modes 0 to 8.
    virtual bool Calculate(Decimal* inputA, Decimal* outputA, Decimal* inputB, Decimal* outputB,
                           std::vector<unsigned short>& addresses, std::vector<unsigned short>& values,
                           Si5436Mode mode, bool flag, int boardId, int boardType, SiPLLsToReset pllsToReset);
    // The decimal divider search of DSPLL A, then DSPLL B, with a VCO of 14200
    // MHz; writes the achieved outputs back. Returns false when a PLL has no
    // plan; the frequencies are then left unchanged.
    virtual bool LoopAndGetDividers(Decimal* inputA, Decimal* outputA, Decimal* inputB, Decimal* outputB,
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
};

}  // namespace QXBERT
