#pragma once
// Register calculator of the Texas Instruments LMX2582 wide-band synthesiser.
//
// The class is a field model of the chip: every programmable field the system
// sets is a public member. A caller assigns a field (or a derived frequency)
// and then calls that field's update operation, which clamps the field where
// the chip demands it and re-derives what depends on it. Nothing is derived on
// assignment alone. CalculateOutput runs the whole plan (output divider, phase
// detector, N divider, charge pump for a loop bandwidth) and packs the 43
// registers R0..R64 into AddressList / ValueList.
//
// One implementation serves two users, which differ only in the policy:
//   QXDSO::LMX2582   - scope boards: the wanted output is rounded with
//                      MathFunctions::Round(x, 15); each kept register word is
//                      (address << 16) | content, 64 bits wide.
//   Quorvex::LMX2582 - generator boards: the wanted output is rounded as
//                      floor(x * 10^15 + 0.5) / 10^15; each kept register word
//                      is the bare 16-bit content.
// Both produce identical address and value lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Loop-bandwidth choice of the LMX2582 calculator. Each value selects a target
// of the loop-gain figure 2 * VCO_GAIN * CP_GAIN * Fpd_FREQ / Fvco_FREQ
// (MHz*mA/V); the targets are listed next to the enumerators. The underlying
// type is fixed so that any int is a valid (if unknown) value; an unknown value
// counts as target 0.0.
enum Bandwith : int {
    BW_0 = 0,    // 0.172
    BW_1 = 1,    // 0.5624
    BW_2 = 2,    // 1.4774
    BW_3 = 3,    // 3.27
    BW_4 = 4,    // 4.149
    BW_5 = 5,    // 6.334
    BW_6 = 6,    // 8.54
    BW_7 = 7,    // 10.8
    BW_8 = 8,    // 13.0
    BW_9 = 9,    // 15.4 (the scope API's default)
    BW_10 = 10,  // 0.28
    BW_11 = 11,  // 0.45
    BW_12 = 12,  // 0.65
    BW_13 = 13,  // 0.328
    BW_14 = 14,  // 0.6145
    BW_15 = 15,  // 0.82
    BW_16 = 16,  // 1.048
    BW_17 = 17,  // 1.6
    BW_18 = 18,  // 0.6625
    BW_19 = 19   // 1.2
};

namespace QXDSO {

// Scope-board flavour: MathFunctions::Round, 64-bit kept register words.
struct LMX2582ScopeSide {
    using RegisterWord = std::uint64_t;
    static RegisterWord KeepWord(std::uint16_t address, std::uint16_t content);
    static double RoundWantedOutput(double mhz);
};

// Generator-board flavour: halves rounded upward, 16-bit kept register words.
struct LMX2582GeneratorSide {
    using RegisterWord = std::uint16_t;
    static RegisterWord KeepWord(std::uint16_t address, std::uint16_t content);
    static double RoundWantedOutput(double mhz);
};

template <class Side>
class BasicLMX2582 {
public:
    using RegisterWord = typename Side::RegisterWord;
    static constexpr std::size_t kRegisterCount = 43;

    BasicLMX2582();

    // Plans the chip for reference *fosc and wanted output *fout (MHz) with the
    // loop bandwidth bw, leaves the 43 register pairs in the lists and writes
    // the achieved output into *fout. Returns 1; a null pointer returns 0 and
    // leaves both lists empty.
    int CalculateOutput(double* fosc, double* fout, Bandwith bw);

    // Phase-detector searches and loop-gain search.
    void Fpd_Near2(double target);
    void Fpd_Near(double target);
    void BW(Bandwith bw);

    // Derivation operations.
    void InitializeVariables();
    void UpdateFpdFrequency();
    void UpdateVCOFrequency();
    void UpdateVCOGain();
    void UpdateNDivider();
    static std::pair<std::int64_t, std::int64_t> dec2rat(double x);
    void CalculateChDiv();
    void UpdateOutMux();
    void UpdateDistribution();
    void UpdateCPGain();
    void UpdateChDiv(double min, double max);
    void Adapt();
    void Validate();
    void UpdateALL();
    void Update_Registers();

    // Per-field update operations.
    void OSC_2X_Update();
    void MULT_Update();
    void PLL_R_Update();
    void PLL_R_PRE_Update();
    void Fosc_FREQ_Update();
    void PLL_N_PRE_Update();
    void Fvco_FREQ_Update();
    void PLL_N_Update();
    void PLL_NUM_Update();
    void PLL_DEN_Update();
    void CP_IUP_Update();
    void CP_EN_Update();
    void CP_ICOARSE_Update();
    void OUTA_MUX_Update();
    void OUTB_MUX_Update();
    void OUTA_PD_Update();
    void OUTB_PD_Update();
    void CHDIV_SEG_SEL_Update();
    void CHDIV_DIST_PD_Update();
    void CHDIV_DISTA_EN_Update();
    void CHDIV_DISTB_EN_Update();
    void CHDIV_EN_Update();
    void CHDIV_SEG1_EN_Update();
    void CHDIV_SEG1_Update();
    void CHDIV_SEG2_EN_Update();
    void CHDIV_SEG2_Update();
    void CHDIV_SEG3_EN_Update();
    void CHDIV_SEG3_Update();
    void VCO_DISTA_PD_Update();
    void VCO_DISTB_PD_Update();
    void OUTA_PWR_Update();
    void OUTB_PWR_Update();
    void Fpd_FREQ_Update();
    void FoutA_FREQ_Update();
    void FoutB_FREQ_Update();

    // Register list of the last Update_Registers: addresses and contents,
    // index-aligned, R0 first and R64 last.
    std::vector<std::uint16_t> AddressList;
    std::vector<std::uint16_t> ValueList;

    std::map<Bandwith, double> BW_TARGETS;

    // Chip fields, kept unmasked; Update_Registers masks each to its width.
    std::int64_t LD_EN = 0;
    std::int64_t FCAL_HPFD_ADJ = 0;
    std::int64_t FCAL_LPFD_ADJ = 0;
    std::int64_t ACAL_EN = 0;
    std::int64_t FCAL_EN = 0;
    std::int64_t MUXOUT_SEL = 0;
    std::int64_t RESET = 0;
    std::int64_t POWERDOWN = 0;
    std::int64_t CAL_CLK_DIV = 0;
    std::int64_t ACAL_CMP_DLY = 0;
    std::int64_t VCO_IDAC_OVR = 0;
    std::int64_t VCO_CAPCTRL_OVR = 0;
    std::int64_t OSC_2X = 0;
    std::int64_t REF_EN = 0;
    std::int64_t MULT = 0;
    std::int64_t PLL_R = 0;
    std::int64_t PLL_R_PRE = 0;
    std::int64_t CP_EN = 0;
    std::int64_t PFD_CTL = 0;
    std::int64_t CP_IUP = 0;
    std::int64_t CP_ICOARSE = 0;
    std::int64_t VCO_IDAC = 0;
    std::int64_t ACAL_VCO_IDAC_STRT = 0;
    std::int64_t VCO_CAPCTRL = 0;
    std::int64_t FCAL_VCO_SEL_STRT = 0;
    std::int64_t VCO_SEL = 0;
    std::int64_t VCO_SEL_FORCE = 0;
    std::int64_t R30_BIT10 = 0;
    std::int64_t VCO_DISTB_PD = 0;
    std::int64_t VCO_DISTA_PD = 0;
    std::int64_t CHDIV_DIST_PD = 0;
    std::int64_t CHDIV_EN = 0;
    std::int64_t CHDIV_SEG2 = 0;
    std::int64_t CHDIV_SEG3_EN = 0;
    std::int64_t CHDIV_SEG2_EN = 0;
    std::int64_t CHDIV_SEG1 = 0;
    std::int64_t CHDIV_SEG1_EN = 0;
    std::int64_t CHDIV_DISTB_EN = 0;
    std::int64_t CHDIV_DISTA_EN = 0;
    std::int64_t CHDIV_SEG_SEL = 0;
    std::int64_t CHDIV_SEG3 = 0;
    std::int64_t PLL_N_PRE = 0;
    std::int64_t PLL_N = 0;
    std::int64_t PFD_DLY_SEL = 0;
    std::int64_t PLL_DEN = 0;
    std::int64_t MASH_SEED = 0;
    std::int64_t PLL_NUM = 0;
    std::int64_t OUTA_PWR = 0;
    std::int64_t OUTB_PD = 0;
    std::int64_t OUTA_PD = 0;
    std::int64_t MASH_ORDER = 0;
    std::int64_t OUTA_MUX = 0;
    std::int64_t OUTB_PWR = 0;
    std::int64_t OUTB_MUX = 0;
    std::int64_t R59_BIT5 = 0;
    std::int64_t LD_TYPE = 0;
    std::int64_t ACAL_FAST = 0;
    std::int64_t FCAL_FAST = 0;
    std::int64_t AJUMP_SIZE = 0;
    std::int64_t FJUMP_SIZE = 0;

    // Derived quantities; frequencies in MHz.
    double CP_GAIN = 0.0;
    double Fosc_FREQ = 0.0;
    double Fpd_FREQ = 0.0;
    double Fvco_FREQ = 0.0;
    double VCO_GAIN = 0.0;
    double FoutA_FREQ = 0.0;
    std::int64_t CHDIV = 0;
    double FoutB_FREQ = 0.0;

    // Last packed word of every register, in list order (scope side:
    // (address << 16) | content; generator side: the content).
    std::array<RegisterWord, kRegisterCount> RegisterWords{};

private:
    void ReferenceChain();
    void NChain();
    void PlanOutput(double& fout, std::int64_t& outMux, std::int64_t& distEn, std::int64_t& vcoDistPd);
    void ApplyPhaseDetector(std::int64_t osc2x, std::int64_t mult, std::int64_t rPre, std::int64_t r);
};

extern template class BasicLMX2582<LMX2582ScopeSide>;
extern template class BasicLMX2582<LMX2582GeneratorSide>;

using LMX2582 = BasicLMX2582<LMX2582ScopeSide>;

}  // namespace QXDSO

namespace Quorvex {

using Bandwidth = ::Bandwith;
using LMX2582 = QXDSO::BasicLMX2582<QXDSO::LMX2582GeneratorSide>;

}  // namespace Quorvex
