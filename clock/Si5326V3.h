#pragma once
// Sampling-rate planner for scope boards whose sampling clock comes from an
// Si5326 clock multiplier, and the Si5326 register list of a plan.
//
// Frequencies in MHz, data rate R in Gbit/s, pattern length P in symbols.
// Fs = fin * N2_HS * N2_LS / (N1_HS * NC1_LS * N3).

#include <vector>

namespace QXDSO {

class Si5326V3 {
public:
    static constexpr int kSlotMapSize = 5000;
    static constexpr int kDefaultBudgetSeconds = 90;

    Si5326V3();
    // A copy starts like a fresh planner; assignment keeps the target's state
    // (the working state means nothing between searches).
    Si5326V3(const Si5326V3& other);
    Si5326V3& operator=(const Si5326V3& other);
    virtual ~Si5326V3();

    // Equally spaced search, then (unless R is 9.8304) the random search. A
    // failed plan writes message 5 or 6 to standard error and throws that int.
    // Invalid inputs (non-finite or non-positive R, fin or P, or 1000 * R below
    // fin) are refused at once through failure 6.
    bool GetBestSampling(int recordLength, int slotCount, int resolutionDigits, double dataRate, double fin,
                         double patternLength, int candidateIndex, double* samplingFreq, int* n1hs, int* n2hs,
                         int* nc1ls, int* n2ls, int* n3);
    bool GetEquallySpacedSampling(int recordLength, double patternLength, double dataRate, double fin,
                                  double* samplingFreq, int* n1hs, int* n2hs, int* nc1ls, int* n2ls, int* n3,
                                  int budgetSeconds);
    bool GetRandomSampling(int recordLength, int slotCount, int resolutionDigits, double dataRate, double fin,
                           double patternLength, int candidateIndex, double* samplingFreq, int* n1hs, int* n2hs,
                           int* nc1ls, int* n2ls, int* n3, int budgetSeconds);

    double CalculateSamplingFreq(double fin, int n1hs, int nc1ls, int n2hs, int n2ls, int n3);
    static long long GetGCD(long long a, long long b);
    static bool IsRateTestedForEquallySpacedSampling(double dataRate);
    std::vector<long long> GetPrimeFactors(long long n);
    void InitialiseMemory();

    // The 45 register writes of a plan (register numbers and values).
    void GetSi5326Registers(int* registers, int* values, double fin, bool bypass, int inputSelect,
                            int bandwidthSelect, int n1hs, int nc1ls, int n2hs, int n2ls, int n3);

    // Time budget of each search stage that GetBestSampling runs (90 s unless
    // set); elapsed time is read from WaitClock in whole seconds.
    void SetTimeBudget(int seconds) { budgetSeconds_ = seconds; }

private:
    bool LongPatternStage(int recordLength, double patternLength, double dataRate, double fin, double* samplingFreq,
                          int* n1hs, int* n2hs, int* nc1ls, int* n2ls, int* n3, int budgetSeconds);
    bool MainStage(int recordLength, double patternLength, double dataRate, double fin, double* samplingFreq,
                   int* n1hs, int* n2hs, int* nc1ls, int* n2ls, int* n3, int budgetSeconds);
    bool OccupancyTest(int slots, double samplingFreq, double dataRate, double patternLength);

    unsigned char eyeSlots_[kSlotMapSize] = {};
    unsigned char patternSlots_[kSlotMapSize] = {};
    long long n3Lower_ = 0;
    long long n3Upper_ = 0;
    long long n2lsEnd_ = 0;
    long long nc1lsEnd_ = 0;
    double fvco_ = 0;
    double f3_ = 0;
    int accepted_ = 0;
    int budgetSeconds_ = kDefaultBudgetSeconds;
};

}  // namespace QXDSO
