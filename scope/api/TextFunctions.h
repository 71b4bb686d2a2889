#pragma once
// Text and time-stamp functions of the scope API: number texts (to_string),
// integer texts in base 8, 10 or 16 (itoa) and the local time stamp that
// names and dates the statistics, data and S2P files (GetTimeAsString).

#include <string>

#include "signal/NumberText.h"

// value in base 8 ("%o"), 10 ("%d") or 16 ("%x", lower case, a negative value
// as its 32-bit two's complement) into buffer; returns the number of
// characters written. Any other base leaves the buffer as it is and returns 0
// for base 2 and 1 otherwise. Exported with C linkage.
extern "C" int itoa(int value, char (&buffer)[20], int base);

// Local time as "Date-YYYY-MM-DD-Time-HH-MM-SS-" followed by the milliseconds
// in decimal without leading zeros (0 to 999).
std::string GetTimeAsString();

// The same text for a given calendar second and its microseconds.
std::string TimeStampText(long long seconds, long microseconds);
