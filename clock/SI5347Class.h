#pragma once
// Register calculator of the Silicon Labs Si5347 clock chip of scope board
// 7307: one programmed PLL (M divider on register page 4), a fixed 407-pair
// configuration per chip input, the divider registers, soft reset and
// postamble. In mode 2 the input reaches the chip through the board's input
// pre-divider, which the calculator chooses and writes through the board
// connection its caller hands in.

#include "clock/BoardRegisterAccess.h"
#include "clock/SiliconLabsModes.h"
#include "clock/decimal.h"

#include <string>
#include <vector>

namespace QXDSO {

class SI5347Class {
public:
    // Board register of the input pre-divider (device 0).
    static constexpr unsigned short kPreDividerRegister = 0x100;

    SI5347Class();
    SI5347Class(const SI5347Class& other);  // the copy starts with empty lists
    SI5347Class& operator=(const SI5347Class& other) = delete;
    ~SI5347Class();

    // Builds the register list for f_in and f_out (MHz) in the given mode and
    // writes the chip-input and achieved output frequencies back. Mode 2 writes
    // the pre-divider through `board` (the caller's open connection). Returns
    // true when the list was built. A mode outside 0..2, a refused input, a
    // search without result, a missing connection or a failed pre-divider
    // write give false, an empty list and both frequencies unchanged.
    bool CalculateAndWriteOutput(double* fin, double* fout, Si5347Mode mode, BoardRegisterAccess* board = nullptr);
    bool CalculateOutput(Decimal* fin, Decimal* fout, Si5347Mode mode, BoardRegisterAccess* board = nullptr);

    // One chip register through the board's indirect access (device 0:
    // register 0x106 the address, then 0x107 the value); the result of the
    // second write.
    bool WriteSilabRegister(unsigned short address, unsigned short value, BoardRegisterAccess* board);

    // Divider search of the one PLL. Returns false when no candidate is
    // accepted or an input is refused; f_out is then unchanged.
    bool LoopAndGetDividers(Decimal* fin, Decimal* fout, unsigned long long* p, unsigned long long* rreg,
                            unsigned long long* mNum, unsigned long long* nNum, unsigned long long* mDen,
                            unsigned long* nDen, unsigned short* cfg);
    // Numerator of x as a decimal fraction over 10^n (12 significant digits).
    double dec2frac(Decimal x);

    void addRemainingRegisters(unsigned long long p, unsigned long long rreg, unsigned long long mNum,
                               unsigned long long nNum, unsigned long long mDen, unsigned long nDen,
                               unsigned short cfg, unsigned int mode);

    // Text and number helpers.
    int occurence(std::string pattern, std::string text);
    std::string recur(std::string text);
    void reduceNo(int k, double* first, double* second);

    std::vector<unsigned short> AddressList;
    std::vector<unsigned short> ValueList;
};

}  // namespace QXDSO
