#pragma once
// Mode enumerations of the Silicon Labs clock-chip calculators.

// Clock plan of the Si5346 calculators. The scope's connection layer passes 0,
// 1 or 2 and the generator's C interface 0; the board tables of the calculators
// produce the others. Any int value may be handed in: the scope calculator acts
// on 0..10, the generator calculator on 0..9, 11 and 12 (its mode 11 is the
// scope's mode 10); other values give no mode block.
enum Si5436Mode : int {
    SI5436_MODE_0 = 0,
    SI5436_MODE_1 = 1,
    SI5436_MODE_2 = 2,
    SI5436_MODE_3 = 3,
    SI5436_MODE_4 = 4,
    SI5436_MODE_5 = 5,
    SI5436_MODE_6 = 6,
    SI5436_MODE_7 = 7,
    SI5436_MODE_8 = 8,
    SI5436_MODE_9 = 9,
    SI5436_MODE_10 = 10,
    SI5436_MODE_11 = 11,
    SI5436_MODE_12 = 12,
};

// PLLs to reset after programming; handed through unchanged (the soft reset
// always resets the whole chip). The connection layer passes 2.
enum SiPLLsToReset : int {
    SI_RESET_PLL_A = 0,
    SI_RESET_PLL_B = 1,
    SI_RESET_BOTH_PLLS = 2,
};

namespace QXDSO {

// Chip input of the Si5347 calculator.
enum Si5347Mode : int {
    SI5347_INPUT_0 = 0,
    SI5347_INPUT_1 = 1,
    SI5347_INPUT_2_PREDIVIDED = 2,  // fed through the board's input pre-divider
};

}  // namespace QXDSO
