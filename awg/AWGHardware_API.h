#pragma once
// AWGHardware_API: the driver object of one waveform-generator board.
//
// The driver owns one qxcommunication_* handle (an RTOS FPGA board over
// Ethernet) and reaches the board only through it. Setters do not talk to
// the board: they stage register blocks (SetBlock) and update pendingConfig;
// ApplyConfiguration sends the whole queue in one block write and reads the
// active configuration back into appliedConfig. LoadFW and
// SetNetworkConfiguration write at once.
//
// Status codes: 0 success, 1 failure, 2 time-out, 3 not connected,
// 4 invalid argument. Communication codes 0, 1, 2, 3 become 0, 1, 3, 3, any
// other code 1.
//
// The model classes (RV6350, QX6350, QX6370, AWGModels.h) derive from it and
// take over a probed base object; DetectDevice is the factory. One thread at
// a time may use an object.
//
// The virtual operations are declared in the order of the driver's table of
// operations; "Slot of" comments mark where the clock, transceiver,
// calibration and ADC operations take their places.

#include "awg/AWGCorrectionTables.h"
#include "awg/AWGHardwareTypes.h"
#include "comm/BoardRecords.h"
#include "comm/QXCommunication.h"

#include <cstdint>
#include <ctime>
#include <vector>

class AWGHardware_API {
public:
    AWGHardware_API();
    AWGHardware_API& operator=(const AWGHardware_API&) = delete;
    virtual ~AWGHardware_API();

    // Connection and raw block transfers.
    virtual int Connect(const char* address);
    virtual int Disconnect();
    virtual bool IsConnected();
    virtual int BlockWrite(int count, BlockInfo* blocks, unsigned char* data);
    virtual int BlockRead(int count, BlockInfo* blocks, unsigned char* data);

    // Identity and configuration read-back.
    virtual int GetBoardInfo(AWGBoardInfo* info);
    virtual int GetActiveConfig(AWGConfigurationSettings* settings, bool readFromBoard);
    virtual int ReadTemperature(int* raw);
    virtual int SetNetworkConfiguration(const char* address, const char* mask, const char* gateway);
    virtual int LoadFW(bool powerSaving);
    // Slot of SetSilabClock (clock-chip programming).
    virtual int SendAWGData(int channel, short const* samples, unsigned long count, double lineRate,
                            AWGHARDWARE_OSR osr, bool apply);
    virtual int SendPRBSData(int channel, AWGHARDWARE_PATTERNTYPE pattern, bool apply);
    virtual int SetEyeMode(int channel, AWGHARDWARE_SIGMODULATION modulation, bool apply);
    virtual int SetTXPolarity(int channel, bool inverted, bool apply);
    // Slots of SetTransceiver, WaitForSetTransceiver (line rate and transceiver).
    virtual int EnableChannel(int channel, bool enable, bool apply);
    virtual int SetAmplitudeScale(int channel, int level, bool apply);
    // Slots of SetClockSource, SetClockMode (clock source and clock-out mode).
    virtual int SetFilterAmplitude(int channel, double percent, bool apply);
    virtual int SetLaneSkew(int channel, double skewPs, bool apply);
    virtual int SetLowSRFilter(int channel, int* taps, bool apply);
    virtual int SetHighSRFilter(int channel, int* taps, bool apply);
    virtual int SetHighSRFilter(int channel, AWGHARDWARE_ROLLOFF rolloff, AWGHARDWARE_PULSESHAPING shaping,
                                bool apply);
    virtual int SetInnerEye(int channel, int levelPercent, bool apply);
    // Slot of SetAmplitude (amplitude through the calibration).

    // Staging queue.
    virtual int ApplyConfiguration();
    virtual int ReapplyConfiguration(bool apply);
    virtual void ClearConfiguration();
    // Slots of SetCalibration, SaveCalibrationToFlash (calibration image).
    virtual int WaitForConfiguration(int timeoutMs);
    // Slots of GetCalAmpLimits, ReadCalibration, GetCalibrationInfo (calibration
    // image) and ReadADCData (ADC capture).
    virtual int SetPowerSavingMode(bool powerSaving);
    virtual AWGFwOptions GetFwOptions();
    // Slot of UpdateDeviceClockOut (clock-out frequency).
    virtual void SetBlock(int count, BlockInfo* blocks, unsigned char* data);
    virtual int SetSRCValues();
    // Slots of GetSupportedClockSourceMessage, GetSupportedClockModeMessage,
    // SetClockRegisters (clock programming).
    virtual void GetActiveClockConfig(AWGConfigurationSettings* settings);
    // Slots of LoadCalibration, CalculateTaps (amplitude calibration).
    virtual bool FindAndRemoveAddress(unsigned int address);

    // Connects a base object to the board at `address`, reads its identity and
    // replaces it by the matching model class. `device` always receives an
    // object the caller then owns (also on a non-zero result).
    static int DetectDevice(const char* address, AWGHardware_API*& device);

    // Read-only view of the staged queue, in queue order.
    const std::vector<uint32_t>& StagedAddresses() const;
    const std::vector<std::vector<uint8_t>>& StagedPayloads() const;
    const char* ModelName() const { return modelName; }

protected:
    // Take-over: the new object takes the handle, configuration records,
    // calibration tables and staged queue of `source`, which keeps none of
    // them (model name, capability words and correction tables are the new
    // object's own).
    AWGHardware_API(AWGHardware_API& source);

    struct StagedQueue {
        std::vector<uint32_t> stagedAddresses;
        std::vector<std::vector<uint8_t>> stagedPayloads;
    };

    // Stages one block with the given payload (one SetBlock call).
    void StageBlock(uint32_t address, const std::vector<uint8_t>& payload);
    // Stages several blocks, payloads one after another, in one SetBlock call.
    void StageBlocks(const std::vector<BlockInfo>& blocks, const std::vector<uint8_t>& data);
    int ApplyIf(bool apply) { return apply ? ApplyConfiguration() : 0; }
    StagedQueue& Queue();
    void EmptyQueue();
    // Model name (at most 15 characters) and capability words of a model class.
    void SetModel(const char* name, uint16_t sourceCaps, uint16_t modeCaps, uint16_t options);
    // Points the correction members at a table; returns its length.
    int UseCorrectionTable(const AWGCorrection::Table& table);
    // One block read of n (1..8) big-endian 16-bit words from `address`; false on failure.
    bool ReadWords(uint32_t address, uint16_t* words, int n);

    CommunicationHandle* commHandle;
    bool connected;
    AWGConfigurationSettings pendingConfig;
    AWGConfigurationSettings appliedConfig;
    int32_t channelCount;
    double calRateThreshold;
    // Calibration: loaded flag; [8][5][7] coefficients, [8][5][8] tap words,
    // [8][5] limits; the calibration date; the calibration mode.
    bool calLoaded;
    double*** calCoefficients;
    int*** calTapWords;
    int** calLimits;
    tm* calDate;
    int32_t calMode;
    StagedQueue* queue;
    char modelName[16] = "QX";
    // Frequency-response correction (frequency Hz, linear gain, phase rad).
    const double* srcFrequencies = nullptr;
    const double* srcMagnitudes = nullptr;
    const double* srcPhases = nullptr;
    int32_t srcSize = 0;
    uint16_t clockSourceCaps = 3;
    uint16_t clockModeCaps = 5;
    uint16_t optionCaps = 1;

private:
    // The upload after its checks: correction, conversion and staging.
    int CorrectAndStage(int channel, short const* samples, int n, double lineRate, AWGHARDWARE_OSR osr, bool apply);
    void AllocateCalibration();
    void ReleaseCalibration();
};

// True for four decimal numbers of at most 255 separated by single
// non-blank characters, with nothing after the fourth (leading blanks and
// blanks before each number are skipped).
bool isValidIPAddress(const char* text);
