/*
 * Searches the divider values for one input and output frequency and turns them into chip register
 * writes, kept in two vectors where entries with the same index form one address and value pair.
 * CalculateAndWriteOutput wraps CalculateOutput for doubles; the latter checks its inputs, sets
 * the board pre-divider in mode 2, runs the divider search, then appends the fixed block and after
 * it the divider registers. Both entry points clear the lists first, so a failed call leaves no
 * earlier plan behind. The caller's frequencies change only on success.
 */
#include "clock/SI5347Class.h"

#include "clock/RegisterList.h"
#include "clock/Si534xSearch.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace QXDSO {
namespace {

// Addresses of the fixed block, in write order (407 registers).
const std::vector<unsigned short>& FixedBlockAddresses() {
    // Built once, on the first call. The order is not ascending: 0x0B24 and 0x0B25 open the list
    // and 0x0414 closes it, so it must not be sorted. A single register is given as a range with
    // equal ends.
    static const std::vector<unsigned short> list = ExpandAddressRanges({
        {0x0B24, 0x0B25}, {0x000B, 0x000B}, {0x0016, 0x001A}, {0x002B, 0x003D}, {0x003F, 0x004F},
        {0x0051, 0x0069}, {0x0092, 0x00B6}, {0x0102, 0x0102}, {0x013F, 0x0142}, {0x0202, 0x0206},
        {0x020E, 0x0211}, {0x0218, 0x021B}, {0x0222, 0x0225}, {0x022C, 0x022F}, {0x0231, 0x023E},
        {0x0240, 0x0246}, {0x026B, 0x0272}, {0x030D, 0x0316}, {0x0318, 0x0321}, {0x0323, 0x032C},
        {0x0339, 0x0339}, {0x033B, 0x0352}, {0x0402, 0x0402}, {0x0408, 0x0413}, {0x0421, 0x042F},
        {0x0431, 0x0434}, {0x0436, 0x0439}, {0x0502, 0x0502}, {0x0508, 0x0513}, {0x0515, 0x051F},
        {0x0521, 0x052F}, {0x0531, 0x0534}, {0x0536, 0x0539}, {0x0602, 0x0602}, {0x0608, 0x0613},
        {0x0615, 0x061F}, {0x0621, 0x062F}, {0x0631, 0x0634}, {0x0636, 0x0639}, {0x0702, 0x0702},
        {0x0709, 0x0714}, {0x0716, 0x0720}, {0x0722, 0x0730}, {0x0732, 0x0735}, {0x0737, 0x073A},
        {0x090E, 0x090E}, {0x0943, 0x0943}, {0x0949, 0x094A}, {0x0A03, 0x0A05}, {0x0B44, 0x0B48},
        {0x0B4A, 0x0B4A}, {0x0414, 0x0414},
    });
    return list;
}

struct Fixed {
    unsigned short address, value;
};

// Values of the fixed block that are the same for every chip input.
const Fixed kFixedValues[] = {
    {0x0B24, 0xD8}, {0x000B, 0x6C}, {0x0016, 0x0F}, {0x0017, 0x1C}, {0x0019, 0xEE}, {0x001A, 0xEF},
    {0x002B, 0x0A}, {0x0045, 0x0C}, {0x009A, 0x01}, {0x009B, 0x01}, {0x009E, 0x02}, {0x00A2, 0x01},
    {0x00A5, 0x08}, {0x0102, 0x01}, {0x0141, 0x40}, {0x0142, 0xFF}, {0x0231, 0x03}, {0x0232, 0x03},
    {0x0233, 0x03}, {0x0234, 0x03}, {0x0239, 0x8E}, {0x023E, 0x80}, {0x0310, 0x80}, {0x0316, 0x80},
    {0x031B, 0x80}, {0x0321, 0x80}, {0x0326, 0x80}, {0x032C, 0x80}, {0x0402, 0x01}, {0x0408, 0x10},
    {0x0409, 0x1F}, {0x040A, 0x0C}, {0x040B, 0x0B}, {0x040C, 0x03}, {0x040D, 0x3F}, {0x040E, 0x10},
    {0x040F, 0x21}, {0x0410, 0x0C}, {0x0411, 0x0B}, {0x0412, 0x03}, {0x0413, 0x3F}, {0x0421, 0x33},
    {0x0422, 0x01}, {0x042B, 0x01}, {0x042C, 0x0F}, {0x042D, 0x03}, {0x042E, 0x19}, {0x042F, 0x19},
    {0x0433, 0x03}, {0x0436, 0x0C}, {0x0502, 0x01}, {0x0518, 0x80}, {0x051F, 0x80}, {0x0521, 0x23},
    {0x0522, 0x01}, {0x052A, 0x01}, {0x052B, 0x01}, {0x052C, 0x0F}, {0x052D, 0x03}, {0x0533, 0x04},
    {0x0536, 0x0E}, {0x0602, 0x01}, {0x0618, 0x80}, {0x061F, 0x80}, {0x0621, 0x23}, {0x0622, 0x01},
    {0x062B, 0x01}, {0x062C, 0x0F}, {0x062D, 0x03}, {0x0633, 0x04}, {0x0636, 0x0E}, {0x0702, 0x01},
    {0x0719, 0x80}, {0x0720, 0x80}, {0x0722, 0x23}, {0x0723, 0x01}, {0x072C, 0x01}, {0x072D, 0x0F},
    {0x072E, 0x03}, {0x0734, 0x04}, {0x0737, 0x0E}, {0x090E, 0x02}, {0x0A03, 0x01}, {0x0A04, 0x0E},
    {0x0A05, 0x01}, {0x0B44, 0xEF}, {0x0B45, 0x0E}, {0x0B4A, 0x0E}, {0x0414, 0x01},
};

// Values per chip input (modes 0, 1, 2).
struct PerMode {
    // One register whose value depends on the mode; the mode is used directly as the index into
    // value.
    unsigned short address;
    unsigned char value[3];
};

// Many rows have one nonzero column because each chip input has its own register for the same
// setting. Register 0x002C, for example, gets 0x01, 0x02 or 0x04 for modes 0, 1 and 2.
const PerMode kModeValues[] = {
    {0x0018, {0xBB, 0xDD, 0xBB}}, {0x002C, {0x01, 0x02, 0x04}}, {0x002D, {0x01, 0x04, 0x10}},
    {0x002E, {0x3A, 0x00, 0x00}}, {0x0030, {0x00, 0x3B, 0x00}}, {0x0032, {0x00, 0x00, 0x3B}},
    {0x0036, {0x3A, 0x00, 0x00}}, {0x0038, {0x00, 0x3B, 0x00}}, {0x003A, {0x00, 0x00, 0x3B}},
    {0x003F, {0x11, 0x22, 0x44}}, {0x0040, {0x00, 0x01, 0x02}}, {0x0041, {0x0F, 0x00, 0x00}},
    {0x0042, {0x00, 0x0F, 0x00}}, {0x0043, {0x00, 0x00, 0x0F}}, {0x0046, {0x32, 0x00, 0x00}},
    {0x0047, {0x00, 0x32, 0x00}}, {0x0048, {0x00, 0x00, 0x32}}, {0x004A, {0x32, 0x00, 0x00}},
    {0x004B, {0x00, 0x32, 0x00}}, {0x004C, {0x00, 0x00, 0x32}}, {0x004E, {0x05, 0x50, 0x00}},
    {0x004F, {0x00, 0x00, 0x05}}, {0x0051, {0x03, 0x00, 0x00}}, {0x0052, {0x00, 0x03, 0x00}},
    {0x0053, {0x00, 0x00, 0x03}}, {0x0055, {0x03, 0x00, 0x00}}, {0x0056, {0x00, 0x03, 0x00}},
    {0x0057, {0x00, 0x00, 0x03}}, {0x0059, {0x03, 0x0C, 0x30}}, {0x005D, {0x01, 0x00, 0x00}},
    {0x0061, {0x00, 0x01, 0x00}}, {0x0065, {0x00, 0x00, 0x01}}, {0x00A3, {0x35, 0xFA, 0xFA}},
    {0x00A4, {0x19, 0xAC, 0xAC}}, {0x020E, {0x01, 0x00, 0x00}}, {0x0218, {0x00, 0x01, 0x00}},
    {0x0222, {0x00, 0x00, 0x01}}, {0x042A, {0x00, 0x01, 0x02}}, {0x0432, {0x46, 0x56, 0x56}},
    {0x0438, {0x01, 0x20, 0x00}}, {0x0439, {0x00, 0x00, 0x03}}, {0x0949, {0x01, 0x02, 0x04}},
    {0x094A, {0x01, 0x02, 0x04}}, {0x0B48, {0x0E, 0x0D, 0x0B}},
};

// Looks in the mode table first, then in the common one, and gives 0 for an address found in
// neither. So 0x0B24 yields 0xD8 while 0x0B25, listed in neither table, yields 0x00. The mode must
// already be known to be 0, 1 or 2, since it indexes a three-element array.
unsigned short FixedBlockValue(unsigned short a, int mode) {
    for (const PerMode& m : kModeValues)
        if (m.address == a) return m.value[mode];
    for (const Fixed& f : kFixedValues)
        if (f.address == a) return f.value;
    return 0x00;
}

}  // namespace

SI5347Class::SI5347Class() = default;
SI5347Class::SI5347Class(const SI5347Class&) {}
SI5347Class::~SI5347Class() = default;

bool SI5347Class::CalculateAndWriteOutput(double* fin, double* fout, Si5347Mode mode, BoardRegisterAccess* board) {
    AddressList.clear();
    ValueList.clear();
    if (fin == nullptr || fout == nullptr) return false;
    // The work is done on Decimal copies, so the caller's doubles stay as they were on each
    // failing path.
    Decimal in(*fin), out(*fout);
    if (!CalculateOutput(&in, &out, mode, board)) return false;
    *fin = in.ToDouble();
    *fout = out.ToDouble();
    return true;
}

bool SI5347Class::CalculateOutput(Decimal* fin, Decimal* fout, Si5347Mode mode, BoardRegisterAccess* board) {
    AddressList.clear();
    ValueList.clear();
    if (fin == nullptr || fout == nullptr) return false;
    unsigned long long p = 0, rreg = 0, mNum = 0, nNum = 0, mDen = 0;
    unsigned long nDen = 0;
    unsigned short cfg = 0;
    // This check has to come before FixedBlockValue is used, because the mode indexes its table
    // rows.
    if (mode != 0 && mode != 1 && mode != 2) return false;

    Decimal in(*fin), out(*fout);
    if (!Si534x::SearchableInputs(in, out)) return false;  // refused before the board is touched
    if (mode == 2) {
        // First of 2, 4, 8, 16 that brings the input to 500 MHz or less, else 1.
        int divider = 1;
        // An input of 1500 gives 750 for 2 and 375 for 4, so 4 is taken. An input of 400 still
        // gets 2, as the list starts there; above 8000 no entry fits and the divider stays 1.
        for (int k : {2, 4, 8, 16})
            if (in / Decimal(k) <= Decimal(500)) {
                divider = k;
                break;
            }
        // The divided input is what the search gets: one it refuses leaves the
        // board untouched as well.
        const Decimal divided = in / Decimal(divider);
        if (!Si534x::SearchableInputs(divided, out)) return false;
        unsigned short value = static_cast<unsigned short>(divider);
        // The short-circuit keeps a null connection from being used. The chip-input frequency is
        // replaced only once the register write has succeeded, so the search below works with what
        // really reaches the chip.
        if (!board || !board->AccessBoardRegister(1, 0, kPreDividerRegister, &value)) return false;
        in = divided;
    }

    if (!LoopAndGetDividers(&in, &out, &p, &rreg, &mNum, &nNum, &mDen, &nDen, &cfg)) return false;

    const auto& addresses = FixedBlockAddresses();
    // The fixed block must go first: it opens with 0x0B24 and 0x0B25, and addRemainingRegisters
    // ends with the same two addresses, so the pair brackets the whole configuration.
    for (unsigned short a : addresses) AppendRegister(AddressList, ValueList, a, FixedBlockValue(a, mode));
    addRemainingRegisters(p, rreg, mNum, nNum, mDen, nDen, cfg, static_cast<unsigned int>(mode));
    *fin = in;
    *fout = out;
    return true;
}

bool SI5347Class::WriteSilabRegister(unsigned short address, unsigned short value, BoardRegisterAccess* board) {
    if (!board) return false;
    // The access call takes a pointer, so it is given local copies. The address has to be written
    // before the value, which goes to the chip register selected by it.
    unsigned short a = address, v = value;
    board->AccessBoardRegister(1, 0, 0x106, &a);
    return board->AccessBoardRegister(1, 0, 0x107, &v);
}

// Refused inputs leave every result untouched. After that check the dividers get default values,
// so a search that finds nothing may still have changed them, while the output frequency is
// written as the last step.
bool SI5347Class::LoopAndGetDividers(Decimal* fin, Decimal* fout, unsigned long long* p, unsigned long long* rreg,
                                     unsigned long long* mNum, unsigned long long* nNum, unsigned long long* mDen,
                                     unsigned long* nDen, unsigned short* cfg) {
    const Decimal in(*fin), want(*fout);
    if (!Si534x::SearchableInputs(in, want)) return false;
    *p = 1;
    *rreg = 0;
    *mNum = 0;
    *nNum = 0;
    *mDen = Si534x::kWholeMDenominator;
    *nDen = static_cast<unsigned long>(Si534x::kNDenominator);

    // Turns the M divider into a whole numerator and denominator. dec2frac gives only the
    // numerator, so the denominator is recovered by dividing by m and rounding away the
    // floating-point error: 12.5 gives 125, and 125 / 12.5 gives 10.
    auto fraction = [this](const Decimal& mCut9, unsigned long long* a, unsigned long long* d) {
        const double m = mCut9.ToDouble();
        *a = Si534x::WholePart(dec2frac(Decimal(m)));
        *d = Si534x::WholePart(std::round(static_cast<double>(*a) / m));
    };
    Si534x::Accepted<Decimal> accepted;
    // The search fills P, R and the M fraction through the pointers. The N numerator, the output
    // configuration and the achieved frequency are derived from the accepted candidate and so are
    // valid only after success; the N denominator keeps its constant.
    if (!Si534x::SearchPll(in, want, p, rreg, nullptr, mNum, mDen, fraction, accepted)) return false;
    *nNum = Si534x::NNumerator(accepted);
    *cfg = Si534x::OutputConfiguration(accepted, want);
    *fout = Si534x::AchievedOutput(accepted, *mNum, *mDen);
    return true;
}

// Prints x, cuts off the whole part and the point, and reads the remaining digits as an integer.
// With n such digits the result is whole * 10^n + digits: 12.5 leaves "5" and gives 10 * 12 + 5 =
// 125.
double SI5347Class::dec2frac(Decimal x) {
    const double value = x.ToDouble();
    if (!std::isfinite(value)) return value;
    const double truncated = std::trunc(value);
    // Values outside the int range take 0 here, because converting them would be undefined.
    const int whole = (truncated >= 2147483647.0 || truncated <= -2147483648.0) ? 0 : static_cast<int>(truncated);
    std::ostringstream os;
    // The classic locale guarantees a decimal point and no digit grouping, whatever global locale
    // the program has set; the search for the whole part and the point relies on that.
    os.imbue(std::locale::classic());
    os << std::setprecision(12) << value;
    std::string s = os.str();
    const std::string head = std::to_string(whole) + ".";
    const std::size_t at = s.find(head);
    // Text in exponent form, such as 1e-05 for 0.00001, cannot be split at the point and takes the
    // fallback too.
    if (at == std::string::npos || s.find_first_of("eE") != std::string::npos) {
        // The 12-digit text shows no fraction behind the whole part (a value of
        // 1000 or more within 5e-9 of a whole number): fall back to the
        // 9-decimal fraction, whose quotient by x is a power of ten as well.
        double den = 0;
        return DecimalFraction(value, &den);
    }
    s.erase(at, head.size());
    double scale = 1.0;
    // One factor of ten per remaining digit, so leading zeros count: 0.05 leaves "05", giving a
    // scale of 100 and a numerator of 5.
    for (std::size_t k = 0; k < s.size(); ++k) scale *= 10.0;
    double rest = 0;
    if (!s.empty()) {
        std::istringstream is(s);
        is.imbue(std::locale::classic());
        is >> rest;
    }
    return scale * whole + rest;
}

void SI5347Class::addRemainingRegisters(unsigned long long p, unsigned long long rreg, unsigned long long mNum,
                                        unsigned long long nNum, unsigned long long mDen, unsigned long nDen,
                                        unsigned short cfg, unsigned int mode) {
    auto& A = AddressList;
    auto& V = ValueList;
    const unsigned short outputBlocks[8] = {0x0108, 0x0112, 0x0117, 0x011C, 0x0126, 0x012B, 0x0130, 0x013A};
    // All eight outputs get the same settings; only the first of the five registers in a block
    // depends on the plan.
    for (unsigned short first : outputBlocks) {
        AppendRegister(A, V, first, cfg);  // the whole 16-bit value
        AppendRegister(A, V, static_cast<unsigned short>(first + 1), 0x09);
        AppendRegister(A, V, static_cast<unsigned short>(first + 2), 0x6B);
        AppendRegister(A, V, static_cast<unsigned short>(first + 3), 0x00);
        AppendRegister(A, V, static_cast<unsigned short>(first + 4), 0x01);
    }
    if (mode <= 2) {
        const unsigned short fields[4] = {0x0208, 0x0212, 0x021C, 0x0226};
        // Only the P field of the selected input gets p; the others are set to 0. The fourth field
        // is 0 in all three modes.
        for (unsigned i = 0; i < 4; ++i) AppendRegisterField(A, V, fields[i], i == mode ? p : 0, 6);
    }
    const unsigned short rDividers[8] = {0x024A, 0x0250, 0x0253, 0x0256, 0x025C, 0x025F, 0x0262, 0x0268};
    // Writes the R divider low byte first, one byte position for all eight outputs before the
    // next. For 0x012345 the addresses 0x024A, 0x024B and 0x024C receive 0x45, 0x23 and 0x01.
    for (int byte = 0; byte < 3; ++byte)
        for (unsigned short first : rDividers)
            AppendRegister(A, V, static_cast<unsigned short>(first + byte),
                           static_cast<unsigned short>((rreg >> (8 * byte)) & 0xFF));
    AppendRegisterField(A, V, 0x0302, nNum, 5);
    // The N numerator has 44 bits: the five registers before this one hold bits 0 to 39, this one
    // holds bits 40 to 43, and higher bits are dropped.
    AppendRegister(A, V, 0x0307, static_cast<unsigned short>((nNum >> 40) & 0x0F));
    AppendRegisterField(A, V, 0x0308, nDen, 4);
    AppendRegisterField(A, V, 0x0415, mNum, 7);
    AppendRegisterField(A, V, 0x041C, mDen, 4);
    // The soft reset comes after all divider registers so that the chip restarts with the new
    // values, and the closing pair must stay last.
    AppendRegister(A, V, 0x001C, 0x01);
    AppendRegister(A, V, 0x0B24, 0xDB);
    AppendRegister(A, V, 0x0B25, 0x02);
}

// Counts matches by erasing each one and searching again from the start, on its own copy of the
// text. Erasing can join the two sides into a new match: "ab" is counted twice in "aabb".
int SI5347Class::occurence(std::string pattern, std::string text) {
    if (pattern.empty()) return 0;  // nothing to count
    const std::size_t passes = text.size() / pattern.size();
    int count = 0;
    for (std::size_t i = 0; i < passes; ++i) {
        const std::size_t at = text.find(pattern);
        if (at == std::string::npos) continue;
        text.erase(at, pattern.size());
        ++count;
    }
    return count;
}

// Finds the shortest prefix of 1 to 7 characters that occurs as often as its length fits into the
// text, ignoring a remainder. For "12121212" the prefix "1" is found 4 times instead of 8, but
// "12" is found 4 times out of 4 and is returned. The result "0" is ambiguous: it means no
// repetition or a text of at most 7 characters, but a row of eight zeros returns it too.
std::string SI5347Class::recur(std::string text) {
    if (text.size() <= 7) return "0";
    for (std::size_t length = 1; length <= 7; ++length) {
        const std::string prefix = text.substr(0, length);
        const int q = static_cast<int>(text.size() / length);
        if (occurence(prefix, text) == q) return prefix;
    }
    return "0";
}

void SI5347Class::reduceNo(int k, double* first, double* second) {
    if (first == nullptr || second == nullptr) return;
    // Dividing by 1 or -1, or two zeros, would never end: nothing to reduce.
    if (k == 1 || k == -1) return;
    if (*first == 0 && *second == 0) return;
    // Divides both numbers while both are multiples of k: 12 and 8 with k = 2 become 6 and 4, then
    // 3 and 2, and stop. For k = 0 the remainder is NaN, so the loop does not start.
    while (std::fmod(*first, k) == 0 && std::fmod(*second, k) == 0) {
        *second /= k;
        *first /= k;
    }
}

}  // namespace QXDSO
