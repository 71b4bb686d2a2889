/*
 * Rewrites a step record in place by fitting short stretches of it to a stored reference.
 * AlignByEdge drives the work: it convolves the record with tdrKernel, takes the window size for
 * the connected board from WindowFor and the steep places from Candidates, then tries the starts
 * around each place and keeps the one with the smallest error. The winning start, gain and offset
 * rebuild the whole record before the final scaling. tdrReference and tdrWindowBounds must be set
 * beforehand; a call that stops early after the convolution leaves the record smoothed but not
 * aligned.
 */
#include <algorithm>
#include <cmath>

#include "models/mLdivide/mLdivide.h"
#include "scope/api/QXDSOAPI.h"
#include "scope/api/StepEdge.h"
#include "signal/FFT_IFFT.h"

// Standard form of a step record: smoothed, rotated so that its edge sits at
// sample 99, matched in gain and offset to the stored reference step and
// scaled so that its plateau window averages 1000.

namespace {

constexpr int kEdgeIndex = 99;
constexpr double kPlateauMean = 1000.0;
constexpr double kCandidateFraction = 0.1;
constexpr int kThinningDistance = 49;
constexpr std::size_t kMaxCandidates = 600;
constexpr double kNoFit = 1e99;

}  // namespace

namespace stepedge {

Window WindowFor(int boardId) {
    switch (boardId) {
        case 7328:
            return {110, 80};
        case 7318:
            return {300, 200};
        default:
            return {160, 100};
    }
}

std::vector<int> Candidates(const std::vector<double>& record) {
    std::vector<int> candidates;
    if (record.size() < 2) {
        return candidates;
    }
    const std::size_t steps = record.size() - 1;
    double largest = 0.0;
    // A NaN difference never replaces largest, because std::max keeps its first argument when the
    // comparison fails. A flat record leaves largest at 0 and yields no candidates.
    for (std::size_t i = 0; i < steps; ++i) {
        largest = std::max(largest, std::fabs(record[i + 1] - record[i]));
    }
    if (!(largest > 0.0)) {
        return candidates;
    }
    for (std::size_t i = 0; i < steps; ++i) {
        if (std::fabs(record[i + 1] - record[i]) > kCandidateFraction * largest) {
            candidates.push_back(static_cast<int>(i));
        }
    }
    bool removed = true;
    // The first and last candidates are never removed. After an erase the next element slides into
    // position j and is skipped, so passes repeat until one removes nothing: 10, 40, 70, 200 loses
    // 40 (30 after 10), and the second pass keeps 70 (60 after 10).
    while (candidates.size() > 2 && removed) {
        removed = false;
        for (std::size_t j = 1; j + 1 < candidates.size(); ++j) {
            if (candidates[j] - candidates[j - 1] <= kThinningDistance) {
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
                removed = true;
            }
        }
    }
    return candidates;
}

}  // namespace stepedge

void QXDSOAPI::AlignByEdge(std::vector<double>& record) {
    if (tdrReference.empty() || record.empty()) {
        return;
    }
    const std::size_t n = record.size();

    // Smoothing over one record length; an unset kernel leaves the record as it is.
    if (!tdrKernel.empty()) {
        // The kernel is brought to the record's length on a copy, padded with zeros or cut, so
        // tdrKernel itself stays unchanged.
        std::vector<double> kernel = tdrKernel;
        kernel.resize(n, 0.0);
        std::vector<double> smoothed = FFT_IFFT::CircConv_Optimized(record, std::move(kernel), static_cast<int>(n));
        if (smoothed.size() == n) {
            record = std::move(smoothed);
        }
    }

    const stepedge::Window window = stepedge::WindowFor(connectionManager.boardId);
    const int w = window.length;
    const int plateauStart = tdrWindowBounds[0];
    const int plateauLength = tdrWindowBounds[1];
    if (tdrReference.size() < static_cast<std::size_t>(w) || plateauLength <= 0 || plateauStart < 0 ||
        static_cast<long long>(plateauStart) + plateauLength > static_cast<long long>(n)) {
        return;
    }

    std::vector<double> reference = tdrReference;
    MathFunctions::NormalizeVector(reference, w);
    MathFunctions::NormalizeVector(reference, w);
    reference.resize(static_cast<std::size_t>(w));

    const std::vector<int> candidates = stepedge::Candidates(record);
    if (candidates.empty() || candidates.size() > kMaxCandidates) {
        return;
    }

    // Least-squares fit reference ~ a x window + b for every start around
    // every candidate; the window is taken circularly.
    const long long length = static_cast<long long>(n);
    // The first w entries are refilled with the record's window for each start. The last w stay
    // 1.0 and form the column that yields the constant b.
    std::vector<double> matrix(2 * static_cast<std::size_t>(w), 1.0);
    double bestError = kNoFit;
    long long bestStart = 0;
    double gain = 0.0;
    double offset = 0.0;
    bool fitted = false;
    for (const int candidate : candidates) {
        for (int o = -window.halfSearch; o <= window.halfSearch; ++o) {
            const long long start = static_cast<long long>(candidate) + o;
            for (int k = 0; k < w; ++k) {
                const long long index = ((start + k) % length + length) % length;
                matrix[static_cast<std::size_t>(k)] = record[static_cast<std::size_t>(index)];
            }
            double x[2] = {0.0, 0.0};
            mLdivide(matrix.data(), reference.data(), 2 * w, w, 2, x);
            // Written as a negation so that a NaN gain is rejected as well.
            if (!(x[0] >= 0.0)) {
                continue;  // a falling edge never wins
            }
            double error = 0.0;
            for (int k = 0; k < w; ++k) {
                error += std::fabs(x[0] * matrix[static_cast<std::size_t>(k)] + x[1] -
                                   reference[static_cast<std::size_t>(k)]);
            }
            // The strict comparison keeps the earliest start on a tie and lets a NaN error lose.
            if (error < bestError) {
                bestError = error;
                bestStart = start;
                gain = x[0];
                offset = x[1];
                fitted = true;
            }
        }
    }
    if (!fitted) {
        return;
    }

    std::vector<double> aligned(n);
    for (long long i = 0; i < length; ++i) {
        // Sample 99 of the result comes from bestStart. With 1000 samples and bestStart 40, sample
        // 0 reads 40 - 99 = -59, which wraps to 941.
        const long long source = ((i + bestStart - kEdgeIndex) % length + length) % length;
        aligned[static_cast<std::size_t>(i)] = gain * record[static_cast<std::size_t>(source)] + offset;
    }
    double sum = 0.0;
    for (int i = plateauStart; i < plateauStart + plateauLength; ++i) {
        sum += aligned[static_cast<std::size_t>(i)];
    }
    if (sum == 0.0 || !std::isfinite(sum)) {
        return;
    }
    // A window average of 500 gives scale 0.5, and dividing by it brings the average to 1000.
    const double scale = sum / plateauLength / kPlateauMean;
    for (double& v : aligned) {
        v /= scale;
    }
    record = std::move(aligned);
}
