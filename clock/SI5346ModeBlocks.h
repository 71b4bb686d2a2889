#pragma once
// Per-mode register blocks of the Si5346: the full chip configuration that the
// calculator appends between the preamble and the divider registers.

#include "clock/SI5346_API.h"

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

// The 317 skeleton registers of modes 0 to 9, in order.
const std::vector<unsigned short>& SkeletonAddresses();

}  // namespace Si5346Blocks
}  // namespace QXDSO
