// The reported measurements: one row per measurement with its current
// value, its history and its append rule, in the order of the results texts.
// AddResults, the results texts and the statistics display all walk this
// table.

#include "scope/api/QXDSOAPI.h"

#include <cmath>

namespace {

using Q = QXDSOAPI;
using R = QXDSOAPI::MeasurementResults;
using Rule = QXDSOAPI::AppendRule;
using Lead = QXDSOAPI::LeadingField;

}  // namespace

// The table is built once, on the first call, and the returned reference stays valid for the rest
// of the program. The row numbers at the right count from one, so row 22 has index 21. That row
// has a null value pointer and history -1, because its number goes to failingPointsHistory; code
// that walks the table must test history before it reads through value. A list longer than
// kHistoryCount does not compile, but a shorter one does and leaves unfilled rows at the end.
const std::array<QXDSOAPI::HistoryRow, QXDSOAPI::kHistoryCount>& QXDSOAPI::HistoryTable() {
    // value, history, append rule, in the latest text, in the min/max/std
    // texts, "-1" there, field written just before it
    static const std::array<HistoryRow, kHistoryCount> table = {{
        {&R::top, Q::H_TopMeasurement, Rule::NotNaN, true, true, false, Lead::None},  //   1
        {&R::base, Q::H_BaseMeasurement, Rule::NotNaN, true, true, false, Lead::None},  //   2
        {&R::minimum, Q::H_MinMeasurement, Rule::NotNaN, true, true, false, Lead::None},  //   3
        {&R::maximum, Q::H_MaxMeasurement, Rule::NotNaN, true, true, false, Lead::None},  //   4
        {&R::riseTimeEye, Q::H_RiseTimeEye, Rule::NotNaN, true, true, false, Lead::None},  //   5
        {&R::fallTimeEye, Q::H_FallTimeEye, Rule::NotNaN, true, true, false, Lead::None},  //   6
        {&R::riseTimeEyeStartX, Q::H_RiseTimeEyeStartX, Rule::WithRiseTime, true, true, false, Lead::None},  //   7
        {&R::riseTimeEyeEndX, Q::H_RiseTimeEyeEndX, Rule::WithRiseTime, true, true, false, Lead::None},  //   8
        {&R::fallTimeEyeStartX, Q::H_FallTimeEyeStartX, Rule::WithFallTime, true, true, false, Lead::None},  //   9
        {&R::fallTimeEyeEndX, Q::H_FallTimeEyeEndX, Rule::WithFallTime, true, true, false, Lead::None},  //  10
        {&R::peakToPeak, Q::H_PeakToPeak, Rule::NotNaN, true, true, false, Lead::None},  //  11
        {&R::eyeAmplitude, Q::H_EyeAmplitude, Rule::NotNaN, true, true, false, Lead::None},  //  12
        {&R::eyeHeight, Q::H_EyeHeight, Rule::NotNaN, true, true, false, Lead::None},  //  13
        {&R::eyeHeightTop, Q::H_EyeHeightTop, Rule::NotNaN, true, true, false, Lead::None},  //  14
        {&R::eyeHeightBase, Q::H_EyeHeightBase, Rule::NotNaN, true, true, false, Lead::None},  //  15
        {&R::eyeWidth, Q::H_EyeWidth, Rule::NotNaN, true, true, false, Lead::None},  //  16
        {&R::jitterP2P, Q::H_JitterP2P, Rule::NotNaN, true, true, false, Lead::None},  //  17
        {&R::jitterStartX, Q::H_JitterStartX, Rule::NotNaN, true, true, false, Lead::None},  //  18
        {&R::jitterEndX, Q::H_JitterEndX, Rule::NotNaN, true, true, false, Lead::None},  //  19
        {&R::crossingY, Q::H_CrossingY, Rule::NotNaN, true, true, false, Lead::None},  //  20
        {&R::crossingX, Q::H_CrossingX, Rule::NotNaN, true, true, false, Lead::None},  //  21
        {nullptr, -1, Rule::Always, true, true, false, Lead::SampleCount},  //  22
        {&R::maskMargin, Q::H_MaskMargin, Rule::NotNaN, true, true, false, Lead::None},  //  23
        {&R::rjPP, Q::H_RJPP, Rule::NotNaN, true, true, false, Lead::None},  //  24
        {&R::dj, Q::H_DJ, Rule::NotNaN, true, true, false, Lead::None},  //  25
        {&R::rjRms, Q::H_RJrms, Rule::NotNaN, true, true, false, Lead::None},  //  26
        {&R::rjRmsMinIntrinsic, Q::H_RJrmsMinIntrinsic, Rule::NotNaN, true, true, false, Lead::None},  //  27
        {&R::totalJitterByBer, Q::H_TotalJitterByBER, Rule::NotNaN, true, true, false, Lead::None},  //  28
        {&R::oneLevel, Q::H_OneLevel, Rule::NotNaN, true, true, false, Lead::None},  //  29
        {&R::zeroLevel, Q::H_ZeroLevel, Rule::NotNaN, true, true, false, Lead::None},  //  30
        {&R::voltageAmplitude, Q::H_VoltageAmplitude, Rule::NotNaN, true, true, false, Lead::None},  //  31
        {&R::riseTimePattern, Q::H_RiseTimePattern, Rule::NotNaN, true, true, false, Lead::None},  //  32
        {&R::fallTimePattern, Q::H_FallTimePattern, Rule::NotNaN, true, true, false, Lead::None},  //  33
        {&R::preEmphasisHeight, Q::H_PreEmphasisHeight, Rule::NotNaN, true, true, false, Lead::None},  //  34
        {&R::preEmphasisDb, Q::H_PreEmphasisDb, Rule::NotNaN, true, true, false, Lead::None},  //  35
        {&R::preEmphasisWidth, Q::H_PreEmphasisWidth, Rule::NotNaN, true, true, false, Lead::None},  //  36
        {&R::postEmphasisHeight, Q::H_PostEmphasisHeight, Rule::NotNaN, true, true, false, Lead::None},  //  37
        {&R::postEmphasisDb, Q::H_PostEmphasisDb, Rule::NotNaN, true, true, false, Lead::None},  //  38
        {&R::postEmphasisWidth, Q::H_PostEmphasisWidth, Rule::NotNaN, true, true, false, Lead::None},  //  39
        {&R::oma, Q::H_Oma, Rule::Optical, true, true, false, Lead::None},  //  40
        {&R::omaDbm, Q::H_OmaDBm, Rule::Optical, true, true, false, Lead::None},  //  41
        {&R::aop, Q::H_Aop, Rule::Optical, true, true, false, Lead::None},  //  42
        {&R::aopDbm, Q::H_AopDBm, Rule::Optical, true, true, false, Lead::None},  //  43
        {&R::tdec, Q::H_TDEC, Rule::NotNaN, true, true, false, Lead::None},  //  44
        {&R::er, Q::H_ER, Rule::Optical, true, true, false, Lead::None},  //  45
        {&R::totalJitterJ2, Q::H_TotalJitterJ2, Rule::NotNaN, true, true, false, Lead::None},  //  46
        {&R::totalJitterJ4, Q::H_TotalJitterJ4, Rule::NotNaN, true, true, false, Lead::None},  //  47
        {&R::totalJitterJ9, Q::H_TotalJitterJ9, Rule::NotNaN, true, true, false, Lead::None},  //  48
        {&R::dn, Q::H_DN, Rule::NotNaN, true, true, false, Lead::None},  //  49
        {&R::rnRms, Q::H_RNrms, Rule::NotNaN, true, true, false, Lead::None},  //  50
        {&R::rnPP, Q::H_RNpp, Rule::NotNaN, true, true, false, Lead::None},  //  51
        {&R::totalNoiseByBer, Q::H_TotalNoiseByBER, Rule::NotNaN, true, true, false, Lead::None},  //  52
        {&R::eyeHeightByBer, Q::H_EyeHeightByBER, Rule::NotNaN, true, true, false, Lead::None},  //  53
        {&R::snr, Q::H_SNR, Rule::NotNaN, true, true, false, Lead::None},  //  54
        {&R::jitterRms, Q::H_JitterRms, Rule::NotNaN, true, true, false, Lead::None},  //  55
        {&R::eyeWidthByBer, Q::H_EyeWidthByBER, Rule::NotNaN, true, true, false, Lead::None},  //  56
        {&R::verticalEyeClosure, Q::H_VerticalEyeClosure, Rule::NotNaN, true, true, false, Lead::None},  //  57
        {&R::threeLevel, Q::H_ThreeLevel, Rule::NotNaN, true, true, false, Lead::None},  //  58
        {&R::twoLevel, Q::H_TwoLevel, Rule::NotNaN, true, true, false, Lead::None},  //  59
        {&R::pam4AVupp, Q::H_Pam4AVupp, Rule::NotNaN, true, true, false, Lead::None},  //  60
        {&R::pam4AVmid, Q::H_Pam4AVmid, Rule::NotNaN, true, true, false, Lead::None},  //  61
        {&R::pam4AVlow, Q::H_Pam4AVlow, Rule::NotNaN, true, true, false, Lead::None},  //  62
        {&R::pam4Vupp, Q::H_Pam4Vupp, Rule::NotNaN, true, true, false, Lead::None},  //  63
        {&R::pam4Vmid, Q::H_Pam4Vmid, Rule::NotNaN, true, true, false, Lead::None},  //  64
        {&R::pam4Vlow, Q::H_Pam4Vlow, Rule::NotNaN, true, true, false, Lead::None},  //  65
        {&R::pam4Hupp, Q::H_Pam4Hupp, Rule::NotNaN, true, true, false, Lead::None},  //  66
        {&R::pam4Hmid, Q::H_Pam4Hmid, Rule::NotNaN, true, true, false, Lead::None},  //  67
        {&R::pam4Hlow, Q::H_Pam4Hlow, Rule::NotNaN, true, true, false, Lead::None},  //  68
        {&R::pam4VuppBer, Q::H_Pam4VuppBER, Rule::NotNaN, true, true, false, Lead::None},  //  69
        {&R::pam4VmidBer, Q::H_Pam4VmidBER, Rule::NotNaN, true, true, false, Lead::None},  //  70
        {&R::pam4VlowBer, Q::H_Pam4VlowBER, Rule::NotNaN, true, true, false, Lead::None},  //  71
        {&R::pam4HuppBer, Q::H_Pam4HuppBER, Rule::NotNaN, true, true, false, Lead::None},  //  72
        {&R::pam4HmidBer, Q::H_Pam4HmidBER, Rule::NotNaN, true, true, false, Lead::None},  //  73
        {&R::pam4HlowBer, Q::H_Pam4HlowBER, Rule::NotNaN, true, true, false, Lead::None},  //  74
        {&R::pam4VuppTop, Q::H_Pam4VuppTop, Rule::NotNaN, false, true, false, Lead::None},  //  75
        {&R::pam4VmidTop, Q::H_Pam4VmidTop, Rule::NotNaN, false, true, false, Lead::None},  //  76
        {&R::pam4VlowTop, Q::H_Pam4VlowTop, Rule::NotNaN, false, true, false, Lead::None},  //  77
        {&R::pam4HuppStartX, Q::H_Pam4HuppStartX, Rule::NotNaN, false, true, false, Lead::None},  //  78
        {&R::pam4HmidStartX, Q::H_Pam4HmidStartX, Rule::NotNaN, false, true, false, Lead::None},  //  79
        {&R::pam4HlowStartX, Q::H_Pam4HlowStartX, Rule::NotNaN, false, true, false, Lead::None},  //  80
        {&R::pam4VuppBase, Q::H_Pam4VuppBase, Rule::NotNaN, false, true, false, Lead::None},  //  81
        {&R::pam4VmidBase, Q::H_Pam4VmidBase, Rule::NotNaN, false, true, false, Lead::None},  //  82
        {&R::pam4VlowBase, Q::H_Pam4VlowBase, Rule::NotNaN, false, true, false, Lead::None},  //  83
        {&R::pam4HuppEndX, Q::H_Pam4HuppEndX, Rule::NotNaN, false, true, false, Lead::None},  //  84
        {&R::pam4HmidEndX, Q::H_Pam4HmidEndX, Rule::NotNaN, false, true, false, Lead::None},  //  85
        {&R::pam4HlowEndX, Q::H_Pam4HlowEndX, Rule::NotNaN, false, true, false, Lead::None},  //  86
        {&R::vma, Q::H_VMA, Rule::NotNaN, true, true, false, Lead::None},  //  87
        {&R::vmaOneStart, Q::H_VMAOneStart, Rule::NotNaN, true, true, true, Lead::None},  //  88
        {&R::vmaOneEnd, Q::H_VMAOneEnd, Rule::NotNaN, true, true, true, Lead::None},  //  89
        {&R::vmaZeroStart, Q::H_VMAZeroStart, Rule::NotNaN, true, true, true, Lead::None},  //  90
        {&R::vmaZeroEnd, Q::H_VMAZeroEnd, Rule::NotNaN, true, true, true, Lead::None},  //  91
        {&R::pjPP, Q::H_PJpp, Rule::NotNaN, true, true, false, Lead::None},  //  92
        {&R::pjRms, Q::H_PJrms, Rule::NotNaN, true, true, false, Lead::None},  //  93
        {&R::edgeWidth, Q::H_EdgeWidth, Rule::NotNaN, true, true, false, Lead::None},  //  94
        {&R::rjPjRms, Q::H_RJPJrms, Rule::NotNaN, true, true, false, Lead::None},  //  95
        {&R::debugBer, Q::H_Debugber, Rule::NotNaN, true, true, false, Lead::None},  //  96
        {&R::oneStd, Q::H_OneStd, Rule::NotNaN, true, true, false, Lead::None},  //  97
        {&R::zeroStd, Q::H_ZeroStd, Rule::NotNaN, true, true, false, Lead::None},  //  98
        {&R::dbLossAtNyquist, Q::H_DbLossAtNyquist, Rule::NotNaN, true, true, false, Lead::PrbsValidation},  //  99
        {&R::s21MaskFailingPoints, Q::H_S21MaskFailingPoints, Rule::NotNaN, true, true, false, Lead::None},  // 100
        {&R::threeDbPointHz, Q::H_ThreeDbPointHz, Rule::NotNaN, true, true, false, Lead::None},  // 101
        {&R::totalHarmonicDistortion, Q::H_TotalHarmonicDistortion, Rule::NotNaN, true, true, false, Lead::None},  // 102
        {&R::timeDelayIQX, Q::H_TimeDelayIQX, Rule::NotNaN, true, true, false, Lead::None},  // 103
        {&R::timeDelayIQY, Q::H_TimeDelayIQY, Rule::NotNaN, true, true, false, Lead::None},  // 104
        {&R::timeDelayChanXY, Q::H_TimeDelayChanXY, Rule::NotNaN, true, true, false, Lead::None},  // 105
        {&R::timeDifferenceIQX, Q::H_TimeDifferenceIQX, Rule::NotNaN, true, false, false, Lead::None},  // 106
        {&R::timeDifferenceIQY, Q::H_TimeDifferenceIQY, Rule::NotNaN, true, false, false, Lead::None},  // 107
        {&R::timeDifferenceChanXY, Q::H_TimeDifferenceChanXY, Rule::NotNaN, true, false, false, Lead::None},  // 108
        {&R::maskHitRatio, Q::H_MaskHitRatio, Rule::NotNaN, true, true, false, Lead::None},  // 109
        {&R::crossingPercentage, Q::H_CrossingPercentage, Rule::NotNaN, true, true, false, Lead::None},  // 110
        {&R::outerOma, Q::H_OuterOma, Rule::Optical, true, true, false, Lead::None},  // 111
        {&R::outerOmaLevelZero, Q::H_OuterOmaLevelZero, Rule::Optical, true, true, false, Lead::None},  // 112
        {&R::outerOmaLevelOne, Q::H_OuterOmaLevelOne, Rule::Optical, true, true, false, Lead::None},  // 113
        {&R::tdecq, Q::H_TDECQ, Rule::NotNaN, true, true, false, Lead::None},  // 114
        {&R::aopMeasured, Q::H_AopMeasured, Rule::Optical, true, true, false, Lead::None},  // 115
        {&R::aopMeasuredDbm, Q::H_AopMeasuredDBm, Rule::Optical, true, true, false, Lead::None},  // 116
        {&R::pam4Rlm, Q::H_Pam4Rlm, Rule::NotNaN, true, true, false, Lead::None},  // 117
        {&R::pam4LevelSpacingRatio, Q::H_Pam4LevelSpacingRatio, Rule::NotNaN, true, true, false, Lead::None},  // 118
        {&R::sndr, Q::H_SNDR, Rule::NotNaN, true, true, false, Lead::None},  // 119
        {&R::steadyStateVoltage, Q::H_SteadyStateVoltage, Rule::NotNaN, true, true, false, Lead::None},  // 120
        {&R::vrms, Q::H_VRMS, Rule::NotNaN, true, true, false, Lead::None},  // 121
    }};
    // Row order matters twice: the texts follow it, and RowOfHistory computes a row from the
    // E_HISTORY value instead of searching. A new measurement therefore needs its row at the same
    // relative place as its enumerator. The two text flags are independent: rows 75 to 86 are left
    // out of the latest text but stay in the min/max/std texts, and rows 106 to 108 are the
    // reverse. Only rows 88 to 91 carry the "-1" flag, and only rows 22 and 99 have an extra field
    // before them.
    return table;
}

// Finds the row by arithmetic, which holds only while the E_HISTORY values run without gaps in
// table order, leaving out the failing-points row. A value out of range gets a placeholder row
// instead of an error, so a caller has to compare history with kNoSuchHistory before it reads
// through value, which is null there. The failing-points row has no history number and can be met
// only by walking the table.
const QXDSOAPI::HistoryRow& QXDSOAPI::RowOfHistory(E_HISTORY h) {
    // Static because the function returns a reference: a local row would be gone once the call
    // ends. Its text flags are false, so code that goes by them writes nothing for it.
    static const HistoryRow noSuchHistory{nullptr, kNoSuchHistory, AppendRule::NotNaN, false, false, false,
                                          LeadingField::None};
    // The failing-points count sits between H_CrossingX and H_MaskMargin.
    const long long index = static_cast<long long>(h);
    // Both ends are checked on the widened number, since an enum variable can hold a value that
    // names no enumerator. The upper bound has to be one less than the number of rows, or index +
    // 1 below could pass the end of the table.
    if (index < 0 || index >= HISTORY_DOUBLE_COUNT) {
        return noSuchHistory;
    }
    // Histories before the failing-points row have the same index as their row, and later ones sit
    // one row further on. H_CrossingX, as history 20, is found at index 20 (row 21), while
    // H_MaskMargin, as history 21, moves to index 22 (row 23), past the failing-points row at
    // index 21. kFailingPointsRow has to move with that row when rows are inserted above it.
    const long long row = index < kFailingPointsRow ? index : index + 1;
    return HistoryTable()[static_cast<std::size_t>(row)];
}

void QXDSOAPI::AddResults() {
    // Decided before the walk from the rise and fall times themselves, because the rows for their
    // start and end positions follow these two decisions and not their own values.
    const bool riseTimeAppended = !std::isnan(results.riseTimeEye);
    const bool fallTimeAppended = !std::isnan(results.fallTimeEye);
    for (const HistoryRow& row : HistoryTable()) {
        // This test has to come before the read below: the failing-points row has a null member
        // pointer, and reading results through it is undefined. Its count is stored without a NaN
        // or optical test, so failingPointsHistory gains one entry per call whatever the other
        // results are.
        if (row.history < 0) {
            failingPointsHistory.push_back(results.failingPointsCount);
            continue;
        }
        // The row holds a pointer to a member of MeasurementResults, so one loop serves the whole
        // table and the row picks the field.
        const double value = results.*row.value;
        bool append = false;
        switch (row.rule) {
            case AppendRule::NotNaN: append = !std::isnan(value); break;
            // These rows need both the optical flag and a number. A level left in results while
            // optical is false does not reach its history.
            case AppendRule::Optical: append = optical && !std::isnan(value); break;
            // Start and end positions are stored exactly when their time is, so the three
            // rise-time histories grow in step and entry i of each belongs to the same call. With
            // riseTimeEye at 12.5 and its start at NaN, the NaN is stored to hold the place; with
            // riseTimeEye at NaN, a valid start of 0.2 is dropped. Code that reads the position
            // histories must therefore expect NaN.
            case AppendRule::WithRiseTime: append = riseTimeAppended; break;
            case AppendRule::WithFallTime: append = fallTimeAppended; break;
            case AppendRule::Always: append = true; break;
        }
        if (append) {
            histories[static_cast<std::size_t>(row.history)].push_back(value);
        }
    }
}

// Empties the histories that AddResults fills. The current results and the optical flag stay as
// they are, so a call of AddResults right afterwards stores the last values again as the first
// entries. The return value is true on every call.
bool QXDSOAPI::ClearStatistics() {
    // clear() keeps the storage, so the next run appends without reallocating.
    for (std::vector<double>& history : histories) {
        history.clear();
    }
    // Held apart from histories because it has no E_HISTORY number. Without this line its entries
    // would run on from one run to the next while the others start from nothing.
    failingPointsHistory.clear();
    return true;
}
