// Clock-path selection words and the register lists of the scope board's
// clock chips (Si5326/Si5346/Si5347 behind the pair 262/263, LMX2582 behind
// 265/266), written on the caller's open connection.

#include "scope/board/ConnectionManager.h"

#include "clock/SI5346_API.h"
#include "clock/SI5347Class.h"

#include <algorithm>

namespace {

// On this board SetSiRegistedData addresses device 1 instead of 0, and both the selection words
// and the CDR word are skipped.
constexpr int kBoardChipOnDevice1 = 7302;  // chip pair on device 1, no selection words
constexpr int kBoardSi5347 = 7307;
constexpr int kBoardSelection265 = 7324;
constexpr int kBoardCdrPerChannel = 7304;
constexpr int kRevisionCdrPerChannel = 14;

constexpr unsigned short kRegChipAddress = 262;
constexpr unsigned short kRegChipValue = 263;
constexpr unsigned short kRegPllAddress = 265;
constexpr unsigned short kRegPllValue = 266;
constexpr unsigned short kRegSelection = 259;
constexpr unsigned short kRegSelectionMode2 = 517;
constexpr unsigned short kRegSequenceAddress = 512;
constexpr unsigned short kRegSequenceValue = 513;
constexpr unsigned short kDeviceCdr = 3;

}  // namespace

// Modes 2 and 4 share one calculator mode, so code that must tell them apart, like the extra
// sequence for mode 4 in CalculateAndWriteSi5346, has to test the raw clock mode. Values not
// listed, 5 included, fall to SI5436_MODE_1.
Si5436Mode ConnectionManager::GetSi5436Mode(E_CLOCK_MODE mode) {
    switch (static_cast<int>(mode)) {
        case 2:
        case 4:
            return SI5436_MODE_2;
        case 3:
            return SI5436_MODE_0;
        default:
            return SI5436_MODE_1;
    }
}

// Writes one chip register in two steps: the address goes to 262, then the value to 263. The order
// matters because 263 acts on whichever address was set last. The result reports the value write
// alone.
bool ConnectionManager::SetSiRegistedData(int address, int value) {
    const unsigned short device = boardId == kBoardChipOnDevice1 ? 1 : 0;
    unsigned short a = static_cast<unsigned short>(address & 0xFFFF);
    unsigned short v = static_cast<unsigned short>(value & 0xFFFF);
    AccessBoardRegister(1, device, kRegChipAddress, &a);
    return AccessBoardRegister(1, device, kRegChipValue, &v);
}

// Sets the address through 262 and reads the answer from 263. A return of 0 is ambiguous: it means
// either a failed access or a register that holds 0.
unsigned short ConnectionManager::GetSi5326(int address) {
    unsigned short a = static_cast<unsigned short>(address & 0xFFFF);
    unsigned short v = 0;
    if (!AccessBoardRegister(1, 0, kRegChipAddress, &a)) return 0;
    if (!AccessBoardRegister(0, 0, kRegChipValue, &v)) return 0;
    return v;
}

// Acts only for clock modes 2 and 4. On board 7304 at revision 14 the channel number itself is
// used as the device number, so each channel gets its own word; otherwise the word goes to device
// 3 whatever the channel.
void ConnectionManager::SetCdrChannelIfNeeded(unsigned short channel, E_CLOCK_MODE mode, unsigned short value) {
    if (boardId == kBoardChipOnDevice1 || GetSi5436Mode(mode) != SI5436_MODE_2) return;
    const bool perChannel = boardId == kBoardCdrPerChannel && boardRevision == kRevisionCdrPerChannel;
    AccessBoardRegister(1, perChannel ? channel : kDeviceCdr, kRegSelection, &value);
}

// Runs in a fixed order: selection word, calculation, CDR word, the extra sequence of mode 4, then
// the chip registers. A null frequency pointer returns before anything is written. A failed
// calculation stops only the last step; the words before it still go out.
void ConnectionManager::CalculateAndWriteSi5346(double* finA, double* foutA, double* finB, double* foutB,
                                                E_CLOCK_MODE mode, unsigned short selection, unsigned short channel,
                                                SiPLLsToReset reset) {
    if (finA == nullptr || foutA == nullptr || finB == nullptr || foutB == nullptr) return;
    const Si5436Mode m = GetSi5436Mode(mode);
    const bool selects = boardId != kBoardChipOnDevice1;
    if (selects) {
        // A copy is handed over by pointer, so the selection passed on to SetCdrChannelIfNeeded
        // below is still the caller's value.
        unsigned short s = selection;
        if (m != SI5436_MODE_2) {
            AccessBoardRegister(1, 1, kRegSelection, &s);
        } else {
            // Here 265 receives a selection word on board 7324, although SetPLLRegisterData uses
            // the same register as the address half of its pair.
            AccessBoardRegister(1, 0, boardId == kBoardSelection265 ? kRegPllAddress : kRegSelectionMode2, &s);
        }
    }
    QXDSO::SI5346_API calculator;
    try {
        calculator.CalculateOutput(finA, foutA, finB, foutB, m, m_register30Is50, boardId, boardRevision, reset);
    } catch (...) {
        // A calculator that fails leaves an empty list: nothing reaches the chip.
        calculator.AddressList.clear();
        calculator.ValueList.clear();
    }
    SetCdrChannelIfNeeded(channel, mode, selection);
    // Registers 512 and 513 form another address and value pair. Entry 18 is read and written back
    // with bit 14 added, so its other bits survive: 0x0021 becomes 0x4021. Entry 45 is then
    // overwritten whole with 0x8065. The address stays at 18 between the read and the write back,
    // so both reach the same entry.
    if (selects && static_cast<int>(mode) == 4) {
        unsigned short v = 18;
        AccessBoardRegister(1, 0, kRegSequenceAddress, &v);
        unsigned short read = 0;
        AccessBoardRegister(0, 0, kRegSequenceValue, &read);
        v = static_cast<unsigned short>(read | 0x4000);
        AccessBoardRegister(1, 0, kRegSequenceValue, &v);
        v = 45;
        AccessBoardRegister(1, 0, kRegSequenceAddress, &v);
        v = 0x8065;
        AccessBoardRegister(1, 0, kRegSequenceValue, &v);
    }
    // The shorter list sets the count, so an address without a value is never sent. The pairs go
    // out in the order the calculator listed them.
    const std::size_t n = std::min(calculator.AddressList.size(), calculator.ValueList.size());
    for (std::size_t i = 0; i < n; ++i) SetSiRegistedData(calculator.AddressList[i], calculator.ValueList[i]);
}

// Unlike the Si5346 path, the selection word goes to device 1 in all modes and there is no CDR
// step. It is written before the calculation, so it stays in place even when the calculation
// throws.
void ConnectionManager::CalculateAndWriteSi5347(double* fin, double* fout, E_CLOCK_MODE mode,
                                                unsigned short selection) {
    if (fin == nullptr || fout == nullptr) return;
    AccessBoardRegister(1, 1, kRegSelection, &selection);
    QXDSO::SI5347Class calculator;
    const QXDSO::Si5347Mode m =
        static_cast<int>(mode) == 5 ? QXDSO::SI5347_INPUT_2_PREDIVIDED : QXDSO::SI5347_INPUT_0;
    try {
        // The pre-divider of mode 2 goes through this open connection.
        calculator.CalculateAndWriteOutput(fin, fout, m, &m_hardwareLayer);
    } catch (...) {
        // Drops a partly filled list, so the loop below sends either the complete result or
        // nothing.
        calculator.AddressList.clear();
        calculator.ValueList.clear();
    }
    const std::size_t n = std::min(calculator.AddressList.size(), calculator.ValueList.size());
    for (std::size_t i = 0; i < n; ++i) SetSiRegistedData(calculator.AddressList[i], calculator.ValueList[i]);
}

void ConnectionManager::CalculateAndWriteSi(double* finA, double* foutA, double* finB, double* foutB,
                                            E_CLOCK_MODE mode, unsigned short selection, unsigned short channel) {
    // Board 7307 is driven by the second frequency pair alone; the first pair and the channel are
    // ignored there. All other boards take the Si5346 path with both PLLs reset.
    if (boardId == kBoardSi5347) {
        CalculateAndWriteSi5347(finB, foutB, mode, selection);
    } else {
        CalculateAndWriteSi5346(finA, foutA, finB, foutB, mode, selection, channel, SI_RESET_BOTH_PLLS);
    }
}

// Sends the pairs from the last to the first, so a list of three goes out as 2, 1, 0. A caller
// that builds its own list must put the register to be written last at the front.
bool ConnectionManager::SetPLLRegisterData(std::vector<unsigned short> addresses,
                                           std::vector<unsigned short> values) {
    bool ok = true;
    for (std::size_t i = std::min(addresses.size(), values.size()); i-- > 0;) {
        // The access stands left of the && so that it still runs after an earlier failure. One
        // failed write makes the result false but does not cut the list short.
        ok = AccessBoardRegister(1, 0, kRegPllAddress, &addresses[i]) && ok;
        ok = AccessBoardRegister(1, 0, kRegPllValue, &values[i]) && ok;
    }
    return ok;
}

// True needs both a nonzero calculator result and a successful write of all pairs. The writes
// happen before the calculator result is looked at, so false does not mean that the chip was left
// untouched.
bool ConnectionManager::CalculateAndWriteTIPLL(double* fosc, double* fout, Bandwith bandwidth) {
    if (fosc == nullptr || fout == nullptr) return false;
    QXDSO::LMX2582 calculator;
    int r = 0;
    try {
        r = calculator.CalculateOutput(fosc, fout, bandwidth);
    } catch (...) {
        return false;
    }
    const bool w = SetPLLRegisterData(calculator.AddressList, calculator.ValueList);
    return r != 0 && w;
}
