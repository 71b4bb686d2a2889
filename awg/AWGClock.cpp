// Line rate and transceiver, clock source and clock-out mode, and the
// programming of the clock synthesisers (Si5346 through qxpll_*, LMX2582 on
// the QX6350 models).

#include "awg/AWGHardware_API.h"
#include "awg/AWGModels.h"
#include "awg/AWGRegisterMap.h"
#include "clock/LMX2582.h"
#include "clock/qxpllapi.h"

#include <cmath>
#include <limits>
#include <new>

using namespace AWGRegisters;

namespace {

// Works out the clocking for a line rate and stages the register lists that produce it.
// SetTransceiver picks a multiplier and configuration, has SetSilabClock retune the reference when
// autoClock is set, then stages the rate. Source and mode setters choose what feeds the board and
// what leaves it, and UpdateDeviceClockOut recomputes the output frequency after such changes. The
// methods share pendingConfig and read each other's entries, so the source belongs before the mode
// and the rate. Inner calls pass apply as false so that the outermost call sends everything
// together.
constexpr double kInternalInputMHz = 156.25;
constexpr double kReferenceHz = 156.25e6;
constexpr double kLowestInputMHz = 5;
constexpr double kHighestInputMHz = 1400;
constexpr double kLowestPllOutMHz = 20;
constexpr double kHighestPllOutMHz = 5500;
// Room the library gives the Si5346 calculator for one list, and the board
// and type it asks for (the mode-9 list of a generator board).
constexpr int kSi5346Room = 504;
constexpr int kSi5346BoardId = 7317;
constexpr int kSi5346BoardType = -1;

// The defaults mean that nothing was chosen; callers must test config before dividing by
// multiplier or factor.
struct TransceiverChoice {
    int config = -1;
    int multiplier = 0;
    double factor = 0;
};

// The configuration and multiplier whose rate (multiplier x t(n) x R) is
// nearest the request; ties keep the earlier candidate (24 before 48, lower
// n first). config stays -1 only when no distance is a number.
TransceiverChoice NearestTransceiver(double rate, double reference) {
    TransceiverChoice best;
    // A NaN distance does not compare as smaller, so a NaN reference leaves the default choice in
    // place.
    double bestDistance = std::numeric_limits<double>::max();
    for (int n = kFirstTransceiverConfig; n <= kLastTransceiverConfig; ++n) {
        const double t = kTransceiverFactors[n];
        // A zero factor marks an entry that cannot be used; it would also end up as a divisor in
        // SetTransceiver.
        if (t == 0) continue;
        for (int m : {kRateMultiplierLow, kRateMultiplierHigh}) {
            // For example 24 x 4 x 156.25e6 gives 15e9, and 48 with a factor of 2 gives the same
            // rate.
            const double distance = std::fabs(m * t * reference - rate);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = TransceiverChoice{n, m, t};
            }
        }
    }
    return best;
}

// The range test comes before the shift, so a negative or too large enum value counts as
// unsupported. With caps 5, bits 0 and 2 are supported.
bool SupportedBit(uint16_t caps, int bit) { return bit >= 0 && bit < 16 && ((caps >> bit) & 1u) != 0; }

std::string OnlyMessage(const std::vector<const char*>& entries) {
    std::string text = " Only ";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += ", ";
        text += entries[i];
    }
    // The text starts with a space, so it can follow another sentence directly.
    return text + " options are supported";
}

// One LMX2582 plan (loop bandwidth choice 0) as a staging payload: the n
// addresses, then the n values, each a 16-bit big-endian word. n is 0 when
// the calculator gives no list.
int Lmx2582Payload(double inputMHz, double outputMHz, std::vector<uint8_t>& payload) {
    payload.clear();
    if (!std::isfinite(inputMHz) || !std::isfinite(outputMHz)) return 0;
    try {
        Quorvex::LMX2582 lmx;
        // The calculator takes pointers, so it works on copies of the arguments.
        double in = inputMHz, out = outputMHz;
        if (lmx.CalculateOutput(&in, &out, BW_0) == 0) return 0;
        const size_t n = lmx.AddressList.size();
        // Addresses and values are paired by position, so lists of unequal length are treated as
        // no plan.
        if (n == 0 || n != lmx.ValueList.size()) return 0;
        // Three pairs give 12 bytes: six of addresses, then six of values. Callers describe this
        // with two blocks of 2 * n bytes each.
        for (uint16_t a : lmx.AddressList) Put16(payload, a);
        for (uint16_t v : lmx.ValueList) Put16(payload, v);
        return static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        // Drops a half-built payload so that a count of 0 comes with no data.
        payload.clear();
        return 0;
    }
}

}  // namespace

// ---- Line rate and transceiver ---------------------------------------------------

int AWGHardware_API::SetTransceiver(double* lineRate, AWGHARDWARE_OSR osr, double inputMHz, bool force,
                                    bool autoClock, bool apply, bool reapply) {
    if (lineRate == nullptr) return 4;
    double rate = *lineRate;
    // The negated form refuses NaN too.
    if (!(rate >= kLowestLineRate && rate <= kHighestLineRate)) return 4;
    // The input frequency matters only for a source other than the internal one, which runs at a
    // fixed 156.25 MHz.
    if (pendingConfig.clockSource != AWGHARDWARE_CLOCKSOURCE_INTERNAL &&
        !(inputMHz >= kLowestInputMHz && inputMHz <= kHighestInputMHz))
        return 4;

    // With autoClock the choice is made against the nominal reference, which is then tuned to hit
    // the rate exactly. Without it the pending reference stays and the rate moves to the nearest
    // one it can produce.
    double reference = autoClock ? kReferenceHz : pendingConfig.referenceClock;
    const TransceiverChoice choice = NearestTransceiver(rate, reference);
    if (choice.config < 0) return 1;  // a reference clock that is not a number
    // The caller gets the real rate back: with a 156.25 MHz reference, multiplier 24 and factor 4,
    // a request for 15.1e9 becomes 15e9.
    if (!autoClock) {
        rate = reference * choice.factor * choice.multiplier;
        *lineRate = rate;
    }
    // Repeated requests are dropped on exact equality. LoadFW clears rateSet unless a rate is
    // still staged, which makes the same request go through again.
    if (!force && pendingConfig.rateSet && rate == pendingConfig.lineRate && osr == pendingConfig.osr &&
        inputMHz * 1e6 == pendingConfig.clockSourceFrequency)
        return 0;
    if (autoClock) {
        // The inverse of multiplier x factor x reference: 15.36e9 with multiplier 24 and factor 4
        // needs 160 MHz.
        reference = rate / choice.multiplier / choice.factor;
        SetSilabClock(reference, inputMHz, true, false);
    }

    // The four values must be appended in the order and sizes of the block list below: 2, 2, 4 and
    // 8 bytes, 16 in all.
    std::vector<uint8_t> data;
    PutFlag(data, choice.multiplier == kRateMultiplierHigh);
    Put16(data, static_cast<uint32_t>(osr) & 0xFFFF);
    Put32(data, static_cast<uint32_t>(choice.config));
    PutDouble(data, rate);
    StageBlocks({{static_cast<int>(kRateMultiplier), 2},
                 {static_cast<int>(kOsr), 2},
                 {static_cast<int>(kRateIndex), 4},
                 {static_cast<int>(kLineRate), 8}},
                data);

    // The low setting samples once per line interval and the high one 1.5 times, so 50e9 gives
    // 75e9. Other settings record 0.
    pendingConfig.sampleRate = rate * (osr == AWGHARDWARE_OSR_LOW ? 1.0 : (osr == AWGHARDWARE_OSR_HIGH ? 1.5 : 0.0));
    pendingConfig.rateSet = true;
    pendingConfig.powerSaving = true;
    pendingConfig.osr = osr;
    pendingConfig.referenceClock = reference;
    pendingConfig.lineRate = rate;

    // Has to follow the pendingConfig updates, because the clock-out value is computed from the
    // line rate and OSR stored there.
    int r = UpdateDeviceClockOut(pendingConfig.clockOut, false);
    if (reapply) ReapplyConfiguration(false);
    if (apply) r = ApplyConfiguration();
    return r;
}

int AWGHardware_API::WaitForSetTransceiver(int timeoutMs) { return PollUntilIdle(kTransceiverBusy, 2, timeoutMs); }

// ---- Clock source and clock-out mode ------------------------------------------

int AWGHardware_API::SetClockSource(AWGHARDWARE_CLOCKSOURCE source, bool apply) {
    if (!SupportedBit(clockSourceCaps, source)) return 9;
    StageBlock(kClockSource, WordPayload(static_cast<uint32_t>(source)));
    // SetClockMode and SetSilabClock read this entry, so choose the source before calling them.
    pendingConfig.clockSource = source;
    return ApplyIf(apply);
}

int AWGHardware_API::SetClockMode(AWGHARDWARE_CLOCKMODE mode, int divider, double frequencyMHz, bool apply) {
    if (!SupportedBit(clockModeCaps, mode)) return 9;
    uint16_t code;
    switch (mode) {
        case AWGHARDWARE_CLOCKMODE_PLL_OUT: code = kClockCodePllOut; break;
        case AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT:
            // The code for passing the source out depends on which source is pending at this
            // moment.
            code = pendingConfig.clockSource == AWGHARDWARE_CLOCKSOURCE_INTERNAL ? kClockCodeSourceOutInternal
                                                                                 : kClockCodeSourceOutExternal;
            break;
        default: code = MonitorClockCode(divider); break;
    }
    StageBlock(kClockModeCode, WordPayload(code));
    pendingConfig.clockMode = mode;
    if (mode == AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER) pendingConfig.clockDivider = divider;
    // Called after the mode is recorded, since the mode decides how the output is computed. The
    // frequency counts only for PLL out; the other modes derive theirs.
    const int r = UpdateDeviceClockOut(frequencyMHz * 1e6, false);
    return apply ? ApplyConfiguration() : r;
}

int QX6350::SetClockSource(AWGHARDWARE_CLOCKSOURCE source, bool apply) {
    if (!SupportedBit(clockSourceCaps, source)) return 9;
    StageBlock(kClockSource6350, WordPayload(static_cast<uint32_t>(source)));
    return ApplyIf(apply);
}

int QX6350::SetClockMode(AWGHARDWARE_CLOCKMODE mode, int divider, double frequencyMHz, bool apply) {
    // The upper bound also keeps the index into kClockCodes6350 within the modes this model
    // handles. Negative modes are already refused by SupportedBit.
    if (!SupportedBit(clockModeCaps, mode) || mode > AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT) return 9;
    if (mode == AWGHARDWARE_CLOCKMODE_PLL_OUT &&
        !(frequencyMHz >= kLowestPllOutMHz && frequencyMHz <= kHighestPllOutMHz))
        return 4;
    StageBlock(kClockMode6350, WordPayload(kClockCodes6350[mode]));
    pendingConfig.clockMode = mode;
    if (mode == AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER) {
        StageBlock(kClockDivider6350, WordPayload(static_cast<uint32_t>(divider)));
        pendingConfig.clockDivider = divider;
    } else if (mode == AWGHARDWARE_CLOCKMODE_PLL_OUT) {
        // Only stages the second synthesiser's list, so that it goes out with the mode in the same
        // apply.
        ConfigurePLL2(frequencyMHz, false);
    }
    const int r = UpdateDeviceClockOut(frequencyMHz * 1e6, false);
    return apply ? ApplyConfiguration() : r;
}

// ---- Clock synthesisers -----------------------------------------------------------

int AWGHardware_API::SetSilabClock(double clockHz, double inputMHz, bool force, bool apply) {
    const bool internal = pendingConfig.clockSource == AWGHARDWARE_CLOCKSOURCE_INTERNAL;
    if (!force) {
        if (internal && clockHz == pendingConfig.referenceClock) return 0;
        if (!internal && inputMHz * 1e6 == pendingConfig.clockSourceFrequency) return 0;
    }
    const double input = internal ? kInternalInputMHz : inputMHz;
    int pairs = 0;
    // Reports through pairs alone, where 0 means that no list was staged.
    SetClockRegisters(input, clockHz * 1e-6, &pairs);
    if (pairs <= 0) return 1;
    StageBlock(kClockChipPairs, WordPayload(static_cast<uint32_t>(pairs)));
    // clockOut is kept in Hz while SetClockMode takes MHz, hence the division. Passing false
    // leaves the sending to the end of this method.
    if (pendingConfig.clockMode == AWGHARDWARE_CLOCKMODE_PLL_OUT)
        SetClockMode(AWGHARDWARE_CLOCKMODE_PLL_OUT, pendingConfig.clockDivider, pendingConfig.clockOut / 1e6, false);
    StageBlock(kReferenceClock, DoublePayload(clockHz));
    pendingConfig.referenceClock = clockHz;
    pendingConfig.clockSourceFrequency = input * 1e6;
    // The new source frequency must be recorded first, because with an external source passed out
    // it is itself the clock-out value. For PLL out the pending frequency is handed through
    // unchanged.
    const int r = UpdateDeviceClockOut(pendingConfig.clockOut, false);
    return apply ? ApplyConfiguration() : r;
}

// Si5346 list of the calculator: addresses as 16-bit words, values as one
// byte each.
void AWGHardware_API::SetClockRegisters(double inputMHz, double outputMHz, int* pairCount) {
    if (pairCount == nullptr) return;
    *pairCount = 0;
    void* calculator = qxpll_CreateInstance();
    if (calculator == nullptr) return;
    // Two conversions are requested: A from 156.25 MHz to the wanted output, B from the given
    // input to 156.25 MHz. With the internal source both inputs are 156.25 MHz.
    double inputA = kInternalInputMHz, outputA = outputMHz, inputB = inputMHz, outputB = kInternalInputMHz;
    unsigned short addresses[kSi5346Room];
    unsigned short values[kSi5346Room];
    int n = 0;
    qxpll_Calculate(calculator, &inputA, &outputA, &inputB, &outputB, addresses, values, &n, kSi5346BoardId,
                    kSi5346BoardType);
    // Released before the result is judged, so the early return below does not leak the instance.
    qxpll_DestroyInstance(calculator);
    // The arrays hold kSi5346Room entries, so a larger count cannot be a usable list.
    if (n <= 0 || n > kSi5346Room) return;
    std::vector<uint8_t> data;
    try {
        // Two address bytes and one value byte per pair: 100 pairs take 300 bytes, split into
        // blocks of 200 and 100.
        data.reserve(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) Put16(data, addresses[i]);
        for (int i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(values[i] & 0xFF));
        StageBlocks({{static_cast<int>(kClockChipAddresses), 2 * n}, {static_cast<int>(kClockChipValues), n}}, data);
    } catch (const std::bad_alloc&) {
        // The count is still 0 here, so SetSilabClock returns 1.
        return;
    }
    *pairCount = n;
}

void QX6350::SetClockRegisters(double inputMHz, double outputMHz, int* pairCount) {
    if (pairCount == nullptr) return;
    *pairCount = 0;
    std::vector<uint8_t> data;
    const int n = Lmx2582Payload(inputMHz, outputMHz, data);
    if (n == 0) return;
    // Values are 16-bit words on this synthesiser, so both blocks have 2 * n bytes, unlike the
    // Si5346 list with its single value bytes.
    StageBlocks({{static_cast<int>(kClockChipAddresses), 2 * n}, {static_cast<int>(kClockChipValues), 2 * n}}, data);
    *pairCount = n;
}

int QX6350::ConfigurePLL2(double frequencyMHz, bool apply) {
    if (!std::isfinite(frequencyMHz) || frequencyMHz <= 0) return 4;
    std::vector<uint8_t> data;
    // The input is the pending source frequency converted from Hz to MHz, so that entry must be
    // current.
    const int n = Lmx2582Payload(pendingConfig.clockSourceFrequency * 1e-6, frequencyMHz, data);
    if (n == 0) return 1;
    StageBlocks({{static_cast<int>(kPll2Addresses), 2 * n}, {static_cast<int>(kPll2Values), 2 * n}}, data);
    // The pair count is staged only for a list that was produced; a failed plan returns 1 with
    // nothing staged.
    StageBlock(kPll2Pairs, WordPayload(static_cast<uint32_t>(n)));
    // The board takes this frequency in MHz, as given.
    StageBlock(kReferenceClock, DoublePayload(frequencyMHz));
    return ApplyIf(apply);
}

// ---- Clock-out frequency ------------------------------------------------------------

double AWGHardware_API::CalculateClockValue(double lineRate, AWGHARDWARE_OSR osr, AWGHARDWARE_CLOCKMODE mode,
                                            AWGHARDWARE_CLOCKSOURCE source, int divider, double inputHz,
                                            double frequencyHz) {
    if (!(lineRate >= kLowestLineRate && lineRate <= kHighestLineRate)) return -1;
    // The choice is made against the nominal reference, whatever reference is pending, so the
    // result depends on the arguments alone.
    const TransceiverChoice choice = NearestTransceiver(lineRate, kReferenceHz);
    // At 15e9 with multiplier 24 and factor 4 the base is 625 MHz: the internal source out is
    // 156.25 MHz, and a divider of 2 gives 312.5 MHz before the doubling that low OSR brings for
    // configurations above 12.
    const double base = lineRate / choice.multiplier;
    switch (mode) {
        case AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT:
            return source == AWGHARDWARE_CLOCKSOURCE_INTERNAL ? base / choice.factor : inputHz;
        case AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER: {
            const double v = (divider == 1 || divider == 2 || divider == 4 || divider == 8) ? base / divider : -1;
            return (osr == AWGHARDWARE_OSR_LOW && choice.config > 12) ? 2 * v : v;
        }
        case AWGHARDWARE_CLOCKMODE_PLL_OUT: return frequencyHz;
        default: return -1;
    }
}

int AWGHardware_API::UpdateDeviceClockOut(double frequencyHz, bool apply) {
    const AWGConfigurationSettings& p = pendingConfig;
    const double v = CalculateClockValue(p.lineRate, static_cast<AWGHARDWARE_OSR>(p.osr),
                                         static_cast<AWGHARDWARE_CLOCKMODE>(p.clockMode),
                                         static_cast<AWGHARDWARE_CLOCKSOURCE>(p.clockSource), p.clockDivider,
                                         p.clockSourceFrequency, frequencyHz);
    // An unchanged value is not staged again, which spares a register write when several setters
    // call this in a row.
    if (v != pendingConfig.clockOut) {
        StageBlock(kClockOut, DoublePayload(v));
        pendingConfig.clockOut = v;
    }
    return ApplyIf(apply);
}

// ---- Capability texts ---------------------------------------------------------------

std::string AWGHardware_API::GetSupportedClockSourceMessage() {
    std::vector<const char*> entries;
    if (SupportedBit(clockSourceCaps, AWGHARDWARE_CLOCKSOURCE_EXTERNAL)) entries.push_back("EXTERNAL");
    if (SupportedBit(clockSourceCaps, AWGHARDWARE_CLOCKSOURCE_INTERNAL)) entries.push_back("INTERNAL");
    if (SupportedBit(clockSourceCaps, AWGHARDWARE_CLOCKSOURCE_EXTERNAL_THRU_PLL))
        entries.push_back("EXTERNAL_THRU_PLL ");
    return OnlyMessage(entries);
}

std::string AWGHardware_API::GetSupportedClockModeMessage() {
    std::vector<const char*> entries;
    if (SupportedBit(clockModeCaps, AWGHARDWARE_CLOCKMODE_PLL_OUT)) entries.push_back("PLL out");
    if (SupportedBit(clockModeCaps, AWGHARDWARE_CLOCKMODE_CLOCK_SOURCE_OUT)) entries.push_back("Clock source out");
    // Option bit k stands for the divider 2 to the power k, so bits 0 to 3 cover 1, 2, 4 and 8.
    if (SupportedBit(clockModeCaps, AWGHARDWARE_CLOCKMODE_MONITOR_WITH_DIVIDER) && SupportedBit(optionCaps, 0))
        entries.push_back("Monitor with divider 1");
    if (SupportedBit(optionCaps, 1)) entries.push_back("Monitor with divider 2");
    if (SupportedBit(optionCaps, 2)) entries.push_back("Monitor with divider 4");
    if (SupportedBit(optionCaps, 3)) entries.push_back("Monitor with divider 8");
    return OnlyMessage(entries);
}
