#pragma once
// The PAM4 patterns of the PRBS generator: for 127, 511 and 2047 symbols, the
// pattern made of 2N consecutive bits of PRBS7, PRBS9 or PRBS11 (symbol j =
// 2·b[2j] + b[2j+1] as a digit '0' … '3'). Any other length gives "".

#include <string>

std::string StoredPam4Pattern(int length);
