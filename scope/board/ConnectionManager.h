#pragma once
// The scope side's board manager: the single owner of a scope board
// connection (transport front end and calibration store), the board identity,
// register and daughter-card access, the optical front end and power reading,
// the calibration factors and the code-to-volt conversion, the TIA gain and
// optical bandwidth control, the QAM de-embedding and stream deskew, and the
// sample acquisition from a board or from playback files.
//
// Source files:
//   ConnectionManager.cpp              object, connection, identity, registers, scope mode, AOP
//   ConnectionManager_Calibration.cpp  calibration vectors, override file, old layout, conversion
//   ConnectionManager_TiaGain.cpp      TIA gain words and KW19 bandwidth registers
//   ConnectionManager_Cma.cpp          QAM de-embedding filter and stream deskew
//   ConnectionManager_Acquisition.cpp  captures, averaging, playback, records of volts
//   CmaDeembeddingTables.cpp           the connector and host impulse-response tables
//   ConnectionManager_ClockChips.cpp   clock-path selection and clock-chip register lists

#include "clock/LMX2582.h"
#include "clock/SiliconLabsModes.h"
#include "scope/api/ScopeEnums.h"
#include "scope/board/EEPromDSO.h"
#include "scope/board/HardwareLayer.h"
#include "scope/board/TextLines.h"
#include "signal/Filters.h"
#include "signal/JitterDeembeddingPARAMS.h"
#include "signal/MathFunctions.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Wavelength band of the optical calibration: 0 below 1000 nm, 1 up to below
// 1400 nm, 2 from 1400 nm.
int GetOpticalWaveLengthIndex(int wavelengthNm);

// The connector and host impulse responses of the QAM de-embedding: 65,536
// taps each, one every 635/8192 ps (5080 ps in all), as new vectors.
std::vector<double> GetDeembeddingFilterConnector();
std::vector<double> GetDeembeddingFilterHost();

class ConnectionManager {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kCalibrationGroups = 7;
    static constexpr int kOldLayoutValues = 32;
    // Gain A and offset B of a channel or rate range without calibration.
    static constexpr double kDefaultGainA = 1.0;
    static constexpr double kDefaultOffsetB = 0.1;
    // Tap spacing of the two de-embedding tables, picoseconds.
    static constexpr double kDeembeddingTableStepPs = 0.0775146484375;

    ConnectionManager();
    // The copy knows the same board and connection but holds no socket and no
    // calibration: see the source for the members taken over.
    ConnectionManager(const ConnectionManager& other);
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    virtual ~ConnectionManager();

    // ---- Connection and identity --------------------------------------------------
    // Port 7 with the SoC flag, else 6653; reads the identity and selects the
    // board settings on success. Addresses of 256 characters or more are refused.
    bool Connect(std::string address, bool socBoard);
    // A record whose address does not end within its 256 characters is refused.
    bool Connect(QXDSO::ConnectionParams params, bool readIdentity);
    bool Disconnect();
    // Registers 30, 20, 12 and 31 of device 0, in this order.
    int GetBoardId();
    bool AccessBoardRegister(unsigned short write, unsigned short device, unsigned short reg, unsigned short* value);
    // Select/data pair (35, 36) for connection types 1 and 2, else (32, 33).
    bool AccessDaughterCardRegister(unsigned short write, unsigned short reg, unsigned short* value);
    // Pair (35, 36) with the flag, else (32, 33).
    bool AccessDaughterCardRegister(unsigned short write, unsigned short reg, unsigned short* value, bool secondPair);
    // False only for the legacy capture mode switch (which a legacy board
    // does not have) or a failed write; true without traffic for boards that
    // need no switch.
    bool SetBoardInDSOMode();
    void RetreiveOpticalTranceiverType(bool read);
    bool IsAopReadingAvailable(bool optical);
    bool activateAop(bool lowRange);
    // The raw power code.
    double ReadAOP();
    // The optical power in microwatts (0, never NaN, when not available).
    double ReadAOP(bool optical, double slope, double offset, bool rangeControl, double thresholdDbm,
                   bool& rangeFlag, int channel, double rateGbps);
    int SendBinaryData(const uint8_t* image, int length, int timeoutSeconds);

    // ---- Calibration store on a connection of its own -----------------------------
    // Every operation that opens a connection for the calibration store goes
    // through here: connects with the record (identity reading as asked),
    // lends the connection to the store, runs work and disconnects on every
    // path. False when the connection fails, work gives false or throws.
    // The store's image is loaded again first when `freshImage` is set or
    // when the record reaches another board than the image's (LendConnection).
    bool WithCalibrationStore(const QXDSO::ConnectionParams& params, bool readIdentity, bool freshImage,
                              const std::function<bool()>& work);
    // Runs work on a separate manager connected to the record with identity
    // reading and a fresh image, at this manager's data rate; it has no cache
    // file, except that work that `writes` to this manager's own board keeps
    // that board's cache file. This manager, its factors and the board
    // identity it knows stay exactly as they were; so does its store, except
    // that work that `writes` to its own board or to the board whose image
    // the store holds leaves that image to be loaded again before its next use.
    bool WithOtherBoard(const QXDSO::ConnectionParams& params, bool writes,
                        const std::function<bool(ConnectionManager&)>& work);

    // ---- Calibration factors and conversion ---------------------------------------
    int getRateRangeIndx(int channel, double rateGbps);
    double AddAttenuation(double x);
    double RemoveAttenuation(double x);
    double ReturnYWithFactor(double code, double a, double b, double aop);
    double ReturnYWithoutFactor(double y, double a, double b, double aop);
    // False also when the store's packet area is full.
    bool SetCalValues(int channel, EEPromDSO::CalibrationArrays id, std::vector<double> values);
    std::vector<double> GetCalValues(int channel, EEPromDSO::CalibrationArrays id);
    void GetCalRateBoundaries(int channel, bool optical, int wavelength);
    void GetCalibrationFactors(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode);
    bool SetCalibrationFactors(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode, bool withAop);
    void InitializeCalibrationVectors(int channel);
    bool LoadAllCalibrations(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode);
    // With a file: the override file replaces the factors of channels 0..3;
    // false (factors kept) when it cannot be opened or gives no usable A.
    bool ReadCalibValues(bool optical, int wavelength, E_TIA_GAIN_MODE mode, std::vector<std::string> files);
    bool ReadCalibValues(bool optical, int wavelength, E_TIA_GAIN_MODE mode);
    // out[g] points at the 8 channel vectors of group g (valid while the manager lives).
    bool GetAllCalibrations(std::vector<double>** out, bool optical, int wavelength, E_TIA_GAIN_MODE mode);
    bool SetAllCalibrations(std::vector<double>** in);
    bool ReadScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode, double& a, double& b,
                              double& slope1, double& offset1, double& slope2, double& offset2);
    bool ReadScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode, double& a, double& b);
    bool WriteScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode, double a, double b,
                               double slope1, double offset1, double slope2, double offset2);
    bool WriteScopeCalibration(int channel, bool optical, int wavelength, E_TIA_GAIN_MODE mode, double a, double b);
    bool GetScopeCalibration(int channel, double* values32);
    bool GetOpticalScopeCalibration(int channel, double* values32);
    bool SetScopeCalibration(int channel, const double* values32);
    bool SetOpticalScopeCalibration(int channel, const double* values32);
    bool ReadScopeOldCalibration(int channel, bool optical, int wavelength, double& a, double& b, double& slope1,
                                 double& offset1, double& slope2, double& offset2);
    bool ReadScopeOldCalibration(int channel, bool optical, int wavelength, double& a, double& b);
    bool WriteScopeOldCalibration(int channel, bool optical, int wavelength, double a, double b, double slope1,
                                  double offset1, double slope2, double offset2);
    bool WriteScopeOldCalibration(int channel, bool optical, int wavelength, double a, double b);

    // ---- TIA gain and optical bandwidth -------------------------------------------
    int __SetAdvancedTIAGainLevels(const int* levels, int flags, int n);
    bool __GetAdvancedTIAGainValue(int& value);
    void ControlTIAGain(bool unused, int wavelength, bool control, double threshold1Dbm, E_TIA_GAIN_MODE& mode,
                        int channel, E_SIGNAL_CODING coding, double aop, E_TIA_GAIN_CAL_MODE calMode,
                        double threshold2Dbm);
    void OptimizeOpticalToElectricalBandwidth(bool control, double threshold1Dbm, int channel, int wavelength,
                                              E_TIA_GAIN_MODE& mode, double aop, double selectionKey,
                                              E_TIA_GAIN_CAL_MODE calMode, double threshold2Dbm);
    void ConfigureKW19BWRegisters(std::vector<double> keys, std::vector<int> addresses, std::vector<int> values,
                                  double selectionKey);

    // ---- QAM de-embedding and deskew ----------------------------------------------
    bool EnableCmaDeembedding(bool connector, bool host);
    bool ConfigureCmaDeembedding(int patternLength, double rateGbps, int recordLength);
    bool PrepareCmaDeembedding();
    static void InterpolateFilter(std::vector<double>& filter, double sourceStep, double targetStep);
    bool DeembedCma(std::vector<double>& stream);
    static void CircularShift(int k, std::vector<double>& stream);
    void ApplyDeskewingOnCmaDData(std::vector<double>& s1, std::vector<double>& s2, std::vector<double>& s3);
    bool ReadDeskewingValsForCMA(std::string address);
    bool ReadDeskewingValsForCMA(QXDSO::ConnectionParams params);
    bool ReadDeskewingValsForCMA();

    // ---- Clock chips -----------------------------------------------------------------
    // All of them work on the caller's open connection.
    // Clock modes 2 and 4 give Si5346 mode 2, 3 gives 0, every other value 1.
    static Si5436Mode GetSi5436Mode(E_CLOCK_MODE mode);
    // Chip register through the pair (262, 263), device 1 on board 7302 and
    // device 0 otherwise; the result of the value write.
    bool SetSiRegistedData(int address, int value);
    // Reads chip register `address` through the pair (262, 263) of device 0;
    // 0 when an access fails.
    unsigned short GetSi5326(int address);
    void SetCdrChannelIfNeeded(unsigned short channel, E_CLOCK_MODE mode, unsigned short value);
    void CalculateAndWriteSi5346(double* finA, double* foutA, double* finB, double* foutB, E_CLOCK_MODE mode,
                                 unsigned short selection, unsigned short channel, SiPLLsToReset reset);
    void CalculateAndWriteSi5347(double* fin, double* fout, E_CLOCK_MODE mode, unsigned short selection);
    // Board 7307: the Si5347 with the second pair; every other board the Si5346.
    void CalculateAndWriteSi(double* finA, double* foutA, double* finB, double* foutB, E_CLOCK_MODE mode,
                             unsigned short selection, unsigned short channel);
    // LMX2582 registers through the pair (265, 266), last position first;
    // true when every write succeeded. Lists of unequal length write the
    // positions both hold.
    bool SetPLLRegisterData(std::vector<unsigned short> addresses, std::vector<unsigned short> values);
    bool CalculateAndWriteTIPLL(double* fosc, double* fout, Bandwith bandwidth);

    // ---- Acquisition ---------------------------------------------------------------
    int SamplesToSkip(E_SIGNAL_CODING coding, bool playback);
    // The most samples one capture of a channel can deliver over the
    // connection record: the board's record limit (512 blocks of 512 samples
    // on the legacy board, 32764 on the SoC board), or in playback the
    // round(record factor x 512) samples of the record the playback reader
    // fills (0 for a record factor GetData refuses).
    static int CaptureSampleLimit(const QXDSO::ConnectionParams& params, double recordFactor);
    bool GetScopeSamples(uint8_t channel, int n, uint16_t* codes, bool legacyAlternative, bool captureByte,
                         int captureCount, bool fastRead, bool extendedCapture);
    bool GetSamplesAll(int n, uint16_t** codes, bool legacyAlternative, bool captureByte, int captureCount,
                       bool fastRead, bool extendedCapture);
    // The pointer is replaced by a new array of count / k codes (new[]) that
    // the caller owns; the old array is left to the caller.
    void PerformSoftwareAveraging(uint16_t*& codes, int count, int k);
    void PerformSoftwareAveraging(std::vector<uint16_t>& codes, int k);
    void SortQAMData(int n, const std::vector<double>& key, std::vector<double>& values);
    bool GetData(int channel, std::vector<double> qamSortKey, std::vector<double>& eyeTime,
                 std::vector<double>& patternPhase, std::vector<double>& volts, std::vector<double>& qam0,
                 std::vector<double>& qam1, std::vector<double>& qam2, std::vector<double>& qam3, double recordFactor,
                 bool optical, double attenuationDb, std::vector<std::string> playbackFiles, int patternLength,
                 double rateGbps, double samplingMHz, bool removePj, bool& aopRangeFlag, E_SIGNAL_CODING coding,
                 int recordLengthLimit, bool aopRangeControl, double aopThresholdDbm, bool captureByte,
                 int averagingCount, bool fastRead, bool extendedCapture, bool tiaControl, double tiaThreshold1Dbm,
                 E_TIA_GAIN_MODE& tiaMode, int wavelength, E_TIA_GAIN_CAL_MODE tiaCalMode, double tiaThreshold2Dbm,
                 double bandwidthSelectionRate);
    bool GetDataAll(std::vector<double>* volts, int n, bool optical, double attenuationDb, int patternLength,
                    double rateGbps, double samplingMHz, bool removePj, bool& aopRangeFlag, E_SIGNAL_CODING coding,
                    int recordLengthLimit, bool aopRangeControl, double aopThresholdDbm, bool boardAveraging,
                    int averagingCount, bool fastRead, bool extendedCapture, bool tiaControl,
                    double tiaThreshold1Dbm, E_TIA_GAIN_MODE& tiaMode, int wavelength,
                    E_TIA_GAIN_CAL_MODE tiaCalMode, double tiaThreshold2Dbm, double bandwidthSelectionRate);

    // ---- State the scope API reaches ----------------------------------------------
    // The AOP slope and offset of a channel at its rate range: 1 and 0 when
    // the first-range vectors do not reach the range, a NaN counting as 0.
    void AopFactors(int channel, double rateGbps, bool rangeFlag, double& slope, double& offset);
    QXDSO::HardwareLayer& Hardware() { return m_hardwareLayer; }
    EEPromDSO& CalibrationStore() { return m_eeprom; }
    const QXDSO::ConnectionParams& Params() const { return m_connectionParams; }
    QXDSO::ConnectionParams& Params() { return m_connectionParams; }
    bool Soc() const { return m_soc; }
    bool ExtendedRead() const { return m_extendedRead; }
    bool Register30Marker() const { return m_register30Is50; }
    int OpticalFrontEndType() const { return m_opticalType; }
    int AopRegisterFlag() const { return m_aopRegisterFlag; }
    bool OpticalFlag() const { return m_optical; }
    void SetOpticalFlag(bool optical) { m_optical = optical; }
    const std::vector<double>& CmaFilter() const { return m_cmaFilter; }
    const double* QamDeskew() const { return m_qamDeskew; }
    int PlaybackFileIndex() const { return m_playbackIndex; }
    // Calibration vector of a group (0..6) and channel (0..7); other indices
    // give an empty scratch vector that nothing reads.
    std::vector<double>& CalibrationVector(int group, int channel) {
        if (group < 0 || group >= kCalibrationGroups || !ValidChannel(channel)) {
            m_scratch.clear();
            return m_scratch;
        }
        return m_cal[group][channel];
    }
    // The three words of a front-end type (modes 1, 0, 2); nullptr for a type without a TIA.
    const int* TiaGainWords(int frontEndType) const;

    Filters filters;
    JitterDeembeddingPARAMS jitterDeembeddingParams;

private:
    int m_opticalType = 0;
    int m_aopRegisterFlag = 0;
    double m_oldLayout[kOldLayoutValues] = {};

public:
    double attenuation = 0;  // dB

private:
    bool m_optical = false;

public:
    double lastAop = 0;                     // microwatts
    double aopPerChannel[kMaxChannels] = {};  // microwatts

private:
    TextLines m_reader;  // the text file reader of playback and calibration files
    uint64_t m_powerExponentBits = 0;  // the last attenuation power: 10^0 = 1
    double m_power = 1.0;
    int m_playbackIndex = 0;

public:
    int boardId = -1;
    int boardRevision = 0;

private:
    bool m_extendedRead = false;
    bool m_register30Is50 = false;
    EEPromDSO m_eeprom;
    QXDSO::HardwareLayer m_hardwareLayer;

public:
    int signalCoding = 1;  // E_SIGNAL_CODING

private:
    std::vector<double> m_cmaFilter;
    double m_qamDeskew[3] = {};
    std::vector<double> m_cal[kCalibrationGroups][kMaxChannels];

public:
    // KW19 bandwidth tables, filled by the scope API's loader: the shared
    // register addresses, and per gain mode the keys and register values.
    std::vector<int> bwAddresses;
    std::vector<double> bwKeysHighGain;
    std::vector<int> bwValuesHighGain;
    std::vector<double> bwKeysLowGain;
    std::vector<int> bwValuesLowGain;
    std::vector<double> bwKeysThirdGain;
    std::vector<int> bwValuesThirdGain;

private:
    QXDSO::ConnectionParams m_connectionParams;

public:
    int currentTiaGainWord = 0;

private:
    bool m_cmaConnector = false;
    bool m_cmaHost = false;
    int m_cmaPatternLength = 0;
    double m_rateGbps = 0;
    int m_cmaRecordLength = 0;
    bool m_soc = false;
    // The board (address and connection type) whose image the store holds.
    QXDSO::ConnectionParams m_storeBoard;
    std::vector<double> m_scratch;
    // Rows: front-end types 2, 4, 3, 6; columns: gain modes 1, 0, 2.
    int m_tiaGainWords[4][3] = {{1489, 1985, 2481}, {1240, 1737, 2233}, {1240, 1737, 2233}, {819, 1638, 2457}};

    // ---- helpers ----
    static bool ValidChannel(int channel) { return channel >= 0 && channel < kMaxChannels; }
    double PowerOfTen(double exponent);
    static bool ValidMode(int mode) { return mode >= 0 && mode <= 2; }
    // Lends the connection to the store; an image loaded from another board
    // (address or connection type) than the connection's is loaded again.
    void LendConnection();
    // The same board: address and connection type.
    static bool SameBoard(const QXDSO::ConnectionParams& a, const QXDSO::ConnectionParams& b);
    // The record's address ends within its 256 characters (longer ones are refused, not cut).
    static bool AddressFits(const QXDSO::ConnectionParams& params);
    // The word of a gain mode for the current front-end type (0 without a TIA).
    int TiaWord(int mode) const;
    // Writes daughter registers 17 and 18 for the word when they differ.
    void WriteTiaWord(int word, unsigned short& reg17, unsigned short& reg18);
    // Rate-range entry of a vector with a fallback for a missing or NaN entry.
    static double Entry(const std::vector<double>& v, int r, double fallback);
    bool OldLayoutTransfer(int channel, bool optical, double* values32, bool write);
    void ReadPlaybackFile(const std::vector<std::string>& files, std::vector<uint16_t>& raw, double recordFactor,
                          int n);
    bool QamRecord(int channel, int r, int skip, const std::vector<uint16_t>& raw, double aop,
                   const std::vector<double>& qamSortKey, std::vector<double>& eyeTime,
                   std::vector<double>& patternPhase, std::vector<double>& volts, std::vector<double>* streams[4],
                   bool removePj, int patternLength, double recordFactor, double rateGbps, double samplingMHz);
};
