/*
 * Builds the de-embedding filter for CMA captures and applies it, together with the deskew of
 * three streams. Both setters store their settings and rebuild the shared filter at once, so
 * either may be called first and DeembedCma uses the latest result. The deskew values take a
 * separate path: they are read from the calibration store into m_qamDeskew, then turned into
 * circular shifts of the streams.
 */
#include "scope/board/ConnectionManager.h"

#include "signal/Convolution.h"
#include "signal/PRBS.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// Largest resampled filter accepted (taps).
constexpr double kMaxFilterTaps = 1 << 28;
}  // namespace

bool ConnectionManager::EnableCmaDeembedding(bool connector, bool host) {
    m_cmaConnector = connector;
    m_cmaHost = host;
    return PrepareCmaDeembedding();
}

bool ConnectionManager::ConfigureCmaDeembedding(int patternLength, double rateGbps, int recordLength) {
    m_cmaPatternLength = patternLength;
    m_rateGbps = rateGbps;
    m_cmaRecordLength = recordLength;
    return PrepareCmaDeembedding();
}

// Starts from a single unit tap and replaces or convolves it with the enabled stages, so connector
// and host can be used alone or together. The result is true only for a filter of two or more
// taps; with both stages off the unit tap remains and the answer is false.
bool ConnectionManager::PrepareCmaDeembedding() {
    m_cmaFilter = {1.0};
    // Time between two record samples in ps: a 1000-symbol pattern at 50 Gbps over 8000 points
    // gives 1000 * 1000 / 50 / 8000 = 2.5. A rate of zero does no harm here because the step is
    // used only when configured.
    const double step = m_cmaPatternLength * 1000.0 / m_rateGbps / m_cmaRecordLength;
    const bool configured = m_cmaPatternLength > 0 && m_rateGbps > 0;
    try {
        if (m_cmaConnector && configured) {
            m_cmaFilter = GetDeembeddingFilterConnector();
            InterpolateFilter(m_cmaFilter, kDeembeddingTableStepPs, step);
        }
        if (m_cmaHost && configured) {
            std::vector<double> host = GetDeembeddingFilterHost();
            InterpolateFilter(host, kDeembeddingTableStepPs, step);
            m_cmaFilter = Convolution::CircularConv(host, m_cmaFilter);
        }
    } catch (const std::bad_alloc&) {
        // Going back to the unit tap keeps a half-built filter, such as the connector without the
        // host, from being applied later.
        m_cmaFilter = {1.0};
        return false;
    }
    return m_cmaFilter.size() >= 2;
}

// Resamples by picking earlier source taps, without blending neighbours. With 100 taps at step 1
// and a target of 2.5, 40 taps result; output 1 takes source 100 / 40 = 2 and output 39 takes 97,
// so the index stays below the source size.
void ConnectionManager::InterpolateFilter(std::vector<double>& filter, double sourceStep, double targetStep) {
    if (sourceStep == targetStep) return;
    const double n = static_cast<double>(filter.size());
    const double taps = std::ceil(sourceStep * n / targetStep);
    // An infinite target step (no record length) leaves no taps; a step that
    // is not a number or would need more taps than memory holds leaves none too.
    if (!(taps > 0) || taps > kMaxFilterTaps) {
        filter.clear();
        return;
    }
    const auto m = static_cast<long long>(taps);
    const auto count = static_cast<long long>(filter.size());
    std::vector<double> out(static_cast<std::size_t>(m));
    for (long long i = 0; i < m; ++i) out[static_cast<std::size_t>(i)] = filter[static_cast<std::size_t>(i * count / m)];
    filter.swap(out);
}

bool ConnectionManager::DeembedCma(std::vector<double>& stream) {
    if (!m_cmaConnector && !m_cmaHost) return false;
    // Without a filter (no record length) the stream stays as captured.
    if (m_cmaFilter.empty()) return false;
    stream = Convolution::CircularConv(stream, m_cmaFilter);
    return true;
}

// Any shift is folded into 0 to n - 1 first, so with 10 entries a k of -3 becomes 7.
void ConnectionManager::CircularShift(int k, std::vector<double>& stream) {
    if (stream.empty()) return;
    const long long n = static_cast<long long>(stream.size());
    const long long shift = ((static_cast<long long>(k) % n) + n) % n;
    // A negative shift of the pattern library's rotation moves the first entries to the back.
    PRBS::CircularShift(-static_cast<int>(shift), &stream, false, -1);
}

void ConnectionManager::ApplyDeskewingOnCmaDData(std::vector<double>& s1, std::vector<double>& s2,
                                                 std::vector<double>& s3) {
    std::vector<double>* streams[3] = {&s1, &s2, &s3};
    for (int j = 0; j < 3; ++j) {
        const double d = std::isfinite(m_qamDeskew[j]) ? m_qamDeskew[j] : 0.0;
        const double n = static_cast<double>(streams[j]->size());
        // A deskew is a fraction of the stream length. With 0.25 and 1000 entries, fmod(1.75, 1)
        // gives 0.75 and a shift of 750. The outer fmod turns a value rounded up to the full
        // length back into 0. Deskews above 2 give a negative shift, which CircularShift folds.
        if (n == 0) continue;
        // Reduced modulo the stream length before it becomes an int.
        const double k = std::fmod(std::round(std::fmod(2 - d, 1) * n), n);
        CircularShift(static_cast<int>(k), *streams[j]);
    }
}

bool ConnectionManager::ReadDeskewingValsForCMA(std::string address) {
    // The strict bound leaves room for the terminating zero. A rejected address leaves the stored
    // parameters unchanged, and an accepted one replaces only the address.
    if (address.size() >= sizeof m_connectionParams.address) return false;
    std::memset(m_connectionParams.address, 0, sizeof m_connectionParams.address);
    std::memcpy(m_connectionParams.address, address.c_str(), address.size());
    return ReadDeskewingValsForCMA();
}

bool ConnectionManager::ReadDeskewingValsForCMA(QXDSO::ConnectionParams params) {
    if (!AddressFits(params)) return false;
    m_connectionParams = params;
    return ReadDeskewingValsForCMA();
}

bool ConnectionManager::ReadDeskewingValsForCMA() {
    return WithCalibrationStore(m_connectionParams, true, false, [&] {
        m_qamDeskew[0] = m_eeprom.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream1);
        m_qamDeskew[1] = m_eeprom.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream2);
        m_qamDeskew[2] = m_eeprom.GetSingleValue_QamDeskewVals(EEPromDSO::QamDeskewStream3);
        return true;
    });
}
