#pragma once
// Enumerations of the scope API that the board manager also takes. Each is
// stored and passed as a 32-bit int.

#include <cstdint>

// Clock source and synthesiser mode of a configuration (0 to 5). The values
// are numbers the clock planning branches on; they carry no names.
enum E_CLOCK_MODE : int32_t {};

// TIA gain of the optical front end.
enum E_TIA_GAIN_MODE : int32_t {
    TIA_GAIN_HIGH = 0,   // high gain
    TIA_GAIN_LOW = 1,    // low gain: power above threshold 1
    TIA_GAIN_THIRD = 2,  // third level: power below threshold 2 (three-level scheme only)
};

// How many TIA gain levels are switched: 1 is three levels with two power
// thresholds, any other value two levels with one threshold.
enum E_TIA_GAIN_CAL_MODE : int32_t {
    TIA_GAIN_CAL_TWO_LEVELS = 0,
    TIA_GAIN_CAL_THREE_LEVELS = 1,
};

// How a capture of several records is averaged: AVERAGING_SOFTWARE with a
// count above 1 captures the records in one acquisition and averages them in
// the scope API; any other value hands the count to the board manager.
enum AveragingType : int32_t {
    AVERAGING_BOARD = 0,
    AVERAGING_SOFTWARE = 1,
};
