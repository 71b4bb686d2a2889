#pragma once
// The one board service the clock calculators need: a single board register
// access through a connection that the caller has open. The scope transport
// front end implements it; the calculators never open, close or keep it.

namespace QXDSO {

class BoardRegisterAccess {
public:
    virtual ~BoardRegisterAccess() = default;

    // One access to board register `reg` of `device` (board register address
    // word: bit 15 write, bits 14..11 device, bits 10..0 register). A non-zero
    // write flag writes *value; zero reads the register into *value. Returns
    // false when the access failed (the value is then untouched on reads).
    virtual bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg,
                                     unsigned short* value) = 0;
};

}  // namespace QXDSO
