/*
 * Captures the scope's channels and turns them into S21 curves, either against reference records
 * the caller passes in or against an ideal pattern rebuilt from the capture itself. Both
 * CalculateSParameters overloads take the same path: check the arguments, run CaptureData, then
 * let ChannelS21 read channelRecords and ask a callback for the reference of each channel.
 * SetSparameterReference runs the same capture but copies the records out, so they can be kept as
 * references. A failure or an exception comes back as 0, and the two calculations then leave no
 * frequencies.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "signal/Convolution.h"

namespace {

using ReferenceOf = std::function<std::vector<double>(int channel, const std::vector<double>& half)>;

// The S21 of every listed channel's first half record against the reference
// the caller gives for it; the number of frequencies written.
int ChannelS21(QXDSOAPI& api, const std::vector<int>& channels, int smoothing, int unused,
               std::vector<double>& frequencies, std::vector<std::complex<double>>* out, const ReferenceOf& referenceOf) {
    const int count = static_cast<int>(ConnectionManager::kMaxChannels);
    for (int c : channels) {
        if (c < 0 || c >= count) continue;
        const std::vector<double>& record = api.channelRecords[static_cast<std::size_t>(c)];
        const std::vector<double> half(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
        const std::vector<double> reference = referenceOf(c, half);
        // An empty reference is the callback's way to drop a channel: its entry in out keeps what
        // it held before.
        if (reference.empty()) continue;
        std::map<double, std::complex<double>> s21;
        api.CalculateS21(s21, half, reference, -1.0, smoothing, unused);
        if (s21.empty()) continue;
        // out is indexed by channel number, not by position in the list, so listing channels 1 and
        // 3 needs room for four entries.
        std::vector<std::complex<double>>& values = out[c];
        values.clear();
        for (const auto& entry : s21) values.push_back(entry.second);
        // The map is sorted, so frequencies rise and line up with the values by index. Only the
        // first channel with a result fills the list, which is why the callers clear it
        // beforehand.
        if (frequencies.empty()) {
            for (const auto& entry : s21) frequencies.push_back(entry.first);
        }
    }
    return static_cast<int>(frequencies.size());
}

// Every listed channel is one of the board's.
bool ChannelsListed(QXDSOAPI& api, const std::vector<int>& channels) {
    const int count = api.connectionManager.Hardware().Settings().channels;
    // An empty list passes too; the capture then still runs and the result is 0 frequencies.
    return std::all_of(channels.begin(), channels.end(), [count](int c) { return c >= 0 && c < count; });
}

// The ideal pattern of a half record, filtered and put on the record length.
std::vector<double> IdealReference(QXDSOAPI& api, const std::vector<double>& h, double bandwidthGHz) {
    if (h.empty()) return {};
    const QXDSOAPI::ConfigurationParams& cfg = api.configuration;
    const int spu = cfg.samplesPerUi;
    const std::string symbols = api.prbs.GetIdealPrbsSequence(h, cfg.patternLength, cfg.signalCoding, cfg.doubledQPattern);
    // The lowest and highest sample of the capture become the outer levels of the ideal signal, so
    // it has the amplitude and offset of the measured one.
    const auto range = std::minmax_element(h.begin(), h.end());
    std::vector<double> ideal =
        PRBS::GetIdealSignalFromPrbsSymbols_withoutGrayCoding(*range.first, *range.second, symbols, spu, cfg.signalCoding);
    if (ideal.empty()) return {};
    // The pattern repeats, so the filter wraps around the ends instead of fading in and out there.
    ideal = Convolution::CircularConv(
        ideal, Filters::GetGaussianFilter(cfg.dataRate, bandwidthGHz, spu, static_cast<int>(ideal.size()), false, 0.2, 50));
    const double r = std::trunc(512 * cfg.recordFactor);
    // Written as !(r > 0) so that NaN is caught as well. With no usable record length the ideal
    // signal is returned on its own length.
    if (!(r > 0) || r > 1 << 26 || cfg.patternLength <= 0) return ideal;
    const std::size_t recordLength = static_cast<std::size_t>(r);
    if (recordLength != ideal.size()) {
        std::vector<double> x(ideal.size()), xi(recordLength), yi(recordLength);
        // Both time axes are in seconds and count the same symbols. With 2048 record samples and a
        // pattern of 128 this is 16 per symbol, so at 32 samples per UI point 32 of x and point 16
        // of xi are both one symbol in.
        const double perSymbol = static_cast<double>(recordLength) / cfg.patternLength;
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = i / (1e9 * cfg.dataRate * spu);
        for (std::size_t i = 0; i < xi.size(); ++i) xi[i] = i / (1e9 * cfg.dataRate * perSymbol);
        api.Interpolate(x.data(), ideal.data(), xi.data(), yi.data(), static_cast<int>(x.size()),
                        static_cast<int>(xi.size()));
        ideal.swap(yi);
    }
    return ideal;
}

}  // namespace

// The caller's array needs one vector per board channel, up to kMaxChannels. The result is 512
// times the record factor, truncated, not the size of the copied vectors: a factor of 1.5 gives
// 768.
int QXDSOAPI::SetSparameterReference(std::vector<double>* references, bool boardAveraging, int count,
                                     AveragingType type) {
    try {
        if (references == nullptr || !CaptureData(boardAveraging, count, type)) return 0;
        const int channels = std::min(connectionManager.Hardware().Settings().channels, ConnectionManager::kMaxChannels);
        for (int c = 0; c < channels; ++c) references[c] = channelRecords[c];
        return static_cast<int>(std::trunc(512 * configuration.recordFactor));
    } catch (...) {
        return 0;
    }
}

int QXDSOAPI::CalculateSParameters(std::vector<int> channels, double** references, int n, int smoothing, int unused,
                                   std::vector<double>& frequencies, std::vector<std::complex<double>>* out,
                                   bool boardAveraging, int count, AveragingType type) {
    try {
        frequencies.clear();
        // Checked before the capture, so a bad argument costs no acquisition.
        if (references == nullptr || out == nullptr || !ChannelsListed(*this, channels)) return 0;
        if (!CaptureData(boardAveraging, count, type)) return 0;
        return ChannelS21(*this, channels, smoothing, unused, frequencies, out,
                          [&](int c, const std::vector<double>& half) {
                              // A reference is used only if it has exactly as many samples as the
                              // half record; otherwise the channel is skipped and the others still
                              // run.
                              if (references[c] == nullptr || half.size() != static_cast<std::size_t>(n)) {
                                  return std::vector<double>();
                              }
                              return std::vector<double>(references[c], references[c] + n);
                          });
    } catch (...) {
        // Channels finished before the exception may already have values in out; the empty
        // frequency list and the 0 tell the caller not to use them.
        frequencies.clear();
        return 0;
    }
}

int QXDSOAPI::CalculateSParameters(std::vector<int> channels, double bandwidthGHz, int smoothing, int unused,
                                   std::vector<double>& frequencies, std::vector<std::complex<double>>* out,
                                   bool boardAveraging, int count, AveragingType type) {
    try {
        frequencies.clear();
        if (out == nullptr || !ChannelsListed(*this, channels)) return 0;
        if (!CaptureData(boardAveraging, count, type)) return 0;
        return ChannelS21(*this, channels, smoothing, unused, frequencies, out,
                          [&](int, const std::vector<double>& half) { return IdealReference(*this, half, bandwidthGHz); });
    } catch (...) {
        frequencies.clear();
        return 0;
    }
}

