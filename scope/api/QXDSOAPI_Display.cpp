// The statistics display: after each acquisition one block per row of the
// display table, with the current value and the run's average, minimum,
// maximum and standard deviation, to the statistics file and, on request, to
// the console, followed by an ASCII picture of the eye.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

#include "signal/NumberText.h"

namespace {

using Flags = QXDSOAPI::ActivationParams;

// Codings a row is shown for.
enum class Group {
    A,    // NRZ and QAM4 only
    P,    // PAM4 and QAM16 only
    N,    // every coding except PAM4 and QAM16
    All,  // every coding
};

// The label is plain text. The number printed depends on the history value alone.
struct DisplayRow {
    const char* name;
    Group group;
    bool Flags::*flag;  // null: shown with an optical front end
    // Serves both as index into histories and displayStatistics and as key for RowOfHistory, which
    // ties the current value to the statistics shown beside it.
    QXDSOAPI::E_HISTORY history;
};

// Table order is print order. Rows may share a flag: randomJitter switches rows 37 to 45 together,
// and anyEye switches rows 8 to 11, of which the group then admits 8 and 9 for PAM4 and QAM16
// only. Labels go unquoted into a comma-separated line, so a label must not contain a comma.
constexpr DisplayRow kDisplayRows[] = {
    {"Top", Group::A, &Flags::top, QXDSOAPI::H_TopMeasurement},  //  1
    {"Base", Group::A, &Flags::base, QXDSOAPI::H_BaseMeasurement},  //  2
    {"Rise Time", Group::A, &Flags::riseTimeEye, QXDSOAPI::H_RiseTimeEye},  //  3
    {"Fall Time", Group::A, &Flags::fallTimeEye, QXDSOAPI::H_FallTimeEye},  //  4
    {"Max", Group::All, &Flags::maximum, QXDSOAPI::H_MaxMeasurement},  //  5
    {"Min", Group::All, &Flags::minimum, QXDSOAPI::H_MinMeasurement},  //  6
    {"Peak To Peak", Group::All, &Flags::peakToPeak, QXDSOAPI::H_PeakToPeak},  //  7
    {"Two Level", Group::P, &Flags::anyEye, QXDSOAPI::H_TwoLevel},  //  8
    {"Three Level", Group::P, &Flags::anyEye, QXDSOAPI::H_ThreeLevel},  //  9
    {"One Level", Group::All, &Flags::anyEye, QXDSOAPI::H_OneLevel},  // 10
    {"Zero Level", Group::All, &Flags::anyEye, QXDSOAPI::H_ZeroLevel},  // 11
    {"Pam4 AVupp", Group::P, &Flags::eyeAmplitude, QXDSOAPI::H_Pam4AVupp},  // 12
    {"Pam4 AVmid", Group::P, &Flags::eyeAmplitude, QXDSOAPI::H_Pam4AVmid},  // 13
    {"Pam4 AVlow", Group::P, &Flags::eyeAmplitude, QXDSOAPI::H_Pam4AVlow},  // 14
    {"Eye Amplitude", Group::N, &Flags::eyeAmplitude, QXDSOAPI::H_EyeAmplitude},  // 15
    {"Pam4 Vupp", Group::P, &Flags::eyeHeight, QXDSOAPI::H_Pam4Vupp},  // 16
    {"Pam4 Vmid", Group::P, &Flags::eyeHeight, QXDSOAPI::H_Pam4Vmid},  // 17
    {"Pam4 Vlow", Group::P, &Flags::eyeHeight, QXDSOAPI::H_Pam4Vlow},  // 18
    {"Eye Height", Group::N, &Flags::eyeHeight, QXDSOAPI::H_EyeHeight},  // 19
    {"Pam4 Vupp by BER", Group::P, &Flags::eyeHeightByBer, QXDSOAPI::H_Pam4VuppBER},  // 20
    {"Pam4 Vmid by BER", Group::P, &Flags::eyeHeightByBer, QXDSOAPI::H_Pam4VmidBER},  // 21
    {"Pam4 Vlow by BER", Group::P, &Flags::eyeHeightByBer, QXDSOAPI::H_Pam4VlowBER},  // 22
    {"Eye Height by BER", Group::N, &Flags::eyeHeightByBer, QXDSOAPI::H_EyeHeightByBER},  // 23
    {"Pam4 Hupp", Group::P, &Flags::eyeWidth, QXDSOAPI::H_Pam4Hupp},  // 24
    {"Pam4 Hmid", Group::P, &Flags::eyeWidth, QXDSOAPI::H_Pam4Hmid},  // 25
    {"Pam4 Hlow", Group::P, &Flags::eyeWidth, QXDSOAPI::H_Pam4Hlow},  // 26
    {"Eye Width", Group::N, &Flags::eyeWidth, QXDSOAPI::H_EyeWidth},  // 27
    {"Pam4 Hupp by BER", Group::P, &Flags::eyeWidthByBer, QXDSOAPI::H_Pam4HuppBER},  // 28
    {"Pam4 Hmid by BER", Group::P, &Flags::eyeWidthByBer, QXDSOAPI::H_Pam4HmidBER},  // 29
    {"Pam4 Hlow by BER", Group::P, &Flags::eyeWidthByBer, QXDSOAPI::H_Pam4HlowBER},  // 30
    {"Eye Width by BER", Group::N, &Flags::eyeWidthByBer, QXDSOAPI::H_EyeWidthByBER},  // 31
    {"Vertical Eye Closure", Group::All, &Flags::verticalEyeClosure, QXDSOAPI::H_VerticalEyeClosure},  // 32
    {"Jitter P-P", Group::A, &Flags::jitterP2P, QXDSOAPI::H_JitterP2P},  // 33
    {"Jitter rms", Group::A, &Flags::jitterRms, QXDSOAPI::H_JitterRms},  // 34
    {"Crossing Y", Group::A, &Flags::crossing, QXDSOAPI::H_CrossingY},  // 35
    {"Deterministic Jitter", Group::A, &Flags::deterministicJitter, QXDSOAPI::H_DJ},  // 36
    {"Random Jitter rms", Group::A, &Flags::randomJitter, QXDSOAPI::H_RJrms},  // 37
    {"Random Jitter pp", Group::A, &Flags::randomJitter, QXDSOAPI::H_RJPP},  // 38
    {"Total Jitter by BER", Group::A, &Flags::randomJitter, QXDSOAPI::H_TotalJitterByBER},  // 39
    {"Total Jitter J2", Group::A, &Flags::randomJitter, QXDSOAPI::H_TotalJitterJ2},  // 40
    {"Total Jitter J9", Group::A, &Flags::randomJitter, QXDSOAPI::H_TotalJitterJ9},  // 41
    {"edgeWidthP", Group::A, &Flags::randomJitter, QXDSOAPI::H_PJpp},  // 42
    {"edgeWidthPrms", Group::A, &Flags::randomJitter, QXDSOAPI::H_PJrms},  // 43
    {"edgeWidth", Group::A, &Flags::randomJitter, QXDSOAPI::H_EdgeWidth},  // 44
    {"edgeWidthrms", Group::A, &Flags::randomJitter, QXDSOAPI::H_RJPJrms},  // 45
    {"Signal-To-Noise Ratio", Group::A, &Flags::snr, QXDSOAPI::H_SNR},  // 46
    {"Deterministic Noise", Group::A, &Flags::noiseDecomposition, QXDSOAPI::H_DN},  // 47
    {"Random Noise rms", Group::A, &Flags::noiseDecomposition, QXDSOAPI::H_RNrms},  // 48
    {"Random Noise pp", Group::A, &Flags::noiseDecomposition, QXDSOAPI::H_RNpp},  // 49
    {"Total Noise by BER", Group::A, &Flags::noiseDecomposition, QXDSOAPI::H_TotalNoiseByBER},  // 50
    {"Rise Time Pattern", Group::A, &Flags::riseTimePattern, QXDSOAPI::H_RiseTimePattern},  // 51
    {"Fall Time Pattern", Group::A, &Flags::fallTimePattern, QXDSOAPI::H_FallTimePattern},  // 52
    {"Pre-emphasis Height", Group::A, &Flags::preEmphasisHeight, QXDSOAPI::H_PreEmphasisHeight},  // 53
    {"Pre-emphasis Width", Group::A, &Flags::preEmphasisWidth, QXDSOAPI::H_PreEmphasisWidth},  // 54
    {"De-emphasis Height", Group::A, &Flags::deEmphasisHeight, QXDSOAPI::H_PostEmphasisHeight},  // 55
    {"De-emphasis Width", Group::A, &Flags::deEmphasisWidth, QXDSOAPI::H_PostEmphasisWidth},  // 56
    {"VMA", Group::A, &Flags::vma, QXDSOAPI::H_VMA},  // 57
    {"debugber", Group::A, &Flags::debugBer, QXDSOAPI::H_Debugber},  // 58
    {"dB Loss at Nyquist", Group::A, &Flags::dbLossAtNyquist, QXDSOAPI::H_DbLossAtNyquist},  // 59
    {"S21 Mask Failing Points", Group::A, &Flags::s21MaskFailingPoints, QXDSOAPI::H_S21MaskFailingPoints},  // 60
    {"Three dB Point (Hz)", Group::A, &Flags::threeDbPoint, QXDSOAPI::H_ThreeDbPointHz},  // 61
    {"Total Harmonic Distortion (dB)", Group::A, &Flags::totalHarmonicDistortion, QXDSOAPI::H_TotalHarmonicDistortion},  // 62
    {"OMA", Group::A, nullptr, QXDSOAPI::H_Oma},  // 63
    {"AOP", Group::A, nullptr, QXDSOAPI::H_Aop},  // 64
    {"Extinction Ratio", Group::A, nullptr, QXDSOAPI::H_ER},  // 65
    {"Crossing Percentage", Group::A, &Flags::crossing, QXDSOAPI::H_CrossingPercentage},  // 66
};

// P and N exclude each other, which lets three per-eye rows stand in for a single one: with PAM4
// rows 16 to 18 are shown and row 19 is not, with NRZ the reverse. A coding outside the four named
// here gets the N and All rows.
bool InGroup(Group group, int coding) {
    const bool fourLevel = coding == PAM4 || coding == QAM16;
    switch (group) {
        case Group::A: return coding == NRZ || coding == QAM4;
        case Group::P: return fourLevel;
        case Group::N: return !fourLevel;
        case Group::All: return true;
    }
    return false;
}

// The column names must stay in the order in which DisplayStatisticsRow writes its fields.
const char kFileHeader[] = "Measurements,Current,Average,Minimum,Maximum,Std. deviation\r\n";

}  // namespace

// Computes the statistics from scratch over the history plus the current value. The history
// arrives by value, so the push_back leaves the caller's vector alone, and n is at least 1 even
// for an empty history.
void QXDSOAPI::DisplayResultsHelper(std::vector<double> history, double current, std::string name) {
    history.push_back(current);
    const int n = static_cast<int>(history.size());
    const double average = MathFunctions::Average(history);
    double minimum = 0.0;
    double maximum = 0.0;
    MathFunctions::MinMaxY(history, n, &minimum, &maximum);
    const double deviation = MathFunctions::GetStdVariation(history, n, average);
    DisplayStatisticsRow(name, current, average, minimum, maximum, deviation);
}

// Sends a finished row to two independent destinations, so either can be off without affecting the
// other. DisplayResults and DisplayResultsHelper both end here, which keeps their rows in the same
// format.
void QXDSOAPI::DisplayStatisticsRow(const std::string& name, double current, double average, double minimum,
                                    double maximum, double deviation) {
    if (consoleResults) {
        // std::left stays set on the stream, whereas setw lasts for one item. Restoring the saved
        // flags keeps the left alignment from reaching later output.
        const std::ios_base::fmtflags flags = std::cout.flags();
        std::cout << std::left << std::setw(20) << name;
        std::cout.flags(flags);
        std::cout << "\t" << current << "\t\t" << average << "\t\t" << minimum << "\t\t" << maximum << "\t\t"
                  << deviation << "\r\n";
    }
    std::ofstream& file = outputFiles[0];
    if (statisticsFileSwitch && file.is_open()) {
        file << name << "," << current << "," << average << "," << minimum << "," << maximum << "," << deviation
             << "\r\n";
    }
}

void QXDSOAPI::DisplayResults() {
    std::ofstream& file = outputFiles[0];
    const bool toFile = statisticsFileSwitch && file.is_open();
    if (toFile) {
        // Whoever opened the statistics file, its numbers are written in
        // the classic locale.
        Classic(file);
        file << "Aquisition = " << acquisitionCounter << "\r\n" << kFileHeader;
    }
    if (consoleResults) {
        std::cout << "Aquisition = " << acquisitionCounter << std::endl;
        const std::ios_base::fmtflags flags = std::cout.flags();
        std::cout << std::left << std::setw(20) << "Measurements";
        std::cout.flags(flags);
        // Headings take three tabs where the rows take two. With tab stops every 8 columns, a
        // 12-character value such as 0.1234567891 starting at column 24 reaches column 48 after
        // two tabs, and so does the 7-character heading after three.
        std::cout << "\tCurrent\t\t\tAverage\t\t\tMinimum\t\t\tMaximum\t\t\tStd. deviation\r\n";
    }
    // Ten significant digits in the default float format. The setting stays on std::cout after the
    // return and does not apply to the file stream, which has a precision of its own.
    std::cout.precision(10);

    for (const DisplayRow& row : kDisplayRows) {
        if (!InGroup(row.group, currentCoding)) {
            continue;
        }
        // Rows without a flag (OMA, AOP and Extinction Ratio) depend on optical instead, so the
        // null test has to come before the member pointer is applied.
        if (row.flag ? !(selected.*row.flag) : !optical) {
            continue;
        }
        std::string name = row.name;
        // Tests the enum value and not the label, because the label is what gets replaced. A
        // factor that is zero, negative or NaN fails the comparison and keeps the plain text.
        if (row.history == H_ER && configuration.erCorrectionFactor > 0.0) {
            name = "Extinction Ratio -ERCF " + to_string<double>(configuration.erCorrectionFactor) + "%";
        }
        // The history's running statistics with the current value added:
        // what DisplayResultsHelper gives on a copy of the history, at a cost
        // that does not grow with the run.
        const std::size_t h = static_cast<std::size_t>(row.history);
        displayStatistics[h].Follow(histories[h]);
        // Follow has to run first so that the copy covers the history as it stands now. The
        // current value goes into the copy only; added to displayStatistics it would still be
        // there at the next display.
        RunningStatistics withCurrent = displayStatistics[h];
        const double current = results.*RowOfHistory(row.history).value;
        withCurrent.Add(current);
        DisplayStatisticsRow(name, current, withCurrent.Mean(), withCurrent.Minimum(), withCurrent.Maximum(),
                             withCurrent.Deviation());
    }

    // Independent of consoleResults: the picture can appear without the table. A NaN or infinite
    // crossing gives no column to align it on.
    if (consoleEye && std::isfinite(results.crossingX)) {
        DrawConsoleEye();
    }
    if (toFile) {
        // Blank lines set this acquisition's block apart from the next, and the flush passes it to
        // the system before the run goes on.
        file << "\r\n\r\n";
        file.flush();
    }
}

void QXDSOAPI::DrawConsoleEye() {
    // Only cells of the label matrix are read, whatever partitions the eye
    // engine was given.
    const long long columns = std::min<long long>(eyeMeasurements.partitionsX, EyeMeasurements::kMatrixColumns);
    const long long rows = std::min<long long>(eyeMeasurements.partitionsY, EyeMeasurements::kMatrixRows);
    // columns is a divisor below, so zero must not get past this point.
    if (columns <= 0 || rows <= 0) {
        return;
    }
    const long long crossing = eyeMeasurements.XToMatrix(results.crossingX, static_cast<int>(columns));
    // The crossing's column lands at three quarters of the line, so one
    // opening is centred; the offset is reduced first so nothing overflows.
    const long long offset = ((crossing % columns) + columns / 4) % columns;
    std::string line;
    for (long long r = 0; r < rows; r += 2) {
        line.clear();
        for (long long j = 0; j < columns; ++j) {
            long long m = (j + offset) % columns;
            // The remainder takes the sign of the dividend, so a negative crossing can make m
            // negative. Its size stays below columns, which makes one addition enough: crossing
            // -30 of 100 gives offset -5, and j = 0 reads column 95.
            if (m < 0) {
                m += columns;
            }
            // Cells of 0 and 1 both print as dots, larger ones as blanks. Two characters per
            // column go with the loop's step of two rows per line.
            line += eyeMeasurements.objectMatrix[m][r] > 1 ? "  " : "..";
        }
        std::cout << line << std::endl;
    }
}
