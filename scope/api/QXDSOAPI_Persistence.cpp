#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <cmath>

// Eye persistence: the points of the earlier acquisitions of a run are kept,
// merged with each new aligned acquisition and thinned evenly back to a fixed
// number of eye points by dropping randomly placed points.

namespace {

// Draws that find no position in the current block before the thinning gives
// up on the remaining blocks. With blocks of at least one point a position is
// found within a few draws.
constexpr int kMaxDraws = 1 << 20;

void AppendTo(std::vector<double>& record, const std::vector<double>& buffer) {
    record.insert(record.end(), buffer.begin(), buffer.end());
}

}  // namespace

void QXDSOAPI::ReduceEquallyFromConcatenatedSources(double count, std::vector<double>& a, std::vector<double>& b,
                                                    std::vector<double>& c) {
    const std::size_t size = a.size();
    // Blocks of at least one point and a finite block length, or nothing:
    // a count below 1 (a denormal one included) would make the block
    // length infinite.
    if (!(count >= 1.0) || !std::isfinite(count) || count > static_cast<double>(size)) {
        return;
    }
    const double block = static_cast<double>(size) / count;
    if (!std::isfinite(block)) {
        return;
    }
    const unsigned span = static_cast<unsigned>(std::trunc(1.0 + block));
    std::vector<double> keptA, keptB, keptC;
    keptA.reserve(size);
    keptB.reserve(b.size());
    keptC.reserve(c.size());

    double candidate = -1.0;
    double k = 0.0;
    bool dropping = true;
    for (std::size_t i = 0; i < size; ++i) {
        const double index = static_cast<double>(i);
        int draws = 0;
        while (dropping && (candidate < index || candidate < k * block || candidate >= (k + 1.0) * block)) {
            if (++draws > kMaxDraws) {
                dropping = false;
                break;
            }
            // A 31-bit draw, as wide as the C library's generator gives.
            const unsigned draw = static_cast<unsigned>(persistenceRandom()) & 0x7fffffffu;
            candidate = std::trunc(static_cast<double>(draw % span) + k * block);
        }
        if (dropping && candidate == index) {
            k += 1.0;
            continue;
        }
        keptA.push_back(a[i]);
        if (i < b.size()) {
            keptB.push_back(b[i]);
        }
        if (i < c.size()) {
            keptC.push_back(c[i]);
        }
    }
    a = std::move(keptA);
    b = std::move(keptB);
    c = std::move(keptC);
}

int QXDSOAPI::AccumulateAndPersistDataPoints(std::vector<double>& eye, std::vector<double>& voltage,
                                             std::vector<double>& phase, int limit, int& count) {
    const double earlier = count;
    if (earlier >= 1.0) {
        const double share = limit / (1.0 + earlier);
        const double current = static_cast<double>(eye.size());
        if (share >= current) {
            AppendTo(eye, persistEyeTime);
            AppendTo(voltage, persistVolts);
            AppendTo(phase, persistPhase);
        } else {
            // The current record to the mean size of one earlier acquisition,
            // then the merged record to limit eye points ((M / (b + 1) - d) x
            // (b + 1) = M - limit, taken in whole points).
            const double kept = static_cast<double>(persistEyeTime.size());
            ReduceEquallyFromConcatenatedSources(current - kept / earlier, eye, voltage, phase);
            AppendTo(eye, persistEyeTime);
            AppendTo(voltage, persistVolts);
            AppendTo(phase, persistPhase);
            ReduceEquallyFromConcatenatedSources(static_cast<double>(eye.size()) - limit, eye, voltage, phase);
        }
    }
    phase.resize(eye.size() / 2, 0.0);
    persistEyeTime = eye;
    persistVolts = voltage;
    persistPhase = phase;
    if (count < INT_MAX) {
        ++count;  // saturates: a host may hand in any count
    }
    recordLength = static_cast<int>(phase.size());
    return recordLength;
}

int QXDSOAPI::AccumulateAndPersistDataPoints(int limit, int& count) {
    return AccumulateAndPersistDataPoints(eyeTime, voltage, patternPhase, limit, count);
}
