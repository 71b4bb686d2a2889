/*
 * Turns raw 16-bit codes, captured from a board or read from a text file, into records of volts.
 * Live data takes a fixed path: read the optical power, set gain and bandwidth, capture, average,
 * then convert with the channel's A and B. Playback fills the same code buffer from a file and
 * joins the path at the conversion. QAM codings branch off there, splitting the codes into four
 * streams that are sorted, de-embedded and deskewed. The paths share the calibration vectors, the
 * connection record and the playback position held in the manager. A successful record is
 * delivered twice in a row, so its vector is 2m long.
 */
#include "scope/board/ConnectionManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kBlockSamples = 512;
// Largest record in blocks the legacy and the SoC board capture.
constexpr int kLegacyMaxBlocks = 512;
constexpr int kSocMaxBlocks = 32764;
constexpr unsigned short kRegArm = 0;
constexpr int kReadParameter = 100;
constexpr long kExtendedCaptureTimeoutSeconds = 4;
// As the channel argument of GetScopeSamples this asks for the whole interleaved capture. It works
// on connection type 1 only; on type 0 the value 255 fails the channel range check.
constexpr uint8_t kAllChannels = 255;
constexpr const char* kSamplesHeader = "[SAMPLES]";
constexpr double kDefaultA = ConnectionManager::kDefaultGainA;
constexpr double kDefaultB = ConnectionManager::kDefaultOffsetB;

bool QamCoding(int coding) { return coding == QAM4 || coding == QAM16; }

// A playback value turned into a code: 0..65535, NaN gives 0.
uint16_t SaturatedCode(double code) {
    // The negated comparison is also true for NaN. Both limits are tested before the cast because
    // converting an out-of-range double to an integer is undefined.
    if (!(code > 0)) return 0;
    if (code >= 65535) return 65535;
    return static_cast<uint16_t>(code);
}

// Averages k consecutive records of count / k codes each.
std::vector<uint16_t> AverageRecords(const uint16_t* codes, std::size_t count, int k) {
    // The records lie one after another, so code i of record j is at i + j * c. A remainder is
    // left out: 10 codes with k = 3 give c = 3, and code 9 is not used. k must be at least 1,
    // which the callers check.
    const std::size_t c = count / static_cast<std::size_t>(k);
    std::vector<uint16_t> out(c);
    for (std::size_t i = 0; i < c; ++i) {
        unsigned sum = 0;
        // Each code is divided before it is added, in integers, so the sum stays within 65535 and
        // fits the 16-bit result. The fraction of each code is dropped: 100, 101 and 102 with k =
        // 3 give 33 + 33 + 34 = 100.
        for (int j = 0; j < k; ++j) sum += codes[i + static_cast<std::size_t>(j) * c] / static_cast<unsigned>(k);
        out[i] = static_cast<uint16_t>(sum);
    }
    return out;
}

// The record held twice in a row.
void Duplicate(std::vector<double>& v, std::size_t m) {
    // The resize comes first so that the second half exists before the copy writes to it. The
    // caller must have brought v to m values, otherwise zeros are duplicated as samples.
    v.resize(2 * m);
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.begin() + static_cast<std::ptrdiff_t>(m));
}

}  // namespace

int ConnectionManager::SamplesToSkip(E_SIGNAL_CODING coding, bool playback) {
    // A live QAM capture drops nothing, because its codes are taken in groups of four from the
    // very first one. QAM playback falls through to the rule by connection type.
    if (QamCoding(coding) && !playback) return 0;
    return m_connectionParams.connectionType == 1 ? 0 : 2;
}

int ConnectionManager::CaptureSampleLimit(const QXDSO::ConnectionParams& params, double recordFactor) {
    if (params.playback) {
        // NaN and 0 are refused by the negated test. The upper bound is the SoC limit for playback
        // on either connection type, the same test GetData makes, so the two must change together.
        if (!(recordFactor > 0) || recordFactor > kSocMaxBlocks) return 0;
        return static_cast<int>(std::round(recordFactor * kBlockSamples));
    }
    // 32764 blocks give 16,775,168 samples and 512 blocks give 262,144. Connection types other
    // than 1 count as legacy here.
    return (params.connectionType == 1 ? kSocMaxBlocks : kLegacyMaxBlocks) * kBlockSamples;
}

// Captures whole blocks into a local buffer and copies out the wanted codes. A legacy capture
// holds one channel, while an SoC capture holds the board's channels interleaved even when one is
// asked for. The caller's array needs room for n codes, or n times the board's channel count with
// channel 255. On failure nothing has been written to it.
bool ConnectionManager::GetScopeSamples(uint8_t channel, int n, uint16_t* codes, bool legacyAlternative,
                                        bool captureByte, int captureCount, bool fastRead, bool extendedCapture) {
    const int type = m_connectionParams.connectionType;
    if (codes == nullptr || n < 0 || (type != 0 && type != 1)) return false;
    const int channels = m_hardwareLayer.Settings().channels;
    const bool soc = type == 1;
    const bool all = soc && channel == kAllChannels;
    if (!all && (channel >= channels || channel >= kMaxChannels)) return false;
    if (soc && channels < 1) return false;

    // The coding comes from the member signalCoding, not from the coding argument that GetData and
    // GetDataAll receive.
    const long long skip = SamplesToSkip(static_cast<E_SIGNAL_CODING>(signalCoding), m_connectionParams.playback);
    // Computed in 64 bits because n has no upper bound until the check below, so n times the
    // channel count could overflow an int.
    const long long total = skip + static_cast<long long>(n) * (soc ? channels : 1);
    // Rounds up to whole blocks. A legacy request of 1000 samples with 2 to skip has a total of
    // 1002, so 2 blocks and a buffer of 1024 codes.
    const long long blocks = (total + kBlockSamples - 1) / kBlockSamples;
    // The legacy request counts blocks in 16 bits; the SoC board is asked for
    // samples, up to its longest record per channel.
    if (soc ? n > kSocMaxBlocks * kBlockSamples : blocks > 0xFFFF) return false;
    std::vector<uint16_t> buffer(static_cast<std::size_t>(blocks * kBlockSamples));

    if (!soc) {
        // On the legacy board the channel number serves as the device number of the register
        // access. The write has to come before the capture request.
        unsigned short arm = 1;
        AccessBoardRegister(1, channel, kRegArm, &arm);
    }
    double count = static_cast<double>(total);
    // Count and block arguments are limited to 16 bits so that the casts cannot wrap. A full SoC
    // record of 8 channels is 262,112 blocks, far beyond that limit, which is why the sample total
    // goes along in count.
    const bool ok = m_hardwareLayer.GetScopeSamples(
        0, 0, captureByte ? 1 : 0, static_cast<unsigned short>(std::clamp(captureCount, 0, 0xFFFF)),
        m_hardwareLayer.Settings().soc ? 0 : channel, buffer.data(), count,
        static_cast<unsigned short>(std::min<long long>(blocks, 0xFFFF)),
        legacyAlternative, kReadParameter, fastRead, extendedCapture, kExtendedCaptureTimeoutSeconds);
    if (!ok) return false;
    const std::size_t un = static_cast<std::size_t>(n);
    if (!soc) {
        std::copy_n(buffer.begin() + skip, un, codes);
    } else if (all) {
        // SamplesToSkip gives 0 for connection type 1, so total is exactly n times the channel
        // count. A skip other than 0 would write past the caller's array here.
        std::copy_n(buffer.begin(), static_cast<std::size_t>(total), codes);
    } else {
        // Picks one channel out of the interleaved capture: with 4 channels, channel 2 is found at
        // positions 2, 6, 10 and so on.
        for (std::size_t i = 0; i < un; ++i) {
            codes[i] = buffer[channel + static_cast<std::size_t>(skip) + i * static_cast<std::size_t>(channels)];
        }
    }
    return true;
}

// Fills one array per channel, up to eight. The legacy board is captured channel by channel, so
// the records come from separate captures, and a failure leaves the arrays of earlier channels
// filled. The SoC board delivers the channels in a single capture, which is then split.
bool ConnectionManager::GetSamplesAll(int n, uint16_t** codes, bool legacyAlternative, bool captureByte,
                                      int captureCount, bool fastRead, bool extendedCapture) {
    if (codes == nullptr || n < 0) return false;
    const int boardChannels = m_hardwareLayer.Settings().channels;
    const int channels = std::min(boardChannels, kMaxChannels);
    // The pointers are checked before any board traffic, so a null one cannot stop the work
    // halfway through the channels.
    for (int i = 0; i < channels; ++i) {
        if (codes[i] == nullptr) return false;
    }
    if (m_connectionParams.connectionType == 0) {
        for (int i = 0; i < channels; ++i) {
            unsigned short arm = 1;
            AccessBoardRegister(1, static_cast<unsigned short>(i), kRegArm, &arm);
            if (!GetScopeSamples(static_cast<uint8_t>(i), n, codes[i], legacyAlternative, captureByte, captureCount,
                                 fastRead, extendedCapture)) {
                return false;
            }
        }
        return true;
    }
    if (m_connectionParams.connectionType != 1 || channels < 1) return false;
    // The capture holds every channel of the board interleaved.
    const std::size_t stride = static_cast<std::size_t>(boardChannels);
    // The size uses the board's own channel count, not the count capped at eight, because
    // GetScopeSamples writes that many interleaved codes. The same stride is needed to find a
    // channel's codes below.
    std::vector<uint16_t> buffer(static_cast<std::size_t>(n) * stride);
    if (!GetScopeSamples(kAllChannels, n, buffer.data(), legacyAlternative, captureByte, captureCount, fastRead,
                         extendedCapture)) {
        return false;
    }
    for (int i = 0; i < channels; ++i) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
            codes[i][j] = buffer[static_cast<std::size_t>(i) + j * stride];
        }
    }
    return true;
}

// The caller must keep its own copy of the old pointer to be able to free it. With a null pointer,
// a negative count or k below 1 the pointer stays as it was, so compare the two before freeing
// both.
void ConnectionManager::PerformSoftwareAveraging(uint16_t*& codes, int count, int k) {
    if (codes == nullptr || count < 0 || k < 1) return;
    const std::vector<uint16_t> averaged = AverageRecords(codes, static_cast<std::size_t>(count), k);
    codes = new uint16_t[averaged.size()];
    std::copy(averaged.begin(), averaged.end(), codes);
}

// The vector shrinks to size / k codes, so later steps must take the length from the vector and
// not from the requested n.
void ConnectionManager::PerformSoftwareAveraging(std::vector<uint16_t>& codes, int k) {
    if (k < 1) return;
    codes = AverageRecords(codes.data(), codes.size(), k);
}

// Reorders the values by their keys. The key vector itself stays untouched, so the same key can
// order all four QAM streams. Only the part covered by n, key and values is sorted: with 1000
// values and 900 keys, the last 100 values keep their places.
void ConnectionManager::SortQAMData(int n, const std::vector<double>& key, std::vector<double>& values) {
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(n, 0)), key.size(), values.size()});
    std::vector<std::pair<double, double>> pairs(count);
    for (std::size_t i = 0; i < count; ++i) pairs[i] = {key[i], values[i]};
    std::sort(pairs.begin(), pairs.end(), MathFunctions::ordering());
    for (std::size_t i = 0; i < count; ++i) values[i] = pairs[i].second;
}

void ConnectionManager::AopFactors(int channel, double rateGbps, bool rangeFlag, double& slope, double& offset) {
    slope = 1;
    offset = 0;
    if (!ValidChannel(channel)) return;
    // A negative index would become a huge size_t and fail the size checks below, which leaves
    // slope 1 and offset 0.
    const std::size_t r = static_cast<std::size_t>(getRateRangeIndx(channel, rateGbps));
    const std::vector<double>& slopes = m_cal[rangeFlag ? 3 : 5][channel];
    const std::vector<double>& offsets = m_cal[rangeFlag ? 4 : 6][channel];
    // Two vectors must reach the range: the first-range one (group 3) and the selected one. With 3
    // entries in group 3, range index 3 keeps slope 1 even if group 5 is longer. A missing entry
    // therefore gives 1, but a NaN entry gives 0.
    if (r < m_cal[3][channel].size() && r < slopes.size()) slope = std::isnan(slopes[r]) ? 0 : slopes[r];
    if (r < m_cal[4][channel].size() && r < offsets.size()) offset = std::isnan(offsets[r]) ? 0 : offsets[r];
}

// Fills raw from the next file of the list. Volts are turned back into codes so that playback can
// use the same conversion as a capture. Codes the file does not reach keep the zeros GetData put
// there, also when the list is empty or the file does not open.
void ConnectionManager::ReadPlaybackFile(const std::vector<std::string>& files, std::vector<uint16_t>& raw,
                                         double recordFactor, int n) {
    if (files.empty()) return;
    // The modulo keeps the stored position valid when the list has become shorter: position 4 with
    // 3 files selects file 1.
    const std::size_t index = static_cast<std::size_t>(m_playbackIndex >= 0 ? m_playbackIndex : 0) % files.size();
    // The factors are those of channel 0 at its first rate range, whichever channel and rate
    // GetData was asked for.
    const double a = m_cal[1][0].empty() ? kDefaultA : m_cal[1][0].front();
    const double b = m_cal[2][0].empty() ? kDefaultB : m_cal[2][0].front();
    // Limits the writes to the size of raw. With jitter de-embedding raw spans several records,
    // yet only the first recordFactor * 512 codes are filled.
    const double wanted = std::min(recordFactor * kBlockSamples, static_cast<double>(std::min<std::size_t>(
                                                                     static_cast<std::size_t>(n), raw.size())));
    if (m_reader.Open(files[index])) {
        std::string_view line;
        bool inSamples = false;
        while (!inSamples && m_reader.Next(line)) inSamples = line == kSamplesHeader;
        std::size_t k = 0;
        std::string_view value;
        while (inSamples && m_reader.Next(line) && m_reader.LineField(line, 1, value)) {
            double v = 0;
            // A field that is not a number counts as 0 volts and still takes its place, so the
            // samples after it do not shift in time.
            if (!TextLines::Number(value, v)) v = 0;
            if (static_cast<double>(k) < wanted) raw[k++] = SaturatedCode(ReturnYWithoutFactor(v, a, b, 0));
        }
    }
    m_reader.Close();
    // The position moves on even when the file could not be opened, so one bad file does not hold
    // up the following calls.
    m_playbackIndex = static_cast<int>((index + 1) % files.size());
}

// Produces one channel's record, or the four QAM streams plus the one for the channel.
// aopRangeFlag and tiaMode are handed on by reference to the power reading and gain control, so
// the caller should keep them between calls. After a false return the output vectors may already
// be resized or partly filled.
bool ConnectionManager::GetData(int channel, std::vector<double> qamSortKey, std::vector<double>& eyeTime,
                                std::vector<double>& patternPhase, std::vector<double>& volts,
                                std::vector<double>& qam0, std::vector<double>& qam1, std::vector<double>& qam2,
                                std::vector<double>& qam3, double recordFactor, bool optical, double attenuationDb,
                                std::vector<std::string> playbackFiles, int patternLength, double rateGbps,
                                double samplingMHz, bool removePj, bool& aopRangeFlag, E_SIGNAL_CODING coding,
                                int recordLengthLimit, bool aopRangeControl, double aopThresholdDbm, bool captureByte,
                                int averagingCount, bool fastRead, bool extendedCapture, bool tiaControl,
                                double tiaThreshold1Dbm, E_TIA_GAIN_MODE& tiaMode, int wavelength,
                                E_TIA_GAIN_CAL_MODE tiaCalMode, double tiaThreshold2Dbm,
                                double bandwidthSelectionRate) {
    // Both members are set before the arguments are checked, so a refused call changes them too.
    attenuation = attenuationDb;
    m_optical = optical;
    const bool playback = m_connectionParams.playback;
    if (!ValidChannel(channel)) return false;
    if (!playback && channel >= m_hardwareLayer.Settings().channels) return false;
    const bool soc = m_connectionParams.connectionType == 1;

    const int r = getRateRangeIndx(channel, rateGbps);
    double slope = 1, offset = 0;
    // The factors follow the flag as it came in. If ReadAOP changes the flag, the other range's
    // factors are used from the next call on.
    AopFactors(channel, rateGbps, aopRangeFlag, slope, offset);

    const int limit = soc ? kSocMaxBlocks : kLegacyMaxBlocks;
    if (!(recordFactor > 0) || recordFactor > kSocMaxBlocks) return false;
    double blocks = recordFactor;
    // Jitter de-embedding captures as many whole records as the board limit allows: on the legacy
    // board a factor of 100 gives trunc(5.12) * 100 = 500 blocks, or 256,000 samples.
    if (jitterDeembeddingParams.deembeddingEnabled) blocks = std::trunc(limit / recordFactor) * recordFactor;
    const int n = static_cast<int>(std::round(blocks * kBlockSamples));
    std::vector<uint16_t> raw(static_cast<std::size_t>(n), 0);

    double aop = 0;
    if (playback) {
        ReadPlaybackFile(playbackFiles, raw, recordFactor, n);
    } else {
        aop = ReadAOP(optical, slope, offset, aopRangeControl, aopThresholdDbm, aopRangeFlag, channel, rateGbps);
        lastAop = aop;
        if (m_optical) {
            // Gain control needs the power just read and must precede the bandwidth step, which
            // takes the tiaMode it may have changed. Both come before the capture so that the
            // record is taken with the new settings.
            ControlTIAGain(true, wavelength, tiaControl, tiaThreshold1Dbm, tiaMode, channel, coding, aop, tiaCalMode,
                           tiaThreshold2Dbm);
            OptimizeOpticalToElectricalBandwidth(tiaControl, tiaThreshold1Dbm, channel, wavelength, tiaMode, aop,
                                                 bandwidthSelectionRate, tiaCalMode, tiaThreshold2Dbm);
        }
        if (QamCoding(coding) && soc) {
            // The four streams are the interleaved channels of the SoC board:
            // the record keeps the first n codes, n / 4 whole groups. The
            // averaged records follow one another through the whole capture,
            // so they are averaged before the record is cut.
            std::vector<uint16_t> all(static_cast<std::size_t>(n) *
                                      static_cast<std::size_t>(std::max(m_hardwareLayer.Settings().channels, 1)));
            if (!GetScopeSamples(kAllChannels, n, all.data(), m_extendedRead, captureByte, averagingCount, fastRead,
                                 extendedCapture)) {
                return false;
            }
            // Averaging shortens the record by the same factor. With n = 1024, 4 channels and a
            // count of 2, the 4096 captured codes become 2048, of which 512 are kept, or 128
            // groups.
            std::size_t keep = raw.size();
            if (averagingCount > 1) {
                PerformSoftwareAveraging(all, averagingCount);
                keep /= static_cast<std::size_t>(averagingCount);
            }
            raw.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(keep, all.size())));
        } else {
            if (!GetScopeSamples(static_cast<uint8_t>(channel), n, raw.data(), m_extendedRead, captureByte,
                                 averagingCount, fastRead, extendedCapture)) {
                return false;
            }
            if (averagingCount > 1) PerformSoftwareAveraging(raw, averagingCount);
        }
    }

    // Only the QAM branch uses this. It is 0 for live data and 2 for playback on a connection type
    // other than 1; GetScopeSamples drops the leading samples of legacy captures itself.
    const int skip = SamplesToSkip(coding, playback);
    if (QamCoding(coding)) {
        std::vector<double>* streams[4] = {&qam0, &qam1, &qam2, &qam3};
        return QamRecord(channel, r, skip, raw, aop, qamSortKey, eyeTime, patternPhase, volts, streams, removePj,
                         patternLength, recordFactor, rateGbps, samplingMHz);
    }

    // raw may be shorter than n after averaging: n = 1024 with a count of 2 and a limit of 4096
    // gives m = 512. A negative limit gives an empty record.
    const std::size_t m = static_cast<std::size_t>(
        std::max(0, std::min({n, recordLengthLimit, static_cast<int>(raw.size())})));
    const double a = Entry(m_cal[1][channel], r, kDefaultA);
    const double b = Entry(m_cal[2][channel], r, kDefaultB);
    volts.resize(m);
    if (jitterDeembeddingParams.deembeddingEnabled) {
        // The filter gets the whole capture, not just m samples, since it works over all the
        // blocks. The result is cut to m afterwards.
        std::vector<double> y(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) y[i] = ReturnYWithFactor(raw[i], a, b, aop);
        filters.RemoveIntrinsicJitterProcess(patternPhase, y, volts, jitterDeembeddingParams, blocks, false);
        volts.resize(m);
    } else {
        const bool legacy = m_connectionParams.connectionType == 0;
        for (std::size_t i = 0; i < m; ++i) {
            // A zero code on connection type 0 rejects the record. This also applies to playback,
            // where a file with fewer than m samples leaves zeros at the end.
            if (legacy && raw[i] == 0) return false;
            volts[i] = ReturnYWithFactor(raw[i], a, b, aop);
        }
    }
    if (removePj) {
        Filters::Remove_PJ(&volts, patternLength, static_cast<int>(std::trunc(recordFactor)), rateGbps, samplingMHz);
        // Restores the length m that Duplicate relies on, whatever length the removal step left.
        volts.resize(m);
    }
    Duplicate(volts, m);
    return true;
}

// Splits the codes into four streams and finishes them in a fixed order. Periodic jitter is
// removed while the samples are still in captured order; sorting by the key follows, then
// de-embedding, and deskewing comes last.
bool ConnectionManager::QamRecord(int channel, int r, int skip, const std::vector<uint16_t>& raw, double aop,
                                  const std::vector<double>& qamSortKey, std::vector<double>& eyeTime,
                                  std::vector<double>& patternPhase, std::vector<double>& volts,
                                  std::vector<double>* streams[4], bool removePj, int patternLength,
                                  double recordFactor, double rateGbps, double samplingMHz) {
    // Whole groups of four codes captured after the dropped samples.
    const std::size_t groups = raw.size() > static_cast<std::size_t>(skip) ? (raw.size() - skip) / 4 : 0;
    // The four streams use the factors of calibration channels 0 to 3. The rate range r was looked
    // up for the requested channel and, like the power value, is applied to all four.
    double a[4], b[4];
    for (int k = 0; k < 4; ++k) {
        a[k] = Entry(m_cal[1][k], r, kDefaultA);
        b[k] = Entry(m_cal[2][k], r, kDefaultB);
        streams[k]->resize(groups);
    }
    for (std::size_t i = 0; i < groups; ++i) {
        const uint16_t* c = raw.data() + skip + 4 * i;
        // One zero code in a group rejects the whole record on every connection type, unlike the
        // legacy-only test in GetData. Codes are assigned in reverse: a group 10, 20, 30, 40 gives
        // 40 to stream 0 and 10 to stream 3.
        if (c[0] == 0 || c[1] == 0 || c[2] == 0 || c[3] == 0) return false;
        // The last code of a group belongs to stream 0.
        for (int k = 0; k < 4; ++k) (*streams[k])[i] = ReturnYWithFactor(c[3 - k], a[k], b[k], aop);
    }
    for (int k = 0; k < 4; ++k) {
        if (removePj) {
            Filters::Remove_PJ(streams[k], patternLength, static_cast<int>(std::trunc(recordFactor)), rateGbps,
                               samplingMHz);
            streams[k]->resize(groups);
        }
    }
    for (int k = 0; k < 4; ++k) SortQAMData(static_cast<int>(groups), qamSortKey, *streams[k]);
    for (int k = 0; k < 4; ++k) DeembedCma(*streams[k]);

    // Sorts the caller's phases in place, to go with the streams that were sorted above.
    std::sort(patternPhase.begin(), patternPhase.end());
    eyeTime.assign(2 * groups, 0.0);
    for (std::size_t i = 0; i < groups && i < patternPhase.size(); ++i) {
        // Phase times pattern length is a position in symbols, and its fraction is the place
        // within the eye. Phase 0.35 with length 10 gives 3.5, so 0.5 in the first half and 1.5 in
        // the second. Groups without a phase keep 0 in both halves.
        const double x = patternPhase[i] * patternLength;
        eyeTime[i] = x - std::trunc(x);
        eyeTime[groups + i] = eyeTime[i] + 1;
    }
    // Stream 0 is not passed, so it serves as the time reference for the other three.
    ApplyDeskewingOnCmaDData(*streams[1], *streams[2], *streams[3]);

    // Copied after deskewing so that volts holds the finished stream. Channels 4 to 7 get stream
    // 0. Only volts is doubled, to match eyeTime; the four streams keep one value per group.
    volts = (channel >= 1 && channel <= 3) ? *streams[channel] : *streams[0];
    Duplicate(volts, groups);
    return true;
}

// Live, non-QAM records of up to eight channels at once. volts must point to at least as many
// vectors as the board has channels, capped at eight. The front end is set for all channels before
// the first capture starts.
bool ConnectionManager::GetDataAll(std::vector<double>* volts, int n, bool optical, double attenuationDb,
                                   int patternLength, double rateGbps, double samplingMHz, bool removePj,
                                   bool& aopRangeFlag, E_SIGNAL_CODING coding, int recordLengthLimit,
                                   bool aopRangeControl, double aopThresholdDbm, bool boardAveraging,
                                   int averagingCount, bool fastRead, bool extendedCapture, bool tiaControl,
                                   double tiaThreshold1Dbm, E_TIA_GAIN_MODE& tiaMode, int wavelength,
                                   E_TIA_GAIN_CAL_MODE tiaCalMode, double tiaThreshold2Dbm,
                                   double bandwidthSelectionRate) {
    if (m_connectionParams.playback || QamCoding(coding)) return false;
    if (volts == nullptr || n < 0 || n > kSocMaxBlocks * kBlockSamples) return false;
    attenuation = attenuationDb;
    m_optical = optical;
    const int channels = std::min(m_hardwareLayer.Settings().channels, kMaxChannels);
    if (channels < 1) return false;

    int r[kMaxChannels] = {};
    double aop[kMaxChannels] = {};
    for (int i = 0; i < channels; ++i) r[i] = getRateRangeIndx(i, rateGbps);
    for (int i = 0; i < channels; ++i) {
        double slope = 1, offset = 0;
        // aopRangeFlag and tiaMode are shared by the channels, so a change made while handling
        // channel 0 already counts for channel 1.
        AopFactors(i, rateGbps, aopRangeFlag, slope, offset);
        aop[i] = ReadAOP(optical, slope, offset, aopRangeControl, aopThresholdDbm, aopRangeFlag, i, rateGbps);
        aopPerChannel[i] = aop[i];
        if (m_optical) {
            ControlTIAGain(true, wavelength, tiaControl, tiaThreshold1Dbm, tiaMode, i, coding, aop[i], tiaCalMode,
                           tiaThreshold2Dbm);
            OptimizeOpticalToElectricalBandwidth(tiaControl, tiaThreshold1Dbm, i, wavelength, tiaMode, aop[i],
                                                 bandwidthSelectionRate, tiaCalMode, tiaThreshold2Dbm);
        }
    }

    std::vector<std::vector<uint16_t>> codes(static_cast<std::size_t>(channels),
                                             std::vector<uint16_t>(static_cast<std::size_t>(n)));
    uint16_t* pointers[kMaxChannels] = {};
    for (int i = 0; i < channels; ++i) pointers[i] = codes[static_cast<std::size_t>(i)].data();
    // A failed capture does not return at once. The codes at hand are still converted, without
    // jitter removal, and the failure is reported at the end.
    const bool captured =
        GetSamplesAll(n, pointers, m_extendedRead, boardAveraging, averagingCount, fastRead, extendedCapture);
    // Averages here only when the board was not asked to: n = 1024 with a count of 4 leaves 256
    // codes per channel.
    if (!boardAveraging && averagingCount >= 2) {
        for (auto& c : codes) PerformSoftwareAveraging(c, averagingCount);
    }

    // The channels have equal lengths after averaging, so the first one stands for all of them.
    const std::size_t m = static_cast<std::size_t>(
        std::max(0, std::min({recordLengthLimit, n, static_cast<int>(codes[0].size())})));
    // Rounded up, so 700 samples count as 2 blocks.
    const int blocks = static_cast<int>((m + kBlockSamples - 1) / kBlockSamples);
    const bool legacy = m_connectionParams.connectionType == 0;
    for (int i = 0; i < channels; ++i) {
        const double a = Entry(m_cal[1][i], r[i], kDefaultA);
        const double b = Entry(m_cal[2][i], r[i], kDefaultB);
        std::vector<double>& out = volts[i];
        const std::vector<uint16_t>& c = codes[static_cast<std::size_t>(i)];
        out.resize(m);
        for (std::size_t j = 0; j < m; ++j) {
            // Leaves the earlier channels complete, this one partly converted and the later ones
            // untouched.
            if (legacy && c[j] == 0) return false;
            out[j] = ReturnYWithFactor(c[j], a, b, aop[i]);
        }
        if (removePj && captured) {
            Filters::Remove_PJ(&out, patternLength, blocks, rateGbps, samplingMHz);
            out.resize(m);
        }
        Duplicate(out, m);
    }
    return captured;
}
