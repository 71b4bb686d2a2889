/*
 * Turns a reference frequency, a wanted output frequency and a loop-bandwidth choice into the
 * register image of an LMX2582 synthesizer, with frequencies in MHz. CalculateOutput drives a run:
 * it resets the fields, plans the reference, both outputs, the phase detector and the charge pump
 * in that order, then packs the registers. The register fields and the frequencies derived from
 * them are shared members, and a change is carried along the chain phase detector, N divider, VCO,
 * channel divider, outputs. Two side types supply the register word format and the rounding, and
 * the template is instantiated for both at the end.
 */
#include "clock/LMX2582.h"

#include "awg/NumberUtilities.h"

#include "clock/SaturatingTruncation.h"

#include "signal/MathFunctions.h"

#include <cmath>
#include <limits>

namespace QXDSO {

namespace {

// Limit of the 32-bit numerator and denominator fields (2^32 - 1).
constexpr double kFractionLimit = 4294967295.0;

// Truncation of a double to a field value that never leaves the int64 range.
std::int64_t TruncToField(double v) { return TruncToInt64(v); }

// A field's low `width` bits placed at bit `pos` of a register.
std::uint16_t Place(std::int64_t value, unsigned pos, unsigned width) {
    // Bits above the width are dropped, not saturated: Place(5, 7, 2) keeps only 1 and gives
    // 0x0080. Range limits therefore have to be applied to a field before it is packed.
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1u;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(value) & mask) << pos);
}

// 16-bit halves of a 32-bit field spread over two registers.
std::int64_t High16(std::int64_t value) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(value) >> 16) & 0xFFFFu);
}

// Prescaler of the N divider: 2 with PLL_N_PRE 0, 4 with PLL_N_PRE 1.
double Prescaler(std::int64_t pllNPre) { return 2.0 * static_cast<double>(pllNPre) + 2.0; }

// One core of the VCO: half-open band [lower, upper) and its gain at the edges.
struct VcoCore {
    // Band edges are in MHz. UpdateVCOGain interpolates linearly between the two gains.
    double lower;
    double upper;
    double gainLower;
    double gainUpper;
};

// Each upper edge equals the next lower edge, so the lookup has no gaps, though the gain jumps
// there: it nears 37.2 just below 4068 MHz and is 26.44 at 4068. UpdateVCOGain addresses entries 0
// and 6 directly, so the order and the length of the table matter.
constexpr VcoCore kVcoCores[] = {
    {3550.0, 4068.0, 24.25, 37.2},  {4068.0, 4530.0, 26.44, 38.9},  {4530.0, 5008.0, 28.27, 41.57},
    {5008.0, 5566.0, 32.29, 43.08}, {5566.0, 6062.0, 38.37, 48.1},  {6062.0, 6594.0, 44.03, 55.47},
    {6594.0, 7100.0, 46.84, 57.06},
};

// Channel-divider values in ascending order with their segment codes.
struct ChannelDivider {
    // value is the product of the segment factors that segSel brings into use: the first segment
    // for 1, the first two for 2, all three for 4. The codes are not factors themselves.
    std::int64_t value;
    std::int64_t seg1;
    std::int64_t seg2;
    std::int64_t seg3;
    std::int64_t segSel;
};

// CalculateChDiv derives the divider again from the codes, so every row must multiply out to its
// value. Row 36 does so as 3 * 6 * 2, from the codes 1, 4 and 1. UpdateChDiv relies on the
// ascending order to find the smallest match.
constexpr ChannelDivider kChannelDividers[] = {
    {2, 0, 1, 1, 1},   {3, 1, 1, 1, 1},   {4, 0, 1, 1, 2},   {6, 1, 1, 1, 2},
    {8, 0, 2, 1, 2},   {12, 0, 4, 1, 2},  {16, 0, 8, 1, 2},  {18, 1, 4, 1, 2},
    {24, 1, 8, 1, 2},  {32, 0, 8, 1, 4},  {36, 1, 4, 1, 4},  {48, 1, 8, 1, 4},
    {64, 0, 8, 2, 4},  {96, 0, 8, 4, 4},  {128, 0, 8, 8, 4}, {192, 1, 8, 8, 4},
};

// Loop-gain targets of the 20 bandwidth choices, in value order.
constexpr double kBandwidthTargets[20] = {
    0.172, 0.5624, 1.4774, 3.27, 4.149, 6.334, 8.54,  10.8, 13.0,   15.4,
    0.28,  0.45,   0.65,   0.328, 0.6145, 0.82, 1.048, 1.6,  0.6625, 1.2,
};

// Factor of the first channel-divider segment.
std::int64_t Segment1Factor(std::int64_t code) {
    if (code == 0) return 2;
    if (code == 1) return 3;
    return 1;
}

// Factor of the one-hot coded second and third segments.
std::int64_t SegmentFactor(std::int64_t code) {
    // The factor is twice the position of the set bit, counted from 1, so code 4 means 6. An
    // unlisted code counts as 1 and leaves the product unchanged.
    switch (code) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 6;
    case 8: return 8;
    default: return 1;
    }
}

// Reference factor (doubler or multiplier), divider R and pre-divider of the
// phase-detector frequency (factor * fosc / R) / pre-divider nearest to the
// target, R and the pre-divider each in 1..127; the first of equally near
// candidates wins. With no qualifying candidate (a target or reference that
// is not a number) the first candidate is chosen.
struct PhaseDetectorChoice {
    int factor;
    int divider;
    int preDivider;
};

template <std::size_t N>
PhaseDetectorChoice NearestPhaseDetector(const int (&factors)[N], double fosc, double target) {
    // A NaN distance compares false against this start value, which is how the first candidate
    // survives when nothing qualifies.
    double best = std::numeric_limits<double>::max();
    PhaseDetectorChoice choice{factors[0], 1, 1};
    // This tries 127 * 127 = 16129 pairs per factor. The strict comparison below favours the
    // earlier factor, then the smaller R: with fosc 100 and target 100 the choice is factor 1, R
    // 1, pre-divider 1, and the equally exact doubled reference divided by 2 does not replace it.
    for (int m : factors) {
        for (int r = 1; r <= 127; ++r) {
            for (int p = 1; p <= 127; ++p) {
                const double f = (m * fosc / r) / p;
                const double d = std::fabs(f - target);
                if (d < best) {
                    best = d;
                    choice = {m, r, p};
                }
            }
        }
    }
    return choice;
}

}  // namespace

// The address sits above the 16 content bits, so one word says both where and what to write:
// address 14 with content 0x018C becomes 0x000E018C.
LMX2582ScopeSide::RegisterWord LMX2582ScopeSide::KeepWord(std::uint16_t address, std::uint16_t content) {
    return (static_cast<RegisterWord>(address) << 16) | content;
}

double LMX2582ScopeSide::RoundWantedOutput(double mhz) { return MathFunctions::Round(mhz, 15); }

// The address is dropped here. It can still be found in AddressList at the same index as the word.
LMX2582GeneratorSide::RegisterWord LMX2582GeneratorSide::KeepWord(std::uint16_t, std::uint16_t content) {
    return content;
}

// Same digit count as the scope side but another rounding routine. PlanOutput uses the result to
// choose its range and, for high outputs, as the VCO frequency itself.
double LMX2582GeneratorSide::RoundWantedOutput(double mhz) { return Quorvex::NumberUtilities::Round(mhz, 15); }

template <class Side>
BasicLMX2582<Side>::BasicLMX2582() {
    // Target i belongs to the enumerator with value i, so reordering either the table or the
    // enumeration changes the loop gain that BW aims for.
    for (int i = 0; i < 20; ++i) BW_TARGETS.emplace(static_cast<Bandwith>(i), kBandwidthTargets[i]);
    CP_IUP = 3;
    AJUMP_SIZE = 3;
    FJUMP_SIZE = 7;
}

// Assigns the members directly without running any update, so nothing is recomputed here.
// CalculateOutput calls it first, which keeps the settings of one request from carrying over into
// the next.
template <class Side>
void BasicLMX2582<Side>::InitializeVariables() {
    LD_EN = 1;
    FCAL_HPFD_ADJ = 0;
    FCAL_LPFD_ADJ = 0;
    ACAL_EN = 1;
    FCAL_EN = 1;
    MUXOUT_SEL = 1;
    RESET = 0;
    POWERDOWN = 0;
    CAL_CLK_DIV = 0;
    ACAL_CMP_DLY = 25;
    VCO_IDAC_OVR = 0;
    VCO_CAPCTRL_OVR = 0;
    OSC_2X = 0;
    REF_EN = 1;
    MULT = 1;
    PLL_R = 1;
    PLL_R_PRE = 1;
    CP_EN = 1;
    PFD_CTL = 0;
    CP_IUP = 3;
    CP_ICOARSE = 0;
    VCO_IDAC = 300;
    ACAL_VCO_IDAC_STRT = 300;
    VCO_CAPCTRL = 0;
    FCAL_VCO_SEL_STRT = 0;
    VCO_SEL = 1;
    VCO_SEL_FORCE = 0;
    R30_BIT10 = 0;
    VCO_DISTB_PD = 1;
    VCO_DISTA_PD = 0;
    CHDIV_DIST_PD = 0;
    CHDIV_EN = 1;
    CHDIV_SEG2 = 1;
    CHDIV_SEG3_EN = 0;
    CHDIV_SEG2_EN = 0;
    CHDIV_SEG1 = 1;
    CHDIV_SEG1_EN = 1;
    CHDIV_DISTB_EN = 0;
    CHDIV_DISTA_EN = 1;
    CHDIV_SEG_SEL = 1;
    CHDIV_SEG3 = 1;
    PLL_N_PRE = 0;
    PLL_N = 27;
    PFD_DLY_SEL = 2;
    PLL_DEN = 1;
    MASH_SEED = 0;
    PLL_NUM = 0;
    OUTA_PWR = 15;
    OUTB_PD = 0;
    OUTA_PD = 0;
    MASH_ORDER = 3;
    OUTA_MUX = 0;
    OUTB_PWR = 15;
    OUTB_MUX = 0;
    R59_BIT5 = 0;
    LD_TYPE = 1;
    ACAL_FAST = 0;
    FCAL_FAST = 0;
    AJUMP_SIZE = 3;
    FJUMP_SIZE = 7;

    // CP_GAIN stays 0 during CalculateOutput until the search in BW first computes it.
    CP_GAIN = 0.0;
    Fosc_FREQ = 100.0;
    Fpd_FREQ = 100.0;
    // The start frequencies agree with the fields above: PLL_N 27 * prescaler 2 * 100 MHz = 5400
    // MHz, and the channel divider 3 turns that into 1800 MHz on output A.
    Fvco_FREQ = 5400.0;
    VCO_GAIN = 53.0;
    FoutA_FREQ = 1800.0;
    CHDIV = 3;
    // FoutB_FREQ keeps its value until the first UpdateOutMux.
}

// ---------------------------------------------------------------- derivations

template <class Side>
void BasicLMX2582<Side>::UpdateFpdFrequency() {
    // A divider product of zero or less is replaced by 1, so the division below cannot be by zero.
    // With a 100 MHz reference, doubler on and all other factors 1, the phase detector runs at 200
    // MHz.
    double d = static_cast<double>(PLL_R_PRE) * static_cast<double>(PLL_R);
    if (d <= 0.0) d = 1.0;
    Fpd_FREQ = (static_cast<double>(MULT) * Fosc_FREQ) / d * (static_cast<double>(OSC_2X) + 1.0);
}

template <class Side>
void BasicLMX2582<Side>::UpdateVCOFrequency() {
    // A numerator below 1 means no fraction, and a denominator below 1 counts as 1. With PLL_N 27,
    // fraction 1/4, prescaler 2 and a 100 MHz phase detector, the VCO is at 27.25 * 2 * 100 = 5450
    // MHz.
    const double n = PLL_NUM >= 1 ? static_cast<double>(PLL_NUM) : 0.0;
    const double d = PLL_DEN >= 1 ? static_cast<double>(PLL_DEN) : 1.0;
    Fvco_FREQ = (static_cast<double>(PLL_N) + n / d) * Prescaler(PLL_N_PRE) * Fpd_FREQ;
    UpdateVCOGain();
}

template <class Side>
void BasicLMX2582<Side>::UpdateVCOGain() {
    const double f = Fvco_FREQ;
    // Below the first band the gain is held at its lowest edge value instead of being
    // extrapolated.
    if (f < kVcoCores[0].lower) {
        VCO_GAIN = kVcoCores[0].gainLower;
        return;
    }
    for (const VcoCore& core : kVcoCores) {
        if (f >= core.lower && f < core.upper) {
            // Halfway through a band the result is the mean of its two edge gains: 5814 MHz in
            // 5566..6062 gives 43.235.
            VCO_GAIN = (f - core.lower) * (core.gainUpper - core.gainLower) / (core.upper - core.lower) +
                       core.gainLower;
            return;
        }
    }
    // 7100 MHz and above (a NaN frequency lands here as well).
    VCO_GAIN = kVcoCores[6].gainUpper;
}

// The reverse of UpdateVCOFrequency: it splits the ratio of VCO to prescaled phase detector into a
// whole part and a fraction. 5450 MHz at 100 MHz and prescaler 2 gives 27.25, hence PLL_N 27 and
// 1/4. PLL_N is not limited here; PLL_N_Update does that.
template <class Side>
void BasicLMX2582<Side>::UpdateNDivider() {
    // A phase detector frequency near zero or negative is overwritten with 1 MHz in the member
    // itself, so later steps see the replacement too.
    if (Fpd_FREQ < 1e-7) Fpd_FREQ = 1.0;
    const double r = Fvco_FREQ / Fpd_FREQ / Prescaler(PLL_N_PRE);
    PLL_N = TruncToField(std::floor(r));
    const std::pair<std::int64_t, std::int64_t> fraction = dec2rat(r - static_cast<double>(PLL_N));
    PLL_NUM = fraction.first;
    PLL_DEN = fraction.second;
}

template <class Side>
std::pair<std::int64_t, std::int64_t> BasicLMX2582<Side>::dec2rat(double x) {
    // Not a number, not positive, or too small for a 32-bit denominator:
    // programmed as no fraction at all.
    if (!(x > 0.0) || std::isinf(x) || x < 1.0 / kFractionLimit) return {0, 1};

    struct Entry {
        double remainder;
        double numerator;
        double denominator;
    };
    // Both numbers must lie strictly below the 32-bit limit. An infinite or NaN value fails the
    // comparison as well, which ends the loop.
    auto fits = [](const Entry& e) { return e.numerator < kFractionLimit && e.denominator < kFractionLimit; };

    // Continued-fraction expansion. `current` starts as the seed (entry 1,
    // never a result); `denominatorBefore` is the denominator of the entry
    // before `current` (d0 = 0 for the seed).
    Entry current{x, 0.0, 1.0};
    double denominatorBefore = 0.0;
    bool currentComputed = false;
    for (;;) {
        Entry next;
        next.remainder = 1.0 / (current.remainder - std::floor(current.remainder));
        // The usual recurrence: the new denominator is the whole part times the last denominator
        // plus the one before. For 0.4 the denominators are 2 and then 5. The numerators come from
        // rounding x * denominator, giving 1/2 and then 2/5, where the error is zero and the loop
        // stops.
        next.denominator = std::floor(next.remainder) * current.denominator + denominatorBefore;
        next.numerator = std::round(x * next.denominator);
        const double error = std::fabs(x - next.numerator / next.denominator);
        // For x near 0.1 and above, 1e-20 is far smaller than the spacing of doubles, so the
        // expansion goes on until the quotient reproduces x exactly or a term outgrows its field.
        if (!(fits(next) && error > 1e-20)) {
            // `next` is the last entry: taken when it fits, else the one
            // before it, but never the seed.
            const Entry& chosen = (fits(next) || !currentComputed) ? next : current;
            return {TruncToField(chosen.numerator), TruncToField(chosen.denominator)};
        }
        denominatorBefore = current.denominator;
        current = next;
        currentComputed = true;
    }
}

// The segment codes are the source of CHDIV: a value assigned to CHDIV elsewhere lasts only until
// this runs, unless the codes multiply out to it. A selection other than 2 or 4 uses the first
// segment alone.
template <class Side>
void BasicLMX2582<Side>::CalculateChDiv() {
    std::int64_t value = Segment1Factor(CHDIV_SEG1);
    if (CHDIV_SEG_SEL == 2) {
        value *= SegmentFactor(CHDIV_SEG2);
    } else if (CHDIV_SEG_SEL == 4) {
        value *= SegmentFactor(CHDIV_SEG2) * SegmentFactor(CHDIV_SEG3);
    }
    CHDIV = value;
}

template <class Side>
void BasicLMX2582<Side>::UpdateOutMux() {
    // Each segment factor is at least 1, so CHDIV is not zero once CalculateChDiv has run.
    const double chdiv = static_cast<double>(CHDIV);
    FoutA_FREQ = OUTA_MUX != 0 ? Fvco_FREQ : Fvco_FREQ / chdiv;
    FoutB_FREQ = OUTB_MUX != 0 ? Fvco_FREQ : Fvco_FREQ / chdiv;
}

template <class Side>
void BasicLMX2582<Side>::UpdateDistribution() {
    // The divider has to be current before the outputs are derived from it.
    CalculateChDiv();
    UpdateOutMux();
}

template <class Side>
void BasicLMX2582<Side>::UpdateCPGain() {
    // The coarse codes are not in order of size: 1 doubles, 2 multiplies by 1.5 and 3 by 2.5.
    double m = 1.0;
    if (CP_ICOARSE == 1) {
        m = 2.0;
    } else if (CP_ICOARSE == 2) {
        m = 1.5;
    } else if (CP_ICOARSE == 3) {
        m = 2.5;
    }
    const double i = static_cast<double>(CP_IUP);
    // The gain does not rise steadily with CP_IUP: at coarse factor 1, code 15 gives 15 * 0.156 +
    // 1.252 = 3.592 and code 16 only 16 * 0.156 - 1.246 = 1.25. BW therefore has to try the codes
    // one by one. In the first range the coarse factor scales the plain product, as there is no
    // offset.
    if (CP_IUP <= 7) {
        CP_GAIN = (i * m) * 0.156;
    } else if (CP_IUP <= 15) {
        CP_GAIN = (i * 0.156 + 1.252) * m;
    } else if (CP_IUP <= 23) {
        CP_GAIN = (i * 0.156 - 1.246) * m;
    } else {
        CP_GAIN = (i * 0.156 - 0.0084) * m;
    }
}

// Picks the first, and so smallest, divider in [min, max], both ends included, and loads its
// segment codes. For a 1000 MHz output the range is 3.55..7.1 and the choice is 4.
template <class Side>
void BasicLMX2582<Side>::UpdateChDiv(double min, double max) {
    for (const ChannelDivider& div : kChannelDividers) {
        const double d = static_cast<double>(div.value);
        if (min <= d && d <= max) {
            CHDIV = div.value;
            CHDIV_SEG1 = div.seg1;
            CHDIV_SEG2 = div.seg2;
            CHDIV_SEG3 = div.seg3;
            CHDIV_SEG_SEL = div.segSel;
            return;
        }
    }
    // NaN bounds match no row and end here. The 0 lasts until the next UpdateDistribution, which
    // derives CHDIV from the segment codes again.
    CHDIV = 0;
    CHDIV_SEG_SEL = 1;
}

// Moves only the pre-divider to bring the phase detector within about 0.25..200 MHz. An 800 MHz
// reference with the other factors at 1 walks from 1 to 4, where 800 / 4 = 200 passes the limit of
// 200.01.
template <class Side>
void BasicLMX2582<Side>::Adapt() {
    const double ref = (static_cast<double>(OSC_2X) + 1.0) * Fosc_FREQ;
    const double mult = static_cast<double>(MULT);
    const double pllR = static_cast<double>(PLL_R);
    auto f = [&](std::int64_t r) { return ref / static_cast<double>(r) * mult / pllR; };

    // The pre-divider ends in 1..128 (PLL_R_PRE_Update clamps it), so the walk
    // starts inside that range; this keeps it short whatever a caller assigned.
    std::int64_t r = PLL_R_PRE;
    if (r < 1) r = 1;
    if (r > 128) r = 128;
    if (f(r) < 0.25) {
        while (f(r) < 0.25 && r > 1) --r;
    } else if (f(r) > 200.01) {
        while (f(r) > 200.01 && r < 128) ++r;
    }
    PLL_R_PRE = r;
    PLL_R_PRE_Update();

    // Each larger pre-divider lowers the phase detector frequency, and PLL_R_PRE_Update refits
    // PLL_N to the same VCO frequency, so PLL_N grows. The loop ends when it exceeds 10 or the
    // pre-divider reaches 128.
    while (PLL_R_PRE <= 127 && PLL_N <= 10) {
        ++PLL_R_PRE;
        PLL_R_PRE_Update();
    }
}

// Brings the dependent settings into line with the present frequencies. The order counts:
// multiplier and pre-divider may still change Fpd_FREQ, the calibration adjustments are read from
// it, the prescaler and the limit on PLL_N follow, and the modulator order comes last because it
// depends on the final PLL_N.
template <class Side>
void BasicLMX2582<Side>::Validate() {
    if (Fosc_FREQ < 200.01) {
        CAL_CLK_DIV = 0;
    } else if (Fosc_FREQ < 400.01) {
        CAL_CLK_DIV = 1;
    } else if (Fosc_FREQ < 800.01) {
        CAL_CLK_DIV = 2;
    } else {
        CAL_CLK_DIV = 3;
    }

    // A multiplier of 2 is replaced by 1, and MULT_Update recomputes the phase detector and N
    // divider before the range tests below read them.
    if (MULT == 2) {
        MULT = 1;
        MULT_Update();
    } else if (MULT > 6) {
        MULT = 1;
    }

    if (Fpd_FREQ < 0.25 || Fpd_FREQ > 200.0) Adapt();

    // Slow phase detectors raise FCAL_LPFD_ADJ and fast ones FCAL_HPFD_ADJ, so at most one of them
    // is nonzero. 100 MHz falls in the middle range, where both are 0.
    if (Fpd_FREQ < 2.5) {
        FCAL_LPFD_ADJ = 3;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd_FREQ < 5.0) {
        FCAL_LPFD_ADJ = 2;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd_FREQ < 10.0) {
        FCAL_LPFD_ADJ = 1;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd_FREQ < 100.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd_FREQ < 150.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 1;
    } else if (Fpd_FREQ < 200.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 2;
    } else {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 3;
    }

    // Prescaler 4 instead of 2 halves the PLL_N needed at a slow phase detector: 5000 MHz at 2 MHz
    // takes 625 instead of 1250. Fpd_FREQ_Update switches back to 2 when more than 5 MHz is
    // wanted.
    if (PLL_N_PRE == 0 && Fpd_FREQ < 5.0001) {
        PLL_N_PRE = 1;
        PLL_N_PRE_Update();
    }

    if (PLL_N <= 8) Adapt();

    // Limits PLL_N to 9..4095. If the limit bites, the VCO and output frequencies move with it.
    PLL_N_Update();

    if (PLL_N <= 10) {
        MASH_ORDER = 0;
        PFD_DLY_SEL = 1;
    } else if (PLL_N <= 15) {
        MASH_ORDER = 1;
        PFD_DLY_SEL = 1;
    } else if (PLL_N <= 17) {
        MASH_ORDER = 2;
        PFD_DLY_SEL = 2;
    } else if (PLL_N <= 29) {
        MASH_ORDER = 3;
        PFD_DLY_SEL = 2;
    } else {
        MASH_ORDER = 4;
        PFD_DLY_SEL = 8;
    }
}

// Works forward from the fields to the frequencies, whereas ReferenceChain refits the N divider to
// hold the VCO frequency. Validate comes last because it judges the results.
template <class Side>
void BasicLMX2582<Side>::UpdateALL() {
    UpdateFpdFrequency();
    UpdateVCOFrequency();
    UpdateDistribution();
    UpdateCPGain();
    Validate();
}

// ------------------------------------------------------------ register image

template <class Side>
void BasicLMX2582<Side>::Update_Registers() {
    // Lists and word array are refilled from the start on every call, in ascending address order
    // and with equal indices. RegisterWords needs room for the 43 words put below.
    AddressList.clear();
    ValueList.clear();
    std::size_t index = 0;
    auto put = [&](std::uint16_t address, unsigned content) {
        const auto value = static_cast<std::uint16_t>(content);
        AddressList.push_back(address);
        ValueList.push_back(value);
        RegisterWords[index++] = Side::KeepWord(address, value);
    };

    // The hexadecimal constants are zero wherever a field is placed, here and in the registers
    // below, so OR is enough to combine them.
    put(0, 0x0200u | Place(LD_EN, 13, 1) | Place(FCAL_HPFD_ADJ, 7, 2) | Place(FCAL_LPFD_ADJ, 5, 2) |
               Place(ACAL_EN, 4, 1) | Place(FCAL_EN, 3, 1) | Place(MUXOUT_SEL, 2, 1) | Place(RESET, 1, 1) |
               Place(POWERDOWN, 0, 1));
    put(1, 0x0808u | Place(CAL_CLK_DIV, 0, 3));
    put(2, 0x0500u);
    put(4, 0x0043u | Place(ACAL_CMP_DLY, 8, 8));
    put(7, 0x28B2u);
    put(8, 0x1084u | Place(VCO_IDAC_OVR, 13, 1) | Place(VCO_CAPCTRL_OVR, 10, 1));
    put(9, 0x0102u | Place(OSC_2X, 11, 1) | Place(REF_EN, 9, 1));
    put(10, 0x1058u | Place(MULT, 7, 5));
    put(11, 0x0008u | Place(PLL_R, 4, 8));
    put(12, 0x7000u | Place(PLL_R_PRE, 0, 12));
    put(13, 0x0000u | Place(CP_EN, 14, 1) | Place(PFD_CTL, 8, 2));
    // The same current code goes into two 5-bit fields: CP_IUP 3 with coarse code 0 gives 0x0180 |
    // 0x000C = 0x018C.
    put(14, 0x0000u | Place(CP_IUP, 7, 5) | Place(CP_IUP, 2, 5) | Place(CP_ICOARSE, 0, 2));
    put(19, 0x0005u | Place(VCO_IDAC, 3, 9));
    put(20, 0x0000u | Place(ACAL_VCO_IDAC_STRT, 0, 9));
    put(22, 0x2300u | Place(VCO_CAPCTRL, 0, 8));
    put(23, 0x8042u | Place(FCAL_VCO_SEL_STRT, 14, 1) | Place(VCO_SEL, 11, 3) | Place(VCO_SEL_FORCE, 10, 1));
    put(24, 0x0509u);
    put(25, 0x0000u);
    put(28, 0x2924u);
    put(29, 0x0084u);
    put(30, 0x0034u | Place(R30_BIT10, 10, 1));
    put(31, 0x0001u | Place(VCO_DISTB_PD, 10, 1) | Place(VCO_DISTA_PD, 9, 1) | Place(CHDIV_DIST_PD, 7, 1));
    put(32, 0x210Au);
    put(33, 0x2A0Au);
    put(34, 0xC3CAu | Place(CHDIV_EN, 5, 1));
    put(35, 0x0019u | Place(CHDIV_SEG2, 9, 4) | Place(CHDIV_SEG3_EN, 8, 1) | Place(CHDIV_SEG2_EN, 7, 1) |
                Place(CHDIV_SEG1, 2, 1) | Place(CHDIV_SEG1_EN, 1, 1));
    put(36, 0x0000u | Place(CHDIV_DISTB_EN, 11, 1) | Place(CHDIV_DISTA_EN, 10, 1) | Place(CHDIV_SEG_SEL, 4, 3) |
                Place(CHDIV_SEG3, 0, 4));
    put(37, 0x4000u | Place(PLL_N_PRE, 12, 1));
    // The 12-bit width matches the upper limit of 4095 set by PLL_N_Update.
    put(38, 0x0000u | Place(PLL_N, 1, 12));
    put(39, 0x8004u | Place(PFD_DLY_SEL, 8, 5));
    // The 32-bit denominator, seed and numerator each take two registers, upper half at the lower
    // address.
    put(40, Place(High16(PLL_DEN), 0, 16));
    put(41, Place(PLL_DEN, 0, 16));
    put(42, Place(High16(MASH_SEED), 0, 16));
    put(43, Place(MASH_SEED, 0, 16));
    put(44, Place(High16(PLL_NUM), 0, 16));
    put(45, Place(PLL_NUM, 0, 16));
    put(46, 0x0020u | Place(OUTA_PWR, 8, 5) | Place(OUTB_PD, 7, 1) | Place(OUTA_PD, 6, 1) | Place(MASH_ORDER, 0, 3));
    put(47, 0x00C0u | Place(OUTA_MUX, 11, 2) | Place(OUTB_PWR, 0, 6));
    put(48, 0x03FCu | Place(OUTB_MUX, 0, 2));
    put(59, 0x0000u | Place(R59_BIT5, 5, 1));
    put(61, 0x0000u | Place(LD_TYPE, 0, 1));
    put(62, 0x0000u);
    put(64, 0x0010u | Place(ACAL_FAST, 9, 1) | Place(FCAL_FAST, 8, 1) | Place(AJUMP_SIZE, 5, 3) |
                Place(FJUMP_SIZE, 0, 4));
}

// ------------------------------------------------------- per-field updates

template <class Side>
void BasicLMX2582<Side>::ReferenceChain() {
    // The phase detector is recomputed first, and the N divider is then refitted to the VCO
    // frequency still held in Fvco_FREQ. Going from 100 to 50 MHz at 5400 MHz turns PLL_N from 27
    // into 54.
    UpdateFpdFrequency();
    NChain();
}

template <class Side>
void BasicLMX2582<Side>::NChain() {
    // Fvco_FREQ is the request going in and the result coming out: it sets the divider and is then
    // recomputed from it, so it ends as the frequency the whole part and fraction really give.
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::OSC_2X_Update() {
    if (OSC_2X > 1) OSC_2X = 1;
    if (OSC_2X < 0) OSC_2X = 0;
    ReferenceChain();
}

template <class Side>
void BasicLMX2582<Side>::MULT_Update() {
    if (MULT > 6) MULT = 6;
    if (MULT <= 0) MULT = 1;
    ReferenceChain();
}

template <class Side>
void BasicLMX2582<Side>::PLL_R_Update() {
    if (PLL_R > 128) PLL_R = 128;
    if (PLL_R <= 0) PLL_R = 1;
    ReferenceChain();
}

template <class Side>
void BasicLMX2582<Side>::PLL_R_PRE_Update() {
    if (PLL_R_PRE <= 0) PLL_R_PRE = 1;
    if (PLL_R_PRE > 128) PLL_R_PRE = 128;
    ReferenceChain();
}

template <class Side>
void BasicLMX2582<Side>::Fosc_FREQ_Update() {
    ReferenceChain();
}

template <class Side>
void BasicLMX2582<Side>::PLL_N_PRE_Update() {
    NChain();
}

template <class Side>
void BasicLMX2582<Side>::Fvco_FREQ_Update() {
    NChain();
}

template <class Side>
void BasicLMX2582<Side>::PLL_N_Update() {
    // The steps after the limits run forward only. NChain would derive PLL_N from the old VCO
    // frequency again and undo the limit.
    if (PLL_N < 9) PLL_N = 9;
    if (PLL_N > 4095) PLL_N = 4095;
    UpdateVCOFrequency();
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::PLL_NUM_Update() {
    UpdateVCOFrequency();
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::PLL_DEN_Update() {
    UpdateVCOFrequency();
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::CP_IUP_Update() {
    UpdateCPGain();
}

template <class Side>
void BasicLMX2582<Side>::CP_EN_Update() {
    UpdateCPGain();
}

template <class Side>
void BasicLMX2582<Side>::CP_ICOARSE_Update() {
    UpdateCPGain();
}

template <class Side>
void BasicLMX2582<Side>::OUTA_MUX_Update() {
    // Output A is fed either by the channel divider (mux 0) or straight by the VCO, and the path
    // not in use is switched off. CHDIV_DIST_PD is common to both outputs; the direct branch
    // leaves it alone, as output B may still run from the divider.
    if (OUTA_MUX == 0) {
        CHDIV_DIST_PD = 0;
        CHDIV_DISTA_EN = 1;
        VCO_DISTA_PD = 1;
    } else {
        CHDIV_DISTA_EN = 0;
        VCO_DISTA_PD = 0;
    }
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::OUTB_MUX_Update() {
    if (OUTB_MUX == 0) {
        CHDIV_DIST_PD = 0;
        CHDIV_DISTB_EN = 1;
        VCO_DISTB_PD = 1;
    } else {
        CHDIV_DISTB_EN = 0;
        VCO_DISTB_PD = 0;
    }
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::OUTA_PD_Update() {
    // Power-down cuts both feeds of the output. Any other value restores the one that OUTA_MUX
    // selects.
    if (OUTA_PD == 1) {
        VCO_DISTA_PD = 1;
        CHDIV_DISTA_EN = 0;
    } else if (OUTA_MUX == 0) {
        VCO_DISTA_PD = 1;
        CHDIV_DISTA_EN = 1;
    } else {
        VCO_DISTA_PD = 0;
        CHDIV_DISTA_EN = 0;
    }
    UpdateDistribution();
    Validate();
}

template <class Side>
void BasicLMX2582<Side>::OUTB_PD_Update() {
    if (OUTB_PD == 1) {
        VCO_DISTB_PD = 1;
        CHDIV_DISTB_EN = 0;
    } else if (OUTB_MUX == 0) {
        VCO_DISTB_PD = 1;
        CHDIV_DISTB_EN = 1;
    } else {
        VCO_DISTB_PD = 0;
        CHDIV_DISTB_EN = 0;
    }
    UpdateDistribution();
    Validate();
}

template <class Side>
void BasicLMX2582<Side>::CHDIV_SEG_SEL_Update() {
    // The enable bits follow the selection so that every segment counted by CalculateChDiv is
    // switched on. Other selections leave the enables as they were.
    if (CHDIV_SEG_SEL == 1) {
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 0;
        CHDIV_SEG3_EN = 0;
    } else if (CHDIV_SEG_SEL == 2) {
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 1;
        CHDIV_SEG3_EN = 0;
    } else if (CHDIV_SEG_SEL == 4) {
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 1;
        CHDIV_SEG3_EN = 1;
    }
    UpdateDistribution();
    Validate();
}

// These fields have no limits of their own, so their updates share one body: derive the divider
// and outputs again, then validate.
#define ORLISCA_LMX2582_DISTRIBUTION_UPDATE(name) \
    template <class Side>                         \
    void BasicLMX2582<Side>::name() {             \
        UpdateDistribution();                     \
        Validate();                               \
    }

ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_DIST_PD_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_DISTA_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_DISTB_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG1_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG1_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG2_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG2_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG3_EN_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(CHDIV_SEG3_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(VCO_DISTA_PD_Update)
ORLISCA_LMX2582_DISTRIBUTION_UPDATE(VCO_DISTB_PD_Update)

#undef ORLISCA_LMX2582_DISTRIBUTION_UPDATE

template <class Side>
void BasicLMX2582<Side>::OUTA_PWR_Update() {
    Validate();
}

template <class Side>
void BasicLMX2582<Side>::OUTB_PWR_Update() {
    Validate();
}

template <class Side>
void BasicLMX2582<Side>::Fpd_FREQ_Update() {
    // Fpd_FREQ is the request here and is overwritten with the achieved value below, so it is
    // saved first.
    const double wanted = Fpd_FREQ;
    if (wanted > 5.0) PLL_N_PRE = 0;
    const double ref = ((static_cast<double>(OSC_2X) + 1.0) * static_cast<double>(MULT)) * Fosc_FREQ /
                       static_cast<double>(PLL_R_PRE);
    // A request near zero or negative falls back to the frequency that the present PLL_R gives.
    const double target = wanted < 0.0001 ? ref / static_cast<double>(PLL_R) : wanted;
    // Rounds to the nearest whole divider: 100 MHz with 30 MHz wanted gives 3.33, so PLL_R becomes
    // 3 and the phase detector runs at 33.3 MHz. Only PLL_R moves; the pre-divider, doubler and
    // multiplier stay.
    std::int64_t r = TruncToField(std::floor(ref / target + 0.5));
    if (r <= 0) r = 1;
    if (r > 128) r = 128;
    PLL_R = r;
    Fpd_FREQ = ref / static_cast<double>(r);
    NChain();
}

// --------------------------------------------------------- output planning

template <class Side>
void BasicLMX2582<Side>::PlanOutput(double& fout, std::int64_t& outMux, std::int64_t& distEn,
                                    std::int64_t& vcoDistPd) {
    // fout refers to the output member that UpdateDistribution rewrites, so it holds the request
    // at the start and the achieved frequency at the end. Both outputs share the VCO and the
    // channel divider, so planning one also moves the other if it follows them.
    const double f = Side::RoundWantedOutput(fout);
    if (f > 3549.9) {
        // The VCO goes straight to the output, capped at 5500 MHz.
        Fvco_FREQ = f > 5500.0 ? 5500.0 : f;
        UpdateNDivider();
        UpdateVCOFrequency();
        // The mux has to be set before UpdateDistribution, which then reports the VCO frequency
        // itself as the output.
        outMux = 1;
        distEn = 0;
        vcoDistPd = 0;
        UpdateDistribution();
    } else if (f < 18.5) {
        // Lowest output: VCO at 3550 MHz through divider 192.
        Fvco_FREQ = 3550.0;
        UpdateNDivider();
        UpdateVCOFrequency();
        outMux = 0;
        distEn = 1;
        vcoDistPd = 1;
        // The codes stand for 3 * 8 * 8 = 192, so every request in this range ends near 3550 / 192
        // = 18.49 MHz.
        CHDIV_SEG1 = 1;
        CHDIV_SEG2 = 8;
        CHDIV_SEG3 = 8;
        CHDIV_SEG_SEL = 4;
        CHDIV_SEG_SEL_Update();
        UpdateDistribution();
    } else {
        // The smallest divider that puts the VCO into 3550..7100 MHz.
        outMux = 0;
        distEn = 1;
        vcoDistPd = 1;
        // The request is read here and in the next statement, before the updates below overwrite
        // it. 1000 MHz gives divider 4 and a VCO at 4000 MHz.
        UpdateChDiv(3550.0 / fout, 7100.0 / fout);
        Fvco_FREQ = static_cast<double>(CHDIV) * fout;
        UpdateNDivider();
        UpdateVCOFrequency();
        // Sets the segment enables for the chosen row, then derives CHDIV and both outputs again.
        CHDIV_SEG_SEL_Update();
    }
}

template <class Side>
void BasicLMX2582<Side>::FoutA_FREQ_Update() {
    PlanOutput(FoutA_FREQ, OUTA_MUX, CHDIV_DISTA_EN, VCO_DISTA_PD);
}

template <class Side>
void BasicLMX2582<Side>::FoutB_FREQ_Update() {
    PlanOutput(FoutB_FREQ, OUTB_MUX, CHDIV_DISTB_EN, VCO_DISTB_PD);
}

// ------------------------------------------------------------------ planning

template <class Side>
void BasicLMX2582<Side>::ApplyPhaseDetector(std::int64_t osc2x, std::int64_t mult, std::int64_t rPre,
                                            std::int64_t r) {
    // Every update refits the N divider around the present VCO frequency, so the phase detector
    // changes in four steps while the VCO is held. The candidates lie in 1..127, inside the limits
    // of the updates.
    OSC_2X = osc2x;
    OSC_2X_Update();
    MULT = mult;
    MULT_Update();
    PLL_R_PRE = rPre;
    PLL_R_PRE_Update();
    PLL_R = r;
    PLL_R_Update();
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

template <class Side>
void BasicLMX2582<Side>::Fpd_Near2(double target) {
    // Doubler off or on (factor 1 or 2).
    static constexpr int kDoublerFactors[] = {1, 2};
    const PhaseDetectorChoice c = NearestPhaseDetector(kDoublerFactors, Fosc_FREQ, target);
    // Factor 1 or 2 becomes doubler bit 0 or 1, and the multiplier is put back to 1.
    ApplyPhaseDetector(c.factor - 1, 1, c.preDivider, c.divider);
}

template <class Side>
void BasicLMX2582<Side>::Fpd_Near(double target) {
    // 2 is left out because Validate would turn it into 1.
    static constexpr int kMultipliers[] = {1, 3, 4, 5};
    const PhaseDetectorChoice c = NearestPhaseDetector(kMultipliers, Fosc_FREQ, target);
    ApplyPhaseDetector(0, c.factor, c.preDivider, c.divider);
}

template <class Side>
void BasicLMX2582<Side>::BW(Bandwith bw) {
    Fpd_Near2(100.0);
    Fpd_FREQ_Update();
    Validate();

    // The charge-pump trials below change only CP_IUP, CP_ICOARSE and CP_GAIN, so these values
    // hold for the whole search.
    const double fvco = Fvco_FREQ;
    const double fpd = Fpd_FREQ;
    const double vcoGain = VCO_GAIN;
    const double target = BW_TARGETS[bw];

    // Coarse multipliers x1, x1.5, x2, x2.5 in this order.
    static constexpr std::int64_t kCoarse[] = {0, 2, 1, 3};
    double best = std::numeric_limits<double>::max();
    std::int64_t bestIup = 1, bestCoarse = 0;
    // Tries 31 * 4 = 124 settings, starting at 1 because code 0 gives no current. Equal distances
    // keep the earlier setting, which is the one with the smaller CP_IUP.
    for (std::int64_t iup = 1; iup <= 31; ++iup) {
        for (std::int64_t coarse : kCoarse) {
            CP_IUP = iup;
            CP_ICOARSE = coarse;
            CP_IUP_Update();
            // Loop gain as compared with the table: at 5400 MHz, with VCO gain 39.87, CP_GAIN
            // 0.468 and a 100 MHz phase detector, it is 2 * 39.87 * 0.468 * 100 / 5400 = 0.691.
            const double g = ((2.0 * vcoGain) * CP_GAIN * fpd) / fvco;
            const double d = std::fabs(g - target);
            if (d < best) {
                best = d;
                bestIup = iup;
                bestCoarse = coarse;
            }
        }
    }
    // The search leaves its last trial in the members, so the best pair is written back and its
    // gain computed.
    CP_IUP = bestIup;
    CP_ICOARSE = bestCoarse;
    CP_IUP_Update();
}

template <class Side>
int BasicLMX2582<Side>::CalculateOutput(double* fosc, double* fout, Bandwith bw) {
    // Returns 0 with both lists emptied, so a register list from an earlier call cannot be taken
    // for the result.
    if (fosc == nullptr || fout == nullptr) {
        AddressList.clear();
        ValueList.clear();
        return 0;
    }
    const double wanted = *fout;

    InitializeVariables();

    // The reference comes first because every later divider is derived from it. With *fosc 100 and
    // *fout 1000 the run ends at divider 4, VCO 4000 MHz, PLL_N 20 and no fraction.
    Fosc_FREQ = *fosc;
    Fosc_FREQ_Update();
    Validate();

    FoutA_FREQ = wanted;
    FoutA_FREQ_Update();
    Validate();

    // Output B repeats the plan of output A with the same request, so the shared VCO and divider
    // land on the same values.
    FoutB_FREQ = wanted;
    FoutB_FREQ_Update();
    Validate();

    Fpd_FREQ = 100.0;
    Fpd_Near2(100.0);
    Fpd_FREQ_Update();
    Validate();

    // The charge pump is chosen after the VCO and phase detector have settled, since its loop gain
    // depends on both.
    BW(bw);
    Validate();

    // Packs the fields as they stand, so it has to follow the last Validate.
    Update_Registers();

    // The two outputs follow one request, so they differ only when the plan is
    // not a number. A wanted output that is not a number is handed back as it
    // came: no frequency was asked for, so none is reported as achieved.
    if (!std::isnan(wanted) && FoutA_FREQ == FoutB_FREQ) *fout = FoutA_FREQ;
    return 1;
}

// The member bodies are visible only in this source file, so a further side type needs its own
// instantiation here.
template class BasicLMX2582<LMX2582ScopeSide>;
template class BasicLMX2582<LMX2582GeneratorSide>;

}  // namespace QXDSO
