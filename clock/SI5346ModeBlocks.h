#pragma once
// Per-mode register blocks of the Si5346: the full chip configuration that the
// calculator appends between the preamble and the divider registers.

#include "clock/Si5346Plan.h"

#include <vector>

namespace QXDSO {
namespace Si5346Blocks {

// Mode block of modes 0 to 9 (skeleton less the mode's left-out registers,
// closing block, board override block). Other modes append nothing.
void AppendModeBlock(int mode, bool variant, int boardModel, const Si5346Dividers& d,
                     std::vector<unsigned short>& addresses, std::vector<unsigned short>& values);

// Mode-10 block (480 pairs, ending with update writes, soft reset and postamble).
void AppendMode10Block(const Si5346Mode10Plan& plan, std::vector<unsigned short>& addresses,
                       std::vector<unsigned short>& values);

// Outputs the single-PLL configuration drives with the planned divider (the
// others are powered down with R register value 0).
enum class SinglePllOutputs {
    Out0And1,  // OUT0 and OUT1 (R0 and R1)
    Out0And3,  // OUT0 and OUT3 (R0 and R3)
    All,       // OUT0 to OUT3
};

// Input divider of the single-PLL configuration: 156.25 MHz / 105 at the
// phase detector.
constexpr int kSinglePllInputDivider = 105;

// Single-PLL configuration of the generator boards: DSPLL B alone, locked to
// 156.25 MHz through an input divider of 105, driving the chosen outputs with
// the plan's R, N and M. The block repeats the preamble and ends with its own
// update write, soft reset and postamble: 476 pairs, or 478 for the variant
// that locks to input 1 (`secondInput`).
void AppendSinglePllBlock(bool secondInput, SinglePllOutputs outputs, const Si5346OutputPlan& plan,
                          std::vector<unsigned short>& addresses, std::vector<unsigned short>& values);

// The 317 skeleton registers of modes 0 to 9, in order.
const std::vector<unsigned short>& SkeletonAddresses();

}  // namespace Si5346Blocks
}  // namespace QXDSO
