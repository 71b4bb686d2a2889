#include "models/GenerateTIERJ_PAM4/GenerateTIERJ_PAM4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "models/common/ModelArray.h"
#include "models/common/ModelNumerics.h"

// Non-finite constants of this model; they stand at global scope and are
// written at every call.
double rtNaN, rtInf, rtMinusInf;
float rtNaNF, rtInfF, rtMinusInfF;

void rt_InitInfAndNaN()
{
    ModelCommon::writeNonFinite(ModelCommon::NaNSign::Clear, rtNaN, rtInf, rtMinusInf, rtNaNF, rtInfF, rtMinusInfF);
}

namespace TIE_SCOPE {

using ModelCommon::ModelArray;

namespace {

constexpr double kNormScale = 3.3121686421112381e-170;  // 2^-563

bool isNaN(double v) { return v != v; }

bool isFinite(double v) { return !isNaN(v) && v != rtInf && v != rtMinusInf; }

// 0-based index j taken circularly into 0 .. n-1.
int wrapIndex(std::int64_t j, int n)
{
    std::int64_t r = j % n;
    if (r < 0) {
        r += n;
    }
    return static_cast<int>(r);
}

} // namespace

double mean(const ModelArray<double>& v)
{
    const int m = v.numel();
    double sum = 0.0;
    for (int k = 0; k < m; ++k) {
        sum += v[k];
    }
    return sum / static_cast<double>(m);
}

// Sample standard deviation (divisor m - 1) through the scaled norm.
double b_std(const ModelArray<double>& v)
{
    const int m = v.numel();
    if (m == 0) {
        return rtNaN;
    }
    if (m == 1) {
        return isFinite(v[0]) ? 0.0 : rtNaN;
    }
    const double mu = mean(v);
    const double norm = ModelCommon::scaledNorm(m, kNormScale, [&v, mu](int k) { return v[k] - mu; });
    return norm / std::sqrt(static_cast<double>(m - 1));
}

// Interpolates y(x) at the queries q by sorting data and queries together
// (stable, NaN abscissae last) and filling every NaN run between two data
// points linearly. Queries with no data point on one side give NaN; so does
// a query equal to the largest abscissa (it sorts after that point).
void lin_interp(const ModelArray<double>& x, const ModelArray<double>& y, const ModelArray<double>& q,
                ModelArray<double>& out)
{
    const int m = x.numel();
    const int p = q.numel();
    out.setSize(p);
    for (int k = 0; k < p; ++k) {
        out[k] = rtNaN;
    }
    if (y.numel() != m || p == 0) {
        return;
    }
    const int total = m + p;
    ModelArray<double> xs(total);
    ModelArray<double> ys(total);
    ModelArray<std::int32_t> order(total);
    for (int k = 0; k < total; ++k) {
        order[k] = k;
    }
    const auto abscissa = [&](int k) { return k < m ? x[k] : q[k - m]; };
    std::stable_sort(order.data(), order.data() + total, [&](std::int32_t a, std::int32_t b) {
        const double va = abscissa(a);
        const double vb = abscissa(b);
        if (isNaN(vb)) {
            return !isNaN(va);
        }
        return va < vb;
    });
    for (int i = 0; i < total; ++i) {
        const int k = order[i];
        xs[i] = abscissa(k);
        ys[i] = k < m ? y[k] : rtNaN;
    }
    int first = 0;
    while (first < total && isNaN(ys[first])) {
        ++first;
    }
    int last = total - 1;
    while (last >= 0 && isNaN(ys[last])) {
        --last;
    }
    for (int i = first + 1; i < last; ++i) {
        if (!isNaN(ys[i])) {
            continue;
        }
        const int left = i - 1;
        int right = i + 1;
        while (isNaN(ys[right])) {
            ++right;
        }
        for (int k = i; k < right; ++k) {
            ys[k] = ((xs[k] - xs[left]) * (ys[right] - ys[left])) / (xs[right] - xs[left]) + ys[left];
        }
        i = right;
    }
    for (int i = 0; i < total; ++i) {
        const int k = order[i];
        if (k >= m) {
            out[k - m] = ys[i];
        }
    }
}

// TIE of every collected sample and the random jitter. t, s and r hold the
// n times, samples and reference values; s and r are shifted in place.
void TIE_PAM_2(const ModelArray<double>& t, ModelArray<double>& s, ModelArray<double>& r, double symbolRateGBd,
               double bandFraction, ModelArray<double>& tie, ModelArray<double>& tieIndex, double& rj)
{
    tie.setSize(0);
    tieIndex.setSize(0);
    rj = rtNaN;
    const int n = t.numel();
    if (n < 2) {
        return;
    }
    const double ui = 1.0 / (symbolRateGBd * 1.0e9);
    const double dt = t[1] - t[0];
    const double perUi = std::round(ui / dt);
    // At least one sample per UI, and the transition windows must fit the record.
    if (!(perUi >= 1.0) || !(perUi <= static_cast<double>(n))) {
        return;
    }
    const int samplesPerUi = static_cast<int>(perUi);
    const double period = static_cast<double>(n) * dt;
    const int h = ModelCommon::roundToInt(samplesPerUi * 0.5);
    const int w = ModelCommon::roundToInt(0.4 * samplesPerUi);
    if (2 * static_cast<std::int64_t>(h) + 1 > n || 2 * static_cast<std::int64_t>(w) + 1 > n) {
        return;
    }

    const double mu = mean(s);
    for (int k = 0; k < n; ++k) {
        s[k] -= mu;
        r[k] -= mu;
    }
    double rmax = rtNaN;
    double rmin = rtNaN;
    for (int k = 0; k < n; ++k) {
        if (isNaN(r[k])) {
            continue;
        }
        if (isNaN(rmax) || r[k] > rmax) {
            rmax = r[k];
        }
        if (isNaN(rmin) || r[k] < rmin) {
            rmin = r[k];
        }
    }
    const double bandLow = bandFraction * rmin;
    const double bandHigh = bandFraction * rmax;
    const double jump = 0.2 * (rmax - rmin);

    // Transitions on the reference (0-based sample indices).
    ModelArray<std::int32_t> edges;
    for (int k = 0; k < n;) {
        const double rk = r[k];
        const double before = r[wrapIndex(static_cast<std::int64_t>(k) - h, n)];
        const double after = r[wrapIndex(static_cast<std::int64_t>(k) + h, n)];
        if (bandLow <= rk && rk <= bandHigh && std::fabs(before - rk) > jump && std::fabs(after - rk) > jump &&
            after * before <= 0.0) {
            edges.push_back(k);
            k += h;
        } else {
            ++k;
        }
    }
    // Each edge moves to the sample of smallest |r| within h of it.
    for (int e = 0; e < edges.numel(); ++e) {
        int best = -1;
        double bestValue = 0.0;
        for (int d = -h; d <= h; ++d) {
            const int j = wrapIndex(static_cast<std::int64_t>(edges[e]) + d, n);
            const double v = std::fabs(r[j]);
            if ((best < 0 && !isNaN(v)) || v < bestValue) {
                best = j;
                bestValue = v;
            }
        }
        if (best >= 0) {
            edges[e] = best;
        }
    }

    const double collectLimit = bandFraction * (rmax - rmin);
    ModelArray<double> x;
    ModelArray<double> y;
    ModelArray<double> queries;
    ModelArray<double> crossings;
    ModelArray<std::int32_t> collected;
    for (int e = 0; e < edges.numel(); ++e) {
        const int edge = edges[e];
        collected.setSize(0);
        for (int d = -w; d <= w; ++d) {
            const int j = wrapIndex(static_cast<std::int64_t>(edge) + d, n);
            if (std::fabs(s[j]) < collectLimit) {
                collected.push_back(j);
            }
        }
        if (collected.empty()) {
            continue;
        }
        // Window in 0-based positions; the stretch at the end of the record of a
        // wrapped window takes t - T so that the times run on across the wrap.
        const int lo = edge - w;
        const int hi = edge + w;
        const bool wrapped = lo < 0 || hi > n - 1;
        x.setSize(0);
        y.setSize(0);
        if (lo < 0) {
            for (int j = n + lo; j < n; ++j) {
                x.push_back(r[j]);
                y.push_back(t[j] - period);
            }
            for (int j = 0; j <= hi; ++j) {
                x.push_back(r[j]);
                y.push_back(t[j]);
            }
        } else if (hi > n - 1) {
            for (int j = lo; j < n; ++j) {
                x.push_back(r[j]);
                y.push_back(t[j] - period);
            }
            for (int j = 0; j <= hi - n; ++j) {
                x.push_back(r[j]);
                y.push_back(t[j]);
            }
        } else {
            for (int j = lo; j <= hi; ++j) {
                x.push_back(r[j]);
                y.push_back(t[j]);
            }
        }
        queries.setSize(collected.numel());
        for (int k = 0; k < collected.numel(); ++k) {
            queries[k] = s[collected[k]];
        }
        lin_interp(x, y, queries, crossings);
        for (int k = 0; k < collected.numel(); ++k) {
            double tr = crossings[k];
            if (wrapped && tr < 0.0) {
                tr += period;
            }
            double v = t[collected[k]] - tr;
            if (v < -3.0 * ui) {
                v += period;
            }
            if (v > 3.0 * ui) {
                v -= period;
            }
            tie.push_back(v);
            tieIndex.push_back(static_cast<double>(collected[k]) + 1.0);
        }
    }

    // Entries without a crossing are dropped, the others keep their order.
    int kept = 0;
    for (int k = 0; k < tie.numel(); ++k) {
        if (!isNaN(tie[k])) {
            tie[kept] = tie[k];
            tieIndex[kept] = tieIndex[k];
            ++kept;
        }
    }
    tie.setSize(kept);
    tieIndex.setSize(kept);
    rj = b_std(tie);
}

} // namespace TIE_SCOPE

extern "C" void GenerateTIERJ_PAM4(double* t, double* samples, double* reference, double symbolRateGBd,
                                   double bandFraction, double* tieOut, double* indexOut, double* rjOut, int n)
{
    using ModelCommon::ModelArray;
    rt_InitInfAndNaN();
    const int count = n > 0 ? n : 0;
    try {
        ModelArray<double> tw(count);
        ModelArray<double> sw(count);
        ModelArray<double> rw(count);
        for (int k = 0; k < count; ++k) {
            tw[k] = t[k];
            sw[k] = samples[k];
            rw[k] = reference[k];
        }
        ModelArray<double> tie;
        ModelArray<double> tieIndex;
        double rj = rtNaN;
        TIE_SCOPE::TIE_PAM_2(tw, sw, rw, symbolRateGBd, bandFraction, tie, tieIndex, rj);
        // Overlapping windows can collect a sample twice: never more than n values.
        const int written = tie.numel() < count ? tie.numel() : count;
        for (int k = 0; k < written; ++k) {
            tieOut[k] = tie[k];
            indexOut[k] = tieIndex[k];
        }
        rjOut[0] = rj;
    } catch (const std::bad_alloc&) {
        // No working memory: no TIE value, as for a record without transitions.
        rjOut[0] = rtNaN;
    }
}
