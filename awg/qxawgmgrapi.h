#ifndef QXAWGMGRAPI_H
#define QXAWGMGRAPI_H
/* qxawgmgr_*: the waveform-generator manager. A handle owns one board driver
 * (replaced by the board's model class on connect) and a waveform builder.
 *
 * Units: line and sample rates in GHz, clock frequencies in MHz, phases in
 * degrees, skew in picoseconds, amplitudes and levels in percent; the OSR is
 * a selector (0 low, 1 high).
 *
 * Status codes: 0 success, 1 failure, 2 time-out, 3 not connected,
 * 4 invalid argument, 5 null instance, 6 calibration missing or corrupt,
 * 7 calibration does not match the channel's signal modulation, 9 clock
 * source or mode not supported by the board model. A null instance, and a
 * handle that was destroyed or never created, gives 5 before anything else is
 * looked at; a channel outside 1..4 and a null
 * pointer that would be read or written give 4. No call lets an exception
 * out: an internal failure (memory exhausted among them) gives 1.
 *
 * Clock-mode codes: 0 PLL out, 1 clock source out, 2..5 monitor output with
 * divider 1, 2, 4, 8 (any other code: monitor with divider 1).
 *
 * One thread at a time per handle. Creating a handle sets the process
 * locale; numbers in files are always written and read with a full stop. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AWGManagerInstance AWGManagerInstance;

typedef struct QXAWGManagerVersion {
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t patchVersion;
} QXAWGManagerVersion;

/* Board identity (104 bytes); every text NUL-terminated, cut to its field. */
typedef struct AWGInfoRecord {
    int16_t modelId;
    char hardwareRevision[3];
    char firmwareVersion[12];
    char ipAddress[16];
    char subnetMask[16];
    char gateway[16];
    char macAddress[18];   /* six hexadecimal groups joined by ':' */
    char serialNumber[21]; /* twenty hexadecimal digits */
} AWGInfoRecord;

/* Network settings (48 bytes), dotted-decimal texts. */
typedef struct AWGNetworkRecord {
    char ipAddress[16];
    char subnetMask[16];
    char gateway[16];
} AWGNetworkRecord;

/* Active configuration as read back from the board; per-channel arrays,
 * index 0 is channel 1. qxawgmgr_getActiveConfig writes bytes 0..331 except
 * byte 1 (`reserved`, left as the caller had it). */
typedef struct AWGConfigRecord {
    bool rateSet;
    uint8_t reserved;
    double sampleRate;     /* GHz */
    double lineRate;       /* GHz */
    double referenceClock; /* MHz */
    double clockOut;       /* MHz when positive; -1 or -2 for an undefined clock */
    int32_t osr;
    int32_t clockMode;     /* clock-mode code */
    bool channelEnabled[4];
    int64_t waveformLength[4];
    int16_t amplitudeScale[4];
    int32_t dataMode[4];   /* 0 waveform memory, 1 PRBS */
    int32_t signalModulation[4];
    int32_t prbsPattern[4];
    bool txPolarity[4];
    double filterAmplitude[4]; /* percent */
    double laneSkew[4];        /* picoseconds */
    int32_t lowFilterTaps[4][7];
    int32_t clockSource;
} AWGConfigRecord;

enum { QXAWGMGR_MAX_SAMPLES = 33600 };

/* One waveform (67,232 bytes): the first `count` samples are meaningful. */
typedef struct AWGWaveformRecord {
    int16_t samples[QXAWGMGR_MAX_SAMPLES];
    int64_t count;
    double lineRate;  /* GHz */
    int32_t osr;      /* 0 low, 1 high */
    double frequency; /* GHz; the symbol rate in GBd for PRBS */
} AWGWaveformRecord;

/* Settings common to the waveform generators (48 bytes). */
typedef struct AWGWaveformSettings {
    double lineRate;  /* GHz */
    int32_t osr;      /* 0 low (factor 1.0), 1 high (1.5); others are rejected */
    double frequency; /* GHz; the symbol rate in GBd for PRBS */
    int32_t amplitude; /* peak sample value */
    double phase;     /* degrees */
    int32_t keepLineRate; /* nonzero: adjust the frequency, keep the rate */
} AWGWaveformSettings;

/* Impairments of qxawgmgr_PRBSAdvanced (424 bytes); an enable byte is on when
 * nonzero. */
typedef struct AWGPRBSAdvancedSettings {
    uint8_t firEnable;
    int32_t firTaps[15]; /* -1000..1000 each */
    uint8_t noiseEnable;
    double noiseSigma;   /* sample units */
    uint8_t randomJitterEnable;
    double randomJitter; /* ps rms */
    uint8_t sinusoidalJitter1Enable;
    uint8_t sinusoidalJitter2Enable;
    double sinusoidalJitter1Amplitude; /* ps peak to peak */
    double sinusoidalJitter2Amplitude;
    int32_t sinusoidalJitter1Frequency; /* multiples of the pattern repetition frequency */
    int32_t sinusoidalJitter2Frequency;
    uint8_t reserved[8];
    double bandwidth;    /* GHz, limited to 35 */
    uint8_t interferenceEnable;
    double interferenceAmplitude; /* sample units */
    int32_t interferenceFrequency;
    uint8_t sparamEnable;
    char sparamFile[255]; /* Touchstone path, read within these bytes */
    int32_t portOrder;    /* 0 ports 1-2/3-4, 1 ports 1-3/2-4 */
} AWGPRBSAdvancedSettings;

/* Calibration date "%Y-%m-%d %H:%M:%S" and the calibration-valid flag. */
typedef struct AWGCalibrationInfo {
    char date[20];
    uint8_t valid;
} AWGCalibrationInfo;

/* ---- Instances, connection and settings ---- */
QXAWGManagerVersion qxawgmgr_APIVersion(void);
/* NULL when memory is exhausted. No board is contacted. */
AWGManagerInstance* qxawgmgr_createInstance(void);
/* NULL, destroyed and never-created handles are ignored. */
void qxawgmgr_destroyInstance(AWGManagerInstance* instance);
/* Drops any open connection and detects the board at the IPv4 address again. */
int qxawgmgr_connect(AWGManagerInstance* instance, const char* address);
int qxawgmgr_disconnect(AWGManagerInstance* instance);
int qxawgmgr_getInfo(AWGManagerInstance* instance, AWGInfoRecord* info);
int qxawgmgr_getActiveConfig(AWGManagerInstance* instance, AWGConfigRecord* config);
int qxawgmgr_readTemperature(AWGManagerInstance* instance, int* raw);
int qxawgmgr_setNetworkConfiguration(AWGManagerInstance* instance, const AWGNetworkRecord* network);
int qxawgmgr_setClockSource(AWGManagerInstance* instance, int source, bool apply);
int qxawgmgr_setClockMode(AWGManagerInstance* instance, int mode, bool apply, double frequencyMHz);
int qxawgmgr_setRate(AWGManagerInstance* instance, int osr, bool force, bool apply, double lineRateGHz,
                     double clockInputMHz);
int qxawgmgr_waitForSetRate(AWGManagerInstance* instance, int timeoutMs);
int qxawgmgr_setWaveform(AWGManagerInstance* instance, int channel, const AWGWaveformRecord* record, bool apply);
int qxawgmgr_setPRBS(AWGManagerInstance* instance, int channel, int pattern, bool apply);
int qxawgmgr_setEyeMode(AWGManagerInstance* instance, int channel, int modulation, bool apply);
int qxawgmgr_setTXPolarity(AWGManagerInstance* instance, int channel, bool inverted, bool apply);
int qxawgmgr_enableChannel(AWGManagerInstance* instance, int channel, bool enable, bool apply);
/* level 40..100 */
int qxawgmgr_setScalingLevel(AWGManagerInstance* instance, int channel, int level, bool apply);
/* amplitude 0..100 percent */
int qxawgmgr_setFilterAmplitude(AWGManagerInstance* instance, int channel, bool apply, double amplitude);
int qxawgmgr_setLaneSkew(AWGManagerInstance* instance, int channel, bool apply, double skewPs);
/* taps[7], -168..168 each. Also an output: once accepted, the array holds the
 * normalised taps as sent (magnitudes scaled to sum to about 168). */
int qxawgmgr_setLowFilter(AWGManagerInstance* instance, int channel, int* taps, bool apply);
/* taps[60], -127..127 each; read only */
int qxawgmgr_setHighFilter_UserDefined(AWGManagerInstance* instance, int channel, int* taps, bool apply);
int qxawgmgr_setHighFilter_AutoGenerated(AWGManagerInstance* instance, int channel, int rolloff, int pulseShaping,
                                         bool apply);
/* level 0..100 percent */
int qxawgmgr_setInnerEye(AWGManagerInstance* instance, int channel, int level, bool apply);
int qxawgmgr_setAmplitude(AWGManagerInstance* instance, int channel, bool apply, double amplitude);
int qxawgmgr_getAmplitudeLimits(AWGManagerInstance* instance, int channel, double* minimum, double* maximum);
int qxawgmgr_applyConfiguration(AWGManagerInstance* instance);
int qxawgmgr_clearConfiguration(AWGManagerInstance* instance);
/* count 1..122640; time[count] in ns, data[4 x count] row after row */
int qxawgmgr_readADCData(AWGManagerInstance* instance, int count, double* time, double* data);
int qxawgmgr_setPowerSavingMode(AWGManagerInstance* instance, bool saving);
int qxawgmgr_waitForConfiguration(AWGManagerInstance* instance, int timeoutMs);
/* Clock-out frequency in MHz (the instance is not used); -1 or -2 for an
 * undefined clock. */
double qxawgmgr_calculateClockOut(AWGManagerInstance* instance, int osr, int mode, int source, double lineRateGHz,
                                  double clockInputMHz, double frequencyMHz);

/* ---- Waveform generators: fill the record, never touch the board ----
 * 0, 4 (null record, unknown PRBS pattern, a value the builder rejects: the
 * record then holds count 0, rates 0 and the caller's OSR selector), 5. */
int qxawgmgr_customData(AWGManagerInstance* instance, int osr, const double* data, int length,
                        AWGWaveformRecord* record, double lineRate);
int qxawgmgr_dampedOscillation(AWGManagerInstance* instance, int oscillations, AWGWaveformRecord* record,
                               double damping, AWGWaveformSettings settings);
int qxawgmgr_distortedSine(AWGManagerInstance* instance, AWGWaveformRecord* record, double distortion,
                           AWGWaveformSettings settings);
int qxawgmgr_exponentialChirp(AWGManagerInstance* instance, AWGWaveformRecord* record, double startFrequency,
                              double stopFrequency, AWGWaveformSettings settings);
int qxawgmgr_exponentialFall(AWGManagerInstance* instance, AWGWaveformRecord* record, double exponent,
                             AWGWaveformSettings settings);
int qxawgmgr_exponentialRise(AWGManagerInstance* instance, AWGWaveformRecord* record, double exponent,
                             AWGWaveformSettings settings);
int qxawgmgr_gaussian(AWGManagerInstance* instance, AWGWaveformRecord* record, double width,
                      AWGWaveformSettings settings);
int qxawgmgr_halfSine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_haverSine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_linearChirp(AWGManagerInstance* instance, AWGWaveformRecord* record, double startFrequency,
                         double stopFrequency, AWGWaveformSettings settings);
int qxawgmgr_logarithmic(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_lorentz(AWGManagerInstance* instance, AWGWaveformRecord* record, double width,
                     AWGWaveformSettings settings);
int qxawgmgr_multiTone(AWGManagerInstance* instance, int tones, int phaseDistribution, AWGWaveformRecord* record,
                       double startFrequency, double phaseOffset, AWGWaveformSettings settings);
/* modulation 1 NRZ, other PAM4; pattern 0 PRBS7, 1 PRBS9, 2 PRBS11 */
int qxawgmgr_PRBSAdvanced(AWGManagerInstance* instance, int modulation, int pattern, bool grayCoding,
                          AWGWaveformRecord* record, AWGWaveformSettings settings, AWGPRBSAdvancedSettings advanced);
int qxawgmgr_PRBS(AWGManagerInstance* instance, int modulation, int pattern, bool grayCoding,
                  AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_serialData(AWGManagerInstance* instance, const int* data, int length, AWGWaveformRecord* record,
                        AWGWaveformSettings settings);
int qxawgmgr_sinc(AWGManagerInstance* instance, int lobes, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_sine(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_square(AWGManagerInstance* instance, AWGWaveformRecord* record, double dutyCycle,
                    AWGWaveformSettings settings);
int qxawgmgr_stairs(AWGManagerInstance* instance, int steps, AWGWaveformRecord* record, AWGWaveformSettings settings);
int qxawgmgr_surgePulse(AWGManagerInstance* instance, AWGWaveformRecord* record, double riseExponent,
                        double fallExponent, double width, AWGWaveformSettings settings);
int qxawgmgr_trapezoid(AWGManagerInstance* instance, AWGWaveformRecord* record, double delay, double highTime,
                       double riseTime, double fallTime, AWGWaveformSettings settings);
int qxawgmgr_triangle(AWGManagerInstance* instance, AWGWaveformRecord* record, AWGWaveformSettings settings);

/* ---- Waveform text file (the instance is not used) ----
 * export: 0, or 4 when the file cannot be written or the record's count is
 * outside 0..33600 (nothing written then). import: 0 for a complete file,
 * 4 when it cannot be read or is incomplete or inconsistent. */
int qxawgmgr_exportData(AWGManagerInstance* instance, const char* path, const AWGWaveformRecord* record);
int qxawgmgr_importData(AWGManagerInstance* instance, const char* path, AWGWaveformRecord* record);

/* ---- Features, calibration date, forward transform ---- */
/* features[0]: clock sources (bit k: source k); features[1]: clock-mode codes. */
int qxawgmgr_getSupportedFeatures(AWGManagerInstance* instance, int16_t* features);
int qxawgmgr_getCalibrationInfo(AWGManagerInstance* instance, AWGCalibrationInfo* info);
/* In-place unnormalised forward DFT of n interleaved complex values; 1 for a
 * null array or n <= 0. */
int qxawgmgr_forward(double* data, int n);

#ifdef __cplusplus
}
#endif

#endif /* QXAWGMGRAPI_H */
