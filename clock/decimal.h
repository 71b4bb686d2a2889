#pragma once
// Decimal128 numbers (34 significant digits, BID encoding) for the clock
// calculators, and the text and fraction routines built on them.
//
// The scope side uses QXDSO::Decimal, the generator side QXBERT::Decimal. Both
// are the same class, compiled once per namespace from DecimalClass.h, and each
// namespace has its own rounding-mode and status-flag globals:
//   ::roundingMode_        (scope side; its flag word is private to decimal.cpp)
//   QXBERT::roundingMode_, QXBERT::flagBits_   (generator side)
// The rounding mode is 0 (to nearest, ties to even) and nothing writes it; the
// flag words collect the library's status flags and nothing reads them.

#include <ostream>
#include <string>

extern int roundingMode_;

namespace QXBERT {
extern int roundingMode_;
extern int flagBits_;
}  // namespace QXBERT

#define ORLISCA_DECIMAL_NS QXDSO
#include "clock/DecimalClass.h"
#undef ORLISCA_DECIMAL_NS

#define ORLISCA_DECIMAL_NS QXBERT
#include "clock/DecimalClass.h"
#undef ORLISCA_DECIMAL_NS

namespace QXDSO {
// Writes ToString() of the value as one string insertion (width and fill apply).
std::ostream& operator<<(std::ostream& os, Decimal& value);
std::ostream& operator<<(std::ostream& os, QXBERT::Decimal& value);
}  // namespace QXDSO
