// Decimal128 numbers over the Intel decimal floating-point library (BID
// encoding; numbers passed by value, rounding mode and status flags passed on
// every call). The class body is compiled once for each of the two namespaces.

#define DECIMAL_CALL_BY_REFERENCE 0
#define DECIMAL_GLOBAL_ROUNDING 0
#define DECIMAL_GLOBAL_EXCEPTION_FLAGS 0
#include <bid_conf.h>
#include <bid_functions.h>

#include "clock/decimal.h"
#include "clock/SaturatingTruncation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

static_assert(sizeof(BID_UINT128) == 16 && alignof(BID_UINT128) == 16, "decimal128 layout");

// Scope side: the rounding mode is exported, the flag word stays in this file.
int roundingMode_ = 0;
namespace {
int dsoFlagBits_ = 0x0C;
}

// Generator side: both exported.
namespace QXBERT {
int roundingMode_ = 0;
int flagBits_ = 0x0C;
}  // namespace QXBERT

namespace {

// Parses a decimal number the way strtod does under the C locale ('.' as the
// point), whatever the process locale. An optional leading '+' is accepted.
// Returns 0 when the text holds no number.
double ParseDouble(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    if (first < last && *first == '+') ++first;
    double value = 0.0;
    auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc()) {
        if (result.ec == std::errc::result_out_of_range) {
            // As strtod: a magnitude too large gives +-HUGE_VAL, one too small 0.
            bool negative = *first == '-';
            const char* e = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
            bool tiny = (e != last && e + 1 < last && e[1] == '-') ||
                        (first + (negative ? 1 : 0) < last && first[negative ? 1 : 0] == '0') ||
                        (first + (negative ? 1 : 0) < last && first[negative ? 1 : 0] == '.');
            double magnitude = tiny ? 0.0 : HUGE_VAL;
            return negative ? -magnitude : magnitude;
        }
        return 0.0;
    }
    return value;
}

using U128 = unsigned __int128;

U128 PowerOfTen(int n) {
    U128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Removes a trailing run of two or more '0' characters behind the point.
void TrimZeros(std::string& text) {
    if (text.find('.') == std::string::npos) return;
    std::size_t n = text.size();
    std::size_t zeros = 0;
    while (zeros < n && text[n - 1 - zeros] == '0') ++zeros;
    if (zeros >= 2) text.erase(n - zeros);
}

}  // namespace

#define ORLISCA_DECIMAL_NS QXDSO
#define ORLISCA_DECIMAL_ROUNDING ::roundingMode_
#define ORLISCA_DECIMAL_FLAGS dsoFlagBits_
#include "clock/DecimalMembers.inc"
#undef ORLISCA_DECIMAL_NS
#undef ORLISCA_DECIMAL_ROUNDING
#undef ORLISCA_DECIMAL_FLAGS

#define ORLISCA_DECIMAL_NS QXBERT
#define ORLISCA_DECIMAL_ROUNDING QXBERT::roundingMode_
#define ORLISCA_DECIMAL_FLAGS QXBERT::flagBits_
#include "clock/DecimalMembers.inc"
#undef ORLISCA_DECIMAL_NS
#undef ORLISCA_DECIMAL_ROUNDING
#undef ORLISCA_DECIMAL_FLAGS

namespace QXDSO {
std::ostream& operator<<(std::ostream& os, Decimal& value) { return os << value.ToString(); }
std::ostream& operator<<(std::ostream& os, QXBERT::Decimal& value) { return os << value.ToString(); }
}  // namespace QXDSO
