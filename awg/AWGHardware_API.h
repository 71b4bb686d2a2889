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
// operations.

#include "awg/AWGCorrectionTables.h"
#include "awg/AWGHardwareTypes.h"
#include "comm/BoardRecords.h"
#include "comm/QXCommunication.h"

#include <cstdint>
#include <ctime>
#include <string>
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
    // Programs the clock synthesiser for an output of clockHz from an input of
    // inputMHz (156.25 MHz with the INTERNAL source). Without force nothing is
    // staged when the frequencies are unchanged. 1 when the calculator gives
    // no register list.
    virtual int SetSilabClock(double clockHz, double inputMHz, bool force, bool apply);
    virtual int SendAWGData(int channel, short const* samples, unsigned long count, double lineRate,
                            AWGHARDWARE_OSR osr, bool apply);
    virtual int SendPRBSData(int channel, AWGHARDWARE_PATTERNTYPE pattern, bool apply);
    virtual int SetEyeMode(int channel, AWGHARDWARE_SIGMODULATION modulation, bool apply);
    virtual int SetTXPolarity(int channel, bool inverted, bool apply);
    // Line rate in Hz (25e9..65e9): picks the transceiver configuration whose
    // rate is nearest the request (reference 156.25 MHz with autoClock, which
    // also programs the synthesiser, else the current reference clock) and
    // stages the rate registers. Without autoClock the achieved rate is
    // written back into *lineRate. 4 for a null, non-finite or out-of-range
    // rate, or an input clock outside 5..1400 MHz with a non-internal source;
    // 1 when no configuration is nearest (a reference clock that is not a
    // number).
    virtual int SetTransceiver(double* lineRate, AWGHARDWARE_OSR osr, double inputMHz, bool force, bool autoClock,
                               bool apply, bool reapply);
    // Polls the transceiver-busy register every 100 ms: 0 once idle, 2 after
    // the time-out, or the code of a failed read.
    virtual int WaitForSetTransceiver(int timeoutMs);
    virtual int EnableChannel(int channel, bool enable, bool apply);
    virtual int SetAmplitudeScale(int channel, int level, bool apply);
    // Clock source and clock-out mode; 9 when the model does not support them.
    virtual int SetClockSource(AWGHARDWARE_CLOCKSOURCE source, bool apply);
    virtual int SetClockMode(AWGHARDWARE_CLOCKMODE mode, int divider, double frequencyMHz, bool apply);
    virtual int SetFilterAmplitude(int channel, double percent, bool apply);
    virtual int SetLaneSkew(int channel, double skewPs, bool apply);
    virtual int SetLowSRFilter(int channel, int* taps, bool apply);
    virtual int SetHighSRFilter(int channel, int* taps, bool apply);
    virtual int SetHighSRFilter(int channel, AWGHARDWARE_ROLLOFF rolloff, AWGHARDWARE_PULSESHAPING shaping,
                                bool apply);
    virtual int SetInnerEye(int channel, int levelPercent, bool apply);
    // Output amplitude through the calibration: low-rate filter taps and filter
    // amplitude of the channel's calibration entry.
    virtual int SetAmplitude(int channel, double amplitude, bool apply);

    // Staging queue.
    virtual int ApplyConfiguration();
    virtual int ReapplyConfiguration(bool apply);
    virtual void ClearConfiguration();
    // Calibration tables, indexed [channel - 1][mode]: 8 x 5 entries of 7
    // coefficients, 8 taps and one tap count. SetCalibration replaces the
    // tables in memory; SaveCalibrationToFlash writes a new image to the board
    // and leaves the tables as they are. 4 for a null table.
    virtual int SetCalibration(double*** coefficients, int*** taps, int** counts);
    virtual int SaveCalibrationToFlash(double*** coefficients, int*** taps, int** counts);
    virtual int WaitForConfiguration(int timeoutMs);
    // Calibrated amplitude range of a channel at the current line rate.
    virtual int GetCalAmpLimits(int channel, double* minimum, double* maximum);
    // Copies of the tables and the calibration date (read from the board when
    // not loaded yet or with force).
    virtual int ReadCalibration(double*** coefficients, int*** taps, int** counts, tm* date, bool force);
    virtual int GetCalibrationInfo(tm* date, bool* loaded, bool force);
    // Captures `count` (1..122640) samples of each of the four ADC rows:
    // times[count] in nanoseconds, samples[4 x count] row after row.
    virtual int ReadADCData(int count, double* times, double* samples);
    virtual int SetPowerSavingMode(bool powerSaving);
    virtual AWGFwOptions GetFwOptions();
    // Recomputes the clock-out frequency from the pending settings and stages
    // it when it changed.
    virtual int UpdateDeviceClockOut(double frequencyHz, bool apply);
    virtual void SetBlock(int count, BlockInfo* blocks, unsigned char* data);
    virtual int SetSRCValues();
    // " Only ... options are supported" texts from the capability words.
    virtual std::string GetSupportedClockSourceMessage();
    virtual std::string GetSupportedClockModeMessage();
    // Stages the synthesiser's register list (addresses at 0x200, values at
    // 0xCAA) for the given input and output (MHz); *pairCount receives the
    // number of pairs, 0 when nothing was staged.
    virtual void SetClockRegisters(double inputMHz, double outputMHz, int* pairCount);
    virtual void GetActiveClockConfig(AWGConfigurationSettings* settings);
    // Reads and checks the calibration image (once, or again with force):
    // 0, 6 for a sum mismatch, or the code of a failed read.
    virtual int LoadCalibration(bool force);
    // Taps and filter level for an amplitude from the entry [channel - 1][mode].
    virtual int CalculateTaps(int channel, double amplitude, AWGHARDWARE_CALMODE mode, int* taps, double* level);
    virtual bool FindAndRemoveAddress(unsigned int address);

    // Connects a base object to the board at `address`, reads its identity and
    // replaces it by the matching model class. `device` always receives an
    // object the caller then owns (also on a non-zero result).
    static int DetectDevice(const char* address, AWGHardware_API*& device);

    // Clock-out frequency (Hz) of a setting, -1 when undefined (-2 for an
    // undefined monitor clock doubled at low OSR).
    static double CalculateClockValue(double lineRate, AWGHARDWARE_OSR osr, AWGHARDWARE_CLOCKMODE mode,
                                      AWGHARDWARE_CLOCKSOURCE source, int divider, double inputHz,
                                      double frequencyHz);

    // Calibration table selected by the line rate (0 or 2).
    AWGHARDWARE_CALMODE GetCalMode();
    // Scaling reference of the channel's calibration entry over its amplitude
    // scale (and over 1.2 for an image without a calibration mode); NaN for a
    // channel outside 1..4.
    double GetCalScalingFactor(int channel);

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
    // Reads `length` (1 or 2) bytes at `address` every 100 ms until the last
    // one is 0 (0), the time-out passes (2) or a read fails (its code).
    int PollUntilIdle(uint32_t address, int length, int timeoutMs);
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
    // Calibration: loaded flag; [8][5][7] coefficients, [8][5][8] tap words
    // (seven taps and the scaling reference), [8][5] tap counts; the
    // calibration date; the calibration mode.
    bool calLoaded;
    double*** calCoefficients;
    int*** calTapWords;
    int** calTapCounts;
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
