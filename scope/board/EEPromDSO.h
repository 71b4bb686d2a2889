#pragma once
// The scope's calibration store: the packet store for device type 0, typed
// access to its two single-value groups and the text cache file of the whole
// packet area.
//
// Cache file: "!QXCalibration File", "!NOT USER EDITABLE", "!Version = 2",
// "#Date = YYYY-mm-dd HH:MM:SS <dst>", then one line per packet (the main
// header first, at 130944, each next one 128 lower): the address and the 128
// bytes, every number followed by a comma.

#include "scope/board/EEPromMemory.h"

#include <cstdint>
#include <string>

class EEPromDSO : public QXDSO::EEPromMemory {
public:
    // Group 0: last-used settings, signed 32-bit values. The store only reads
    // them; any index byte passes through.
    enum LastUsedSettings_intEnum {
        LastUsedSignalCoding = 0,
        LastUsedClockMode = 1,
        LastUsedTiaGainMode = 2,
        LastUsedWavelength = 3,
        LastUsedPatternLength = 4,
        LastUsedRecordLength = 5,
        LastUsedChannelMask = 6,
        LastUsedAttenuation = 7,
    };
    // Group 2: the deskew of QAM streams 1, 2 and 3 against stream 0.
    enum QamDeskewVals_Enum {
        QamDeskewStream1 = 0,
        QamDeskewStream2 = 1,
        QamDeskewStream3 = 2,
    };

    // Ids of the per-channel calibration arrays: rate boundaries, gain A and
    // offset B per TIA gain mode, and the power-reading slopes and offsets of
    // the two power ranges, electrical and per optical wavelength band.
    enum CalibrationArrays {
        ElectricalRateBoundaries = 0,
        ElectricalGainA = 1,
        ElectricalOffsetB = 2,
        // Optical band 0; bands 1 and 2 add 10 and 20.
        OpticalRateBoundaries = 4,
        OpticalGainAHighGain = 5,
        OpticalOffsetBHighGain = 6,
        OpticalGainALowGain = 7,
        OpticalOffsetBLowGain = 8,
        OpticalAopSlopeRange1 = 9,
        OpticalAopSlopeRange2 = 10,
        OpticalAopOffsetRange1 = 11,
        OpticalAopOffsetRange2 = 12,
        // Third gain level: bands 0, 1, 2 at 35/36, 37/38, 39/40.
        OpticalGainAThirdGain = 35,
        OpticalOffsetBThirdGain = 36,
    };
    static constexpr int kOpticalBandIdStep = 10;
    static constexpr int kThirdGainBandIdStep = 2;

    static constexpr int kLastUsedSettingsGroup = 0;
    static constexpr int kQamDeskewGroup = 2;

    EEPromDSO();
    // Nothing is copied: the copy starts like a new store.
    EEPromDSO(const EEPromDSO& other);
    ~EEPromDSO();

    int GetDeviceType() override;
    // Fills the packet list from the file; true when it was accepted (its date
    // agrees with a valid board calibration date, its top address and lines
    // agree). A rejected file leaves the list empty.
    bool LoadCalibrationFromFile(std::string path) override;
    // False for an empty path or a file that could not be written.
    bool SaveCalibrationToFile(std::string path) override;

    double GetSingleValue_QamDeskewVals(QamDeskewVals_Enum index);
    // May throw "No more memory available in EEProm".
    bool SetSingleValueQamDeskewVals(QamDeskewVals_Enum index, double value);
    int32_t GetSingleValue_LastUsedSettings(LastUsedSettings_intEnum index);
};
