// Fixed Si5346 configurations per mode, for the scope and the generator
// calculators alike. Every byte a mode writes is decided here, in one place:
// the values common to modes 0 to 9, the per-mode facts (chip inputs in use,
// the input each PLL locks to, the input-divider bytes and output enables)
// from which the mode-dependent registers follow, the bytes each mode fixes
// outright, the closing and board override blocks, the two-input block of board
// model 7305 (the generator's mode 11) and the single-PLL block of the
// generator's modes 9 and 12.

#include "clock/SI5346ModeBlocks.h"

#include "clock/RegisterList.h"

#include <map>
#include <utility>

namespace QXDSO {
namespace Si5346Blocks {
namespace {

using Range = std::pair<unsigned short, unsigned short>;

bool InRanges(unsigned short a, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (a >= r.first && a <= r.second) return true;
    return false;
}

// ---- values common to modes 0 to 9 (0x00 unless listed) ---------------------

const std::map<unsigned short, unsigned short>& CommonValues() {
    static const std::map<unsigned short, unsigned short> values = {
        {0x000B, 0x6C}, {0x0016, 0x03}, {0x0017, 0x1C}, {0x002B, 0x02}, {0x0045, 0x0C}, {0x0102, 0x01},
        {0x0113, 0x09}, {0x0114, 0x6B}, {0x0116, 0x01}, {0x0118, 0x09}, {0x0127, 0x09}, {0x0128, 0x6B},
        {0x012C, 0x09}, {0x0141, 0x40}, {0x0142, 0xFF}, {0x0231, 0x03}, {0x0232, 0x03}, {0x0233, 0x03},
        {0x0234, 0x03}, {0x0239, 0x8E}, {0x023E, 0x80}, {0x0402, 0x01}, {0x0408, 0x10}, {0x0409, 0x1F},
        {0x040A, 0x0C}, {0x040B, 0x0B}, {0x040C, 0x03}, {0x040D, 0x3F}, {0x040E, 0x10}, {0x040F, 0x21},
        {0x0410, 0x0C}, {0x0411, 0x0B}, {0x0412, 0x03}, {0x0413, 0x3F}, {0x0422, 0x01}, {0x042B, 0x01},
        {0x042C, 0x0F}, {0x042D, 0x03}, {0x042E, 0x19}, {0x042F, 0x19}, {0x0436, 0x0C}, {0x0502, 0x01},
        {0x0522, 0x01}, {0x052B, 0x01}, {0x052C, 0x0F}, {0x052D, 0x03}, {0x090E, 0x02}, {0x0943, 0x01},
    };
    return values;
}

unsigned short Common(unsigned short a) {
    auto it = CommonValues().find(a);
    return it == CommonValues().end() ? 0 : it->second;
}

// ---- per-mode facts ----------------------------------------------------------

// A register byte that comes from the divider variables or is not fixed.
constexpr int kVariable = -1;

struct ModeFacts {
    unsigned char inputs;  // 0x002C: bit k for each chip input k in use
    int pllAInput;         // chip input PLL A locks to
    int pllBInput;         // chip input PLL B locks to
    // Output enables 0x0112, 0x0117, 0x0126, 0x012B where fixed (kVariable: from
    // the divider variables or left out).
    int outputs[4];
    unsigned char out23Divider;  // N divider feeding OUT2 and OUT3 (0 = N0, 1 = N1)
    // Lowest bytes of the input-divider fields written in the skeleton part
    // (higher bytes 0x00): P0 numerator, P0 denominator, P1 numerator,
    // P1 denominator, P2 denominator, P3 denominator.
    unsigned char p0Num, p0Den, p1Num, p1Den, p2Den, p3Den;
};

const ModeFacts kModes[10] = {
    /* 0 */ {0x05, 0, 2, {kVariable, kVariable, kVariable, kVariable}, 1, 0, 0, 0, 0, 0x01, 0x00},
    /* 1 */ {0x05, 0, 2, {kVariable, kVariable, kVariable, kVariable}, 1, 0, 0x01, 0, 0, 0x01, 0x00},
    /* 2 */ {0x08, 3, 3, {0x02, 0x01, 0x02, 0x02}, 1, 100, 0x00, 0, 0x00, 0x00, 0x01},
    /* 3 */ {0x08, 3, 3, {0x02, 0x01, 0x02, 0x02}, 1, 100, 0x00, 0, 0x00, 0x00, 0x01},
    /* 4 */ {0x05, 0, 2, {kVariable, kVariable, kVariable, kVariable}, 1, 0, 0, 0, 0x01, 0x01, 0x00},
    /* 5 */ {0x05, 0, 2, {kVariable, kVariable, kVariable, kVariable}, 0, 0, 0, 0, 0, 0x01, 0x00},
    /* 6 */ {0x04, 2, 2, {kVariable, kVariable, kVariable, kVariable}, 1, 0, 0, 0, 0, 0x01, 0x00},
    /* 7 */ {0x01, 0, 0, {kVariable, kVariable, kVariable, kVariable}, 1, 0, 0x01, 0, 0, 0x01, 0x00},
    /* 8 */ {0x08, 3, 3, {0x02, 0x01, 0x01, 0x01}, 1, 0, 0, 0, 0x00, 0x00, 0x01},
    /* 9 */ {0x02, 1, 1, {0x02, 0x01, 0x02, 0x01}, 1, 0, 0x00, 100, 0x01, 0x00, 0x00},
};

// Registers whose byte each mode fixes outright: the frequency reference of
// the out-of-frequency monitors (0x0040), the input selection of PLL A and
// PLL B (0x042A, 0x052A), PLL B's first priority register (0x0538) and the
// fractional-clock disables of the input dividers and PLLs (0x0B44). Where a
// mode leaves the register out of the skeleton part, its closing block writes
// the same byte.
struct FixedByte {
    unsigned short address;
    unsigned char value[10];  // modes 0 to 9
};
const FixedByte kFixedPerMode[] = {
    //          0     1     2     3     4     5     6     7     8     9
    {0x0040, {0x04, 0x00, 0x03, 0x03, 0x02, 0x04, 0x02, 0x00, 0x03, 0x04}},
    {0x042A, {0x00, 0x00, 0x03, 0x03, 0x02, 0x00, 0x02, 0x00, 0x03, 0x03}},
    {0x052A, {0x05, 0x00, 0x07, 0x07, 0x02, 0x05, 0x05, 0x01, 0x01, 0x03}},
    {0x0538, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20}},
    {0x0B44, {0x3F, 0x1F, 0x1F, 0x1F, 0x1F, 0x3F, 0x1F, 0x2F, 0x2F, 0x0F}},
};

bool FixedPerMode(int mode, unsigned short a, unsigned short& v) {
    for (const FixedByte& f : kFixedPerMode)
        if (f.address == a) {
            v = f.value[mode];
            return true;
        }
    return false;
}

// Loop-bandwidth parameters of a PLL (also used for PLL B).
const unsigned char kBandwidth[12] = {0x10, 0x1F, 0x0C, 0x0B, 0x03, 0x3F, 0x10, 0x21, 0x0C, 0x0B, 0x03, 0x3F};

// Priority registers of a PLL's inputs: input k at priority k + 1, in the
// nibble of input k (0x..38: inputs 0 and 1, 0x..39: inputs 2 and 3).
unsigned short Priority(int input, bool secondRegister) {
    const bool high = input >= 2;
    if (high != secondRegister) return 0;
    const int shift = (input % 2) * 4;
    return static_cast<unsigned short>((input + 1) << shift);
}

// Register values that follow from the chip inputs in use and the inputs of
// the two PLLs (input monitors, interrupt masks, clock enables, PLL input
// selection). Returns false for a register these facts do not decide.
bool InputDependentValue(unsigned short a, unsigned char inputs, int pllAInput, int pllBInput,
                         unsigned short& v) {
    auto used = [inputs](int k) { return (inputs >> k) & 1; };
    v = 0;
    switch (a) {
        case 0x0018:  // loss-of-signal and out-of-frequency interrupt masks
            v = 0xFF;
            for (int k = 0; k < 4; ++k)
                if (used(k)) v &= static_cast<unsigned short>(~(0x11 << k));
            v &= 0xFF;
            return true;
        case 0x0019: v = 0xCC; return true;  // lock-loss and holdover masks of both PLLs
        case 0x001A: v = 0xDF; return true;
        case 0x002C: v = inputs; return true;  // loss-of-signal enables
        case 0x002D:  // loss-of-signal validation time
            for (int k = 0; k < 4; ++k)
                if (used(k)) v |= static_cast<unsigned short>(1 << (2 * k));
            return true;
        case 0x002E: case 0x0030: case 0x0032: case 0x0034:  // trigger thresholds
            v = used((a - 0x002E) / 2) ? 0x3B : 0x00;
            return true;
        case 0x0036: case 0x0038: case 0x003A: case 0x003C:  // clear thresholds
            v = used((a - 0x0036) / 2) ? 0x3B : 0x00;
            return true;
        case 0x003F:  // out-of-frequency monitor enables (fast and precise)
            for (int k = 0; k < 4; ++k)
                if (used(k)) v |= static_cast<unsigned short>(0x11 << k);
            return true;
        case 0x0041: case 0x0042: case 0x0043: case 0x0044:
            v = used(a - 0x0041) ? 0x0F : 0x00;
            return true;
        case 0x0046: case 0x0047: case 0x0048: case 0x0049:
            v = used(a - 0x0046) ? 0x32 : 0x00;
            return true;
        case 0x004A: case 0x004B: case 0x004C: case 0x004D:
            v = used(a - 0x004A) ? 0x32 : 0x00;
            return true;
        case 0x004E:
            v = static_cast<unsigned short>((used(0) ? 0x05 : 0) | (used(1) ? 0x50 : 0));
            return true;
        case 0x004F:
            v = static_cast<unsigned short>((used(2) ? 0x05 : 0) | (used(3) ? 0x50 : 0));
            return true;
        case 0x0051: case 0x0052: case 0x0053: case 0x0054:
            v = used(a - 0x0051) ? 0x03 : 0x00;
            return true;
        case 0x0055: case 0x0056: case 0x0057: case 0x0058:
            v = used(a - 0x0055) ? 0x03 : 0x00;
            return true;
        case 0x0059:
            for (int k = 0; k < 4; ++k)
                if (used(k)) v |= static_cast<unsigned short>(3 << (2 * k));
            return true;
        case 0x005D: v = used(0) ? 0x01 : 0x00; return true;  // frequency ratio references
        case 0x0060: v = used(1) ? 0x01 : 0x00; return true;
        case 0x0065: v = used(2) ? 0x01 : 0x00; return true;
        case 0x0069: v = used(3) ? 0x01 : 0x00; return true;
        case 0x009A: v = 0x03; return true;  // slow lock-loss detectors of both PLLs
        case 0x009B: v = 0x11; return true;
        case 0x009D: v = 0x00; return true;
        case 0x009E: v = 0x22; return true;
        case 0x00A2: v = 0x03; return true;  // lock-loss clear delay timers
        case 0x00A3: v = 0xFA; return true;
        case 0x00A4: v = 0xAC; return true;
        case 0x00A5: v = 0x08; return true;
        case 0x00A8: v = 0xFA; return true;
        case 0x00A9: v = 0xAC; return true;
        case 0x00AA: v = 0x08; return true;
        case 0x0421: v = 0x3B; return true;  // fractional feedback dividers
        case 0x0521: v = 0x3B; return true;
        case 0x0432: v = pllAInput == 0 ? 0x46 : 0x56; return true;
        case 0x0532: v = pllBInput == 0 ? 0x46 : 0x56; return true;
        case 0x0433: case 0x0533: v = 0x03; return true;
        case 0x0438: v = Priority(pllAInput, false); return true;
        case 0x0439: v = Priority(pllAInput, true); return true;
        case 0x0539: v = Priority(pllBInput, true); return true;
        case 0x052E: case 0x052F: v = 0x19; return true;
        case 0x0536: v = 0x0C; return true;
        case 0x0949: case 0x094A: v = inputs; return true;  // input enables
        case 0x0A03: v = 0x03; return true;  // N0 and N1 clocks to the outputs
        case 0x0A04: v = 0x00; return true;
        case 0x0A05: v = 0x03; return true;
        case 0x0B45: v = static_cast<unsigned short>(~inputs & 0x0F); return true;
        case 0x0B48: v = static_cast<unsigned short>(~inputs & 0x0F); return true;
        case 0x0B4A: v = 0x0C; return true;
        default:
            break;
    }
    if (a >= 0x0508 && a <= 0x0513) {
        v = kBandwidth[a - 0x0508];
        return true;
    }
    return false;
}

// Value of a skeleton register in mode 0 to 9.
unsigned short SkeletonValue(int mode, unsigned short a, const Si5346Dividers& d) {
    const ModeFacts& f = kModes[mode];
    unsigned short v = 0;
    switch (a) {
        case 0x0112:
            return f.outputs[0] != kVariable ? static_cast<unsigned short>(f.outputs[0]) : d.cfgA;
        case 0x0117:
            return f.outputs[1] != kVariable ? static_cast<unsigned short>(f.outputs[1]) : d.cfgA;
        case 0x0126:
            if (f.outputs[2] != kVariable) return static_cast<unsigned short>(f.outputs[2]);
            return mode == 5 ? d.cfgA : d.cfgB;
        case 0x012B:
            if (f.outputs[3] != kVariable) return static_cast<unsigned short>(f.outputs[3]);
            return mode == 5 ? d.cfgA : d.cfgB;
        case 0x0119:
        case 0x012D:
            return mode == 9 ? 0x3B : 0x6B;  // output amplitude
        case 0x011B:
        case 0x012A:
        case 0x012F:
            return 0x01;
        case 0x0129:
        case 0x012E:
            return f.out23Divider;
        case 0x0208: return f.p0Num;
        case 0x020E: return f.p0Den;
        case 0x0212: return f.p1Num;
        case 0x0218: return f.p1Den;
        case 0x0222: return f.p2Den;
        case 0x022C: return f.p3Den;
        default:
            break;
    }
    if (mode == 8 && a >= 0x0226 && a <= 0x022B)  // P3 numerator from PLL B's input divider
        return static_cast<unsigned short>((d.pB >> (8 * (a - 0x0226))) & 0xFF);
    if (InRanges(a, {{0x0208, 0x0218}, {0x021C, 0x0222}, {0x0226, 0x022C}})) return 0x00;
    if (FixedPerMode(mode, a, v)) return v;
    if (InputDependentValue(a, f.inputs, f.pllAInput, f.pllBInput, v)) return v;
    return Common(a);
}

// Skeleton registers a mode leaves out.
bool LeftOut(int mode, unsigned short a) {
    switch (mode) {
        case 0:
            return InRanges(a, {{0x0040, 0x0040}, {0x0117, 0x0117}, {0x0208, 0x0218}, {0x021C, 0x0221},
                                {0x052A, 0x052A}, {0x0538, 0x0538}});
        case 1:
        case 7:
            return InRanges(a, {{0x0040, 0x0040}, {0x0112, 0x0112}, {0x0117, 0x0117}, {0x0126, 0x0126},
                                {0x012B, 0x012B}, {0x0208, 0x020D}, {0x0212, 0x0218}, {0x021C, 0x0221},
                                {0x052A, 0x052A}, {0x0538, 0x0538}});
        case 2:
        case 3:
            return InRanges(a, {{0x0040, 0x0040}, {0x0226, 0x022B}, {0x052A, 0x052A}});
        case 4:
        case 8:
            return InRanges(a, {{0x0208, 0x0217}, {0x021C, 0x0221}});
        case 5:
            return InRanges(a, {{0x0040, 0x0040}, {0x0208, 0x0218}, {0x021C, 0x0221}, {0x052A, 0x052A},
                                {0x0538, 0x0538}});
        case 6:
            return InRanges(a, {{0x0208, 0x0218}, {0x021C, 0x0221}});
        case 9:
            return a == 0x0421;
        default:
            return false;
    }
}

void Append(std::vector<unsigned short>& addresses, std::vector<unsigned short>& values, unsigned short a,
            unsigned long long v) {
    AppendRegister(addresses, values, a, static_cast<unsigned short>(v & 0xFFFF));
}

// Closing block of a mode (forms 1, 2 and 3), with the variant flag.
void AppendClosing(int mode, bool flag, const Si5346Dividers& d, std::vector<unsigned short>& addresses,
                   std::vector<unsigned short>& values) {
    const unsigned long long r1 = flag ? 2 * d.rregA + 1 : d.rregA;
    auto r1Field = [&] { AppendRegisterField(addresses, values, 0x0253, r1, 3); };
    switch (mode) {
        case 0:
        case 1:
        case 5:
        case 7: {  // form 1
            const bool flagged = flag && mode != 5;
            unsigned short oofRef = 0, out1 = 0, in = 0;
            switch (mode) {
                case 0: oofRef = flag ? 0x00 : 0x04; out1 = flag ? d.cfgA : 0x01; in = flag ? 0x01 : 0x05; break;
                case 1: oofRef = 0x00; out1 = flag ? d.cfgA : 0x02; in = flag ? 0x01 : 0x00; break;
                case 5: oofRef = 0x04; out1 = d.cfgA; in = 0x05; break;
                default: oofRef = 0x00; out1 = flag ? d.cfgA : 0x01; in = 0x01; break;
            }
            Append(addresses, values, 0x0040, oofRef);
            Append(addresses, values, 0x0117, out1);
            AppendRegisterField(addresses, values, 0x0212, flagged ? d.pA : 0, 6);
            Append(addresses, values, 0x0218, flagged ? 0x01 : 0x00);
            AppendRegisterField(addresses, values, 0x0253, mode == 5 ? d.rregA : r1, 3);
            Append(addresses, values, 0x052A, in);
            Append(addresses, values, 0x0538, flagged ? 0x01 : 0x00);
            break;
        }
        case 6:  // form 2; the variant flag is not read
            Append(addresses, values, 0x0117, d.cfgA);
            AppendRegisterField(addresses, values, 0x020E, 0, 4);
            AppendRegisterField(addresses, values, 0x0212, 0, 6);
            Append(addresses, values, 0x0218, 0x00);
            AppendRegisterField(addresses, values, 0x0253, d.rregA, 3);
            Append(addresses, values, 0x052A, 0x05);
            Append(addresses, values, 0x0538, 0x00);
            break;
        case 2:
        case 3:  // form 3
            Append(addresses, values, 0x0040, flag ? 0x00 : 0x03);
            r1Field();
            Append(addresses, values, 0x052A, flag ? 0x01 : 0x07);
            AppendRegisterField(addresses, values, 0x0226, d.pB, 6);
            break;
        default:
            break;  // modes 4, 8 and 9 have no closing block
    }
}

void AppendOverride(int mode, int boardModel, std::vector<unsigned short>& addresses,
                    std::vector<unsigned short>& values) {
    const bool mode1Board = mode == 1 && (boardModel == 7301 || boardModel == 7319);
    const bool mode7Board = mode == 7 && (boardModel == 7301 || boardModel == 7323);
    if (!mode1Board && !mode7Board) return;
    static const unsigned short common[15][2] = {
        {0x009B, 0x44}, {0x00A8, 0xFA}, {0x00A9, 0x40}, {0x0508, 0x10}, {0x0509, 0x24},
        {0x050A, 0x07}, {0x050B, 0x06}, {0x050C, 0x3F}, {0x050D, 0x1F}, {0x050E, 0x10},
        {0x050F, 0x26}, {0x0510, 0x07}, {0x0511, 0x06}, {0x0512, 0x3F}, {0x0513, 0x1F},
    };
    for (auto& p : common) AppendRegister(addresses, values, p[0], p[1]);
    if (mode7Board) {
        static const unsigned short pllA[6][2] = {{0x0408, 0x10}, {0x0409, 0x24}, {0x040A, 0x07},
                                                  {0x040B, 0x06}, {0x040C, 0x3F}, {0x040D, 0x1F}};
        for (auto& p : pllA) AppendRegister(addresses, values, p[0], p[1]);
    }
}

// ---- mode 10 (board model 7305) ---------------------------------------------

const std::vector<unsigned short>& Mode10Addresses() {
    static const std::vector<unsigned short> list = ExpandAddressRanges({
        {0x000B, 0x000B}, {0x0016, 0x001A}, {0x0020, 0x0020}, {0x002B, 0x003D}, {0x003F, 0x0069},
        {0x0092, 0x0093}, {0x0095, 0x0096}, {0x0098, 0x0098}, {0x009A, 0x009B}, {0x009D, 0x009E},
        {0x00A0, 0x00A0}, {0x00A2, 0x00AC}, {0x0102, 0x0102}, {0x0112, 0x011B}, {0x0126, 0x012F},
        {0x013F, 0x0142}, {0x0202, 0x0206}, {0x0208, 0x022F}, {0x0231, 0x023E}, {0x0250, 0x0255},
        {0x025C, 0x0261}, {0x026B, 0x0272}, {0x0302, 0x032D}, {0x0338, 0x0338}, {0x033B, 0x0352},
        {0x0408, 0x0413}, {0x0415, 0x041F}, {0x0421, 0x042F}, {0x0431, 0x0439}, {0x0442, 0x0445},
        {0x0508, 0x0513}, {0x0515, 0x051F}, {0x0521, 0x052F}, {0x0531, 0x0539}, {0x0542, 0x0545},
        {0x0802, 0x0861}, {0x090E, 0x090E}, {0x0943, 0x0943}, {0x0949, 0x094A}, {0x0A03, 0x0A05},
        {0x0B44, 0x0B48}, {0x0B4A, 0x0B4A},
    });
    return list;
}

// Input 0 (through P0) feeds PLL A and input 1 (through the fractional P1)
// feeds PLL B; both reach the same phase-detector frequency.
constexpr unsigned char kMode10Inputs = 0x03;

unsigned long long Byte(unsigned long long value, int k) { return (value >> (8 * k)) & 0xFF; }

unsigned short Mode10Value(unsigned short a, const Si5346Mode10Plan& p) {
    const unsigned long long rregA = p.rA / 2 - 1, rregB = p.rB / 2 - 1;
    const unsigned long long p1Num = static_cast<unsigned long long>(p.p1Num);
    const unsigned long long p1Den = static_cast<unsigned long long>(p.p1Den);
    auto u = [](long long x) { return static_cast<unsigned long long>(x); };
    if (a >= 0x0208 && a <= 0x020D) return static_cast<unsigned short>(Byte(p.p0, a - 0x0208));
    if (a >= 0x020E && a <= 0x0211) return a == 0x020E ? 0x01 : 0x00;
    if (a >= 0x0212 && a <= 0x0217) return static_cast<unsigned short>(Byte(p1Num, a - 0x0212));
    if (a >= 0x0218 && a <= 0x021B) return static_cast<unsigned short>(Byte(p1Den, a - 0x0218));
    if (a >= 0x021C && a <= 0x022F) return 0x00;  // P2 and P3 unused
    if (a >= 0x0250 && a <= 0x0252) return static_cast<unsigned short>(Byte(rregA, a - 0x0250));
    if (a >= 0x0253 && a <= 0x0255) return static_cast<unsigned short>(Byte(rregA, a - 0x0253));
    if (a >= 0x025C && a <= 0x025E) return static_cast<unsigned short>(Byte(rregB, a - 0x025C));
    if (a >= 0x025F && a <= 0x0261) return 0x00;
    if (a >= 0x026B && a <= 0x0272) {
        static const unsigned char id[8] = {0x51, 0x58, 0x37, 0x33, 0x30, 0x35, 0x00, 0x00};  // "QX7305"
        return id[a - 0x026B];
    }
    if (a >= 0x0302 && a <= 0x0307) return static_cast<unsigned short>(Byte(u(p.nNumA), a - 0x0302));
    if (a >= 0x0308 && a <= 0x030B) return static_cast<unsigned short>(Byte(u(p.nDenA), a - 0x0308));
    if (a >= 0x030D && a <= 0x0312) return static_cast<unsigned short>(Byte(u(p.nNumB), a - 0x030D));
    if (a >= 0x0313 && a <= 0x0316) return static_cast<unsigned short>(Byte(u(p.nDenB), a - 0x0313));
    if (a >= 0x030C && a <= 0x032D) return 0x00;  // N update bits, N2 and N3 unused
    if (a >= 0x0415 && a <= 0x041B) return static_cast<unsigned short>(Byte(u(p.mNumA), a - 0x0415));
    if (a >= 0x041C && a <= 0x041F) return static_cast<unsigned short>(Byte(u(p.mDenA), a - 0x041C));
    if (a >= 0x0515 && a <= 0x051B) return static_cast<unsigned short>(Byte(u(p.mNumB), a - 0x0515));
    if (a >= 0x051C && a <= 0x051F) return static_cast<unsigned short>(Byte(u(p.mDenB), a - 0x051C));
    switch (a) {
        case 0x0112: return p.rA == 2 ? 0x06 : 0x02;
        case 0x0117:
        case 0x0126: return p.rB == 2 ? 0x06 : 0x02;
        case 0x012B: return 0x01;  // OUT3 off
        case 0x011A: case 0x0129: case 0x012E: return 0x01;  // OUT1 and OUT2 from N1
        case 0x0119: case 0x012D: return 0x6B;
        case 0x011B: case 0x012A: case 0x012F: return 0x01;
        case 0x0231: case 0x0233: case 0x0234: return 0x01;  // integer P0, P2, P3
        case 0x0232: return p1Den == 1 ? 0x01 : 0x11;
        case 0x0421: return p.mDenA == 1 ? 0x2B : 0x31;
        case 0x0521: return p.mDenB == 1 ? 0x2B : 0x31;
        case 0x0040: return 0x00;  // out-of-frequency reference: input 0
        case 0x042A: return 0x00;  // input selection of PLL A and PLL B
        case 0x052A: return 0x01;
        case 0x0538: return 0x21;  // PLL B: input 0 first, then input 1
        case 0x0B44: return 0xCC;  // fractional clocks of P0, P1 and both PLLs on
        case 0x0338: return 0x00;
        default:
            break;
    }
    unsigned short v = 0;
    if (InputDependentValue(a, kMode10Inputs, 0, 1, v)) return v;
    return Common(a);
}

// ---- single-PLL configuration (generator boards) -----------------------------

// The two-input configuration's registers less the N update register and
// PLL A's 0x0442-0x0445, which the single-PLL plan leaves alone.
const std::vector<unsigned short>& SinglePllAddresses() {
    static const std::vector<unsigned short> list = [] {
        std::vector<unsigned short> out;
        for (unsigned short a : Mode10Addresses())
            if (a != 0x0338 && !(a >= 0x0442 && a <= 0x0445)) out.push_back(a);
        return out;
    }();
    return list;
}

// Bytes in which the input-1 variant differs from the input-0 one.
struct VariantByte {
    unsigned short address;
    unsigned char in0, in1;
};
const VariantByte kSinglePllVariants[] = {
    {0x0018, 0xEE, 0xDD}, {0x002C, 0x01, 0x02}, {0x002D, 0x01, 0x04}, {0x0030, 0x00, 0x3A},
    {0x0038, 0x00, 0x3A}, {0x003F, 0x11, 0x22}, {0x0040, 0x00, 0x01}, {0x0041, 0x0E, 0x00},
    {0x0042, 0x00, 0x0E}, {0x0047, 0x00, 0x32}, {0x004B, 0x00, 0x32}, {0x004E, 0x05, 0x50},
    {0x0050, 0x0F, 0x02}, {0x0052, 0x00, 0x03}, {0x0056, 0x00, 0x03}, {0x0059, 0x03, 0x04},
    {0x0061, 0x00, 0x01}, {0x0231, 0x11, 0x0B}, {0x0232, 0x11, 0x0B}, {0x042A, 0x00, 0x01},
    {0x052A, 0x01, 0x03}, {0x0949, 0x01, 0x02}, {0x094A, 0x01, 0x02}, {0x0B45, 0x01, 0x00},
    {0x0B47, 0x0E, 0x00}, {0x0B48, 0x0E, 0x0D}, {0x0B4A, 0x01, 0x00},
};

unsigned short SinglePllValue(unsigned short a, bool secondInput, SinglePllOutputs outputs,
                              const Si5346OutputPlan& plan) {
    const unsigned long long rreg = plan.RegisterValue();
    const unsigned short cfg = plan.OutputConfiguration();
    const bool driven[4] = {true, outputs != SinglePllOutputs::Out0And3, outputs == SinglePllOutputs::All,
                            outputs != SinglePllOutputs::Out0And1};
    auto u = [](long long x) { return static_cast<unsigned long long>(x); };

    for (const VariantByte& b : kSinglePllVariants)
        if (b.address == a) return secondInput ? b.in1 : b.in0;

    // Outputs and their R dividers.
    const unsigned short outputRegister[4] = {0x0112, 0x0117, 0x0126, 0x012B};
    for (int k = 0; k < 4; ++k)
        if (a == outputRegister[k]) return driven[k] ? cfg : 0x01;
    const unsigned short rRegister[4] = {0x0250, 0x0253, 0x025C, 0x025F};  // R0 to R3, three bytes each
    for (int k = 0; k < 4; ++k)
        if (a >= rRegister[k] && a < rRegister[k] + 3)
            return driven[k] ? static_cast<unsigned short>(Byte(rreg, a - rRegister[k])) : 0x00;
    // Input dividers P0 and P1 both 105 / 1, so that either input reaches the
    // same phase-detector frequency; P2 and P3 unused.
    if (a == 0x0208 || a == 0x0212) return static_cast<unsigned short>(kSinglePllInputDivider);
    if (a == 0x020E || a == 0x0218) return 0x01;
    if (a >= 0x0208 && a <= 0x022F) return 0x00;
    // N0 and DSPLL A unused (zero over one); N1 and DSPLL B from the plan.
    if (a >= 0x0302 && a <= 0x030B) return a == 0x0308 ? 0x01 : 0x00;
    if (a >= 0x030D && a <= 0x0312) return static_cast<unsigned short>(Byte(u(plan.n.numerator), a - 0x030D));
    if (a >= 0x0313 && a <= 0x0316) return static_cast<unsigned short>(Byte(u(plan.n.denominator), a - 0x0313));
    if (a >= 0x0415 && a <= 0x041F) return a == 0x041C ? 0x01 : 0x00;
    if (a >= 0x0515 && a <= 0x051A) return static_cast<unsigned short>(Byte(u(plan.m.numerator), a - 0x0515));
    if (a == 0x051B) return 0x00;
    if (a >= 0x051C && a <= 0x051F) return static_cast<unsigned short>(Byte(u(plan.m.denominator), a - 0x051C));
    switch (a) {
        case 0x0421: return 0x2B;
        case 0x0521: return plan.m.denominator == 1 ? 0x2B : 0x31;
        case 0x0B44: return plan.m.denominator == 1 ? 0xFE : 0xDE;  // P0's and, when fractional, PLL B's clock on
        case 0x0115: case 0x011A: case 0x0129: case 0x012E: return 0x01;  // every output from N1
        case 0x0A03: case 0x0A05: return 0x02;  // N1 only
        case 0x002E: case 0x0036: return 0x3A;  // input 0 monitor thresholds
        case 0x0538: return 0x00;
        default:
            break;
    }
    if (a >= 0x026B && a <= 0x0272) {
        static const unsigned char id[8] = {0x51, 0x58, 0x42, 0x45, 0x52, 0x54, 0x00, 0x00};  // "QXBERT"
        return id[a - 0x026B];
    }
    // Everything else as in the two-input configuration (no register left here
    // depends on its plan).
    return Mode10Value(a, Si5346Mode10Plan());
}

}  // namespace

const std::vector<unsigned short>& SkeletonAddresses() {
    static const std::vector<unsigned short> list = ExpandAddressRanges({
        {0x000B, 0x000B}, {0x0016, 0x001A}, {0x002B, 0x003D}, {0x003F, 0x004F}, {0x0051, 0x0069},
        {0x0092, 0x0093}, {0x0095, 0x0096}, {0x0098, 0x0098}, {0x009A, 0x009B}, {0x009D, 0x009E},
        {0x00A0, 0x00A0}, {0x00A2, 0x00AC}, {0x0102, 0x0102}, {0x0112, 0x011B}, {0x0126, 0x012F},
        {0x013F, 0x0142}, {0x0202, 0x0206}, {0x0208, 0x022F}, {0x0231, 0x023E}, {0x0240, 0x0246},
        {0x026B, 0x0272}, {0x0318, 0x0321}, {0x0323, 0x032C}, {0x0339, 0x0339}, {0x033B, 0x0352},
        {0x0402, 0x0402}, {0x0408, 0x0413}, {0x0421, 0x042F}, {0x0431, 0x0434}, {0x0436, 0x0439},
        {0x0502, 0x0502}, {0x0508, 0x0513}, {0x0521, 0x052F}, {0x0531, 0x0534}, {0x0536, 0x0539},
        {0x090E, 0x090E}, {0x0943, 0x0943}, {0x0949, 0x094A}, {0x0A03, 0x0A05}, {0x0B44, 0x0B48},
        {0x0B4A, 0x0B4A},
    });
    return list;
}

void AppendModeBlock(int mode, bool variant, int boardModel, const Si5346Dividers& d,
                     std::vector<unsigned short>& addresses, std::vector<unsigned short>& values) {
    if (mode < 0 || mode > 9) return;
    for (unsigned short a : SkeletonAddresses()) {
        if (LeftOut(mode, a)) continue;
        AppendRegister(addresses, values, a, SkeletonValue(mode, a, d));
    }
    AppendClosing(mode, variant, d, addresses, values);
    AppendOverride(mode, boardModel, addresses, values);
}

void AppendMode10Block(const Si5346Mode10Plan& plan, std::vector<unsigned short>& addresses,
                       std::vector<unsigned short>& values) {
    AppendRegister(addresses, values, 0x0B4E, 0x1A);
    for (unsigned short a : Mode10Addresses()) AppendRegister(addresses, values, a, Mode10Value(a, plan));
    const unsigned short closing[5][2] = {{0x0414, 0x01}, {0x0514, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB},
                                          {0x0B25, 0x02}};
    for (auto& c : closing) AppendRegister(addresses, values, c[0], c[1]);
}

void AppendSinglePllBlock(bool secondInput, SinglePllOutputs outputs, const Si5346OutputPlan& plan,
                          std::vector<unsigned short>& addresses, std::vector<unsigned short>& values) {
    AppendRegister(addresses, values, 0x0B24, 0xD8);
    AppendRegister(addresses, values, 0x0B25, 0x00);
    AppendRegister(addresses, values, 0x0B4E, 0x1A);
    for (unsigned short a : SinglePllAddresses())
        AppendRegister(addresses, values, a, SinglePllValue(a, secondInput, outputs, plan));
    if (secondInput) {
        AppendRegister(addresses, values, 0x0B57, 0x03);
        AppendRegister(addresses, values, 0x0B58, 0x01);
    }
    const unsigned short closing[4][2] = {{0x0514, 0x01}, {0x001C, 0x01}, {0x0B24, 0xDB}, {0x0B25, 0x02}};
    for (auto& c : closing) AppendRegister(addresses, values, c[0], c[1]);
}

}  // namespace Si5346Blocks
}  // namespace QXDSO
