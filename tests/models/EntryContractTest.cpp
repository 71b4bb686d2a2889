// What every numeric model entry promises: the same inputs give the same
// outputs, inputs are never written, and one model's constants never reach
// another.

#include "models/GenerateTdecqEqualizerCoefficients/GenerateTdecqEqualizerCoefficients.h"
#include "models/interp1q/interp1q.h"
#include "models/mLdivide/mLdivide.h"
#include "models/optim_tdecq/optim_tdecq.h"
#include "models/tdecq_threshold_Optim/tdecq_threshold_Optim.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelClouds.h"

namespace {

// Inputs and outputs of one call, compared bit for bit so NaN results count
// as equal to themselves.
struct Call {
    std::string name;
    // These point at the test's own vectors, which run reaches through its captures, so the
    // vectors must outlive the Call.
    std::vector<std::vector<double>*> inputs;
    std::vector<std::vector<double>*> outputs;
    std::function<void()> run;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Sizes are compared first, so memcmp cannot read past the shorter vector. Comparing bits also
    // tells 0.0 from -0.0, which == would treat as equal.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Runs the call twice and compares the outputs of both runs, then compares the inputs with copies
// taken before the first run. Inputs are deliberately not restored in between, so a change made by
// the first run also feeds the second.
void expectRepeatable(Call& call)
{
    std::vector<std::vector<double>> inputsBefore;
    for (auto* in : call.inputs) {
        inputsBefore.push_back(*in);
    }
    call.run();
    std::vector<std::vector<double>> first;
    for (auto* out : call.outputs) {
        first.push_back(*out);
        // Overwriting the outputs forces the second run to produce them again. A slot that the
        // entry never writes would hold its initial 0.0 after the first run and -5.0 after the
        // second, and so fail the comparison.
        out->assign(out->size(), -5.0);
    }
    call.run();
    for (size_t k = 0; k < call.outputs.size(); ++k) {
        EXPECT_TRUE(sameBits(first[k], *call.outputs[k])) << call.name << " output " << k;
    }
    for (size_t k = 0; k < call.inputs.size(); ++k) {
        EXPECT_TRUE(sameBits(inputsBefore[k], *call.inputs[k])) << call.name << " input " << k;
    }
}

} // namespace

TEST(ModelEntries, RepeatableAndInputsUnchanged)
{
    // interp1q
    std::vector<double> x{0, 1, 2, 4}, y{0, 10, 20, -3}, xi{-1, 0.3, 3.5, 9}, yi(4);
    // mLdivide
    std::vector<double> a{0, 1, 2, 3, 1, 1, 1, 1}, b{1, 3, 5, 7.5}, sol(3);
    // GenerateTdecqEqualizerCoefficients
    std::vector<double> symbols, wave, taps(5);
    for (int s : ModelClouds::pam4Symbols(63)) {
        symbols.push_back(s);
        // Eight samples for each symbol, matching the 8 passed to the equalizer call below; the
        // sine makes the samples within one symbol differ.
        for (int j = 0; j < 8; ++j) {
            wave.push_back(s + 0.3 * std::sin(j + s));
        }
    }
    // The two TDECQ models.
    const ModelClouds::Cloud cloud = ModelClouds::sortedByTime(ModelClouds::pam4Cloud(31, 32, 0.05));
    // The cloud is const, while Call holds pointers to vectors that can be modified, so the test
    // works on copies.
    std::vector<double> times = cloud.times, amps = cloud.amplitudes;
    std::vector<double> tdecqOut(7);
    std::vector<double> phase{-0.08, 0.04, 0.08}, th1{0.4, 0.1, 0.6}, th2{1.5, 0.1, 1.5}, th3{2.4, 0.2, 2.6};
    std::vector<double> wA{0.43, 0.47}, wB{0.53, 0.57};
    std::vector<double> bins = ModelClouds::evenlySpaced(-0.5, 3.5, 400), record(17);

    // The lambdas capture by reference and fetch data() on each run, so they see the outputs that
    // expectRepeatable has overwritten. For interp1q, the points -1 and 9 lie outside the x range
    // of 0 to 4, so values beyond both ends are covered as well as interpolated ones.
    std::vector<Call> calls{
        {"interp1q", {&x, &y, &xi}, {&yi}, [&] { interp1q(x.data(), y.data(), xi.data(), yi.data(), 4, 4); }},
        {"mLdivide", {&a, &b}, {&sol}, [&] { mLdivide(a.data(), b.data(), 8, 4, 3, sol.data()); }},
        {"GenerateTdecqEqualizerCoefficients", {&wave, &symbols}, {&taps},
         [&] {
             GenerateTdecqEqualizerCoefficients(wave.data(), static_cast<int>(wave.size()), symbols.data(), 63, 8,
                                                63, 5, taps.data());
         }},
        {"optim_tdecq", {&times, &amps}, {&tdecqOut},
         [&] {
             // The seven result pointers are consecutive slots of tdecqOut, which lets one vector
             // comparison cover them all.
             double* o = tdecqOut.data();
             optim_tdecq(-0.04, 0.04, 0.04, 0.4, 0.1, 0.6, 2.4, 0.2, 2.6, times.data(), amps.data(), 300,
                         static_cast<int>(times.size()), 1.5, 3.0, 0.01, 4.8e-4, 3.414, 1.1, o, o + 1, o + 2, o + 3,
                         o + 4, o + 5, o + 6);
         }},
        {"tdecq_threshold_Optim", {&phase, &th1, &th2, &th3, &wA, &wB, &times, &amps, &bins}, {&record},
         [&] {
             tdecq_threshold_Optim(phase.data(), th1.data(), th2.data(), th3.data(), wA.data(), wB.data(),
                                   times.data(), amps.data(), bins.data(), 400, 2, 1e-8, 1.5, 3.0, 0.01, 4.8e-4,
                                   3.414, 1.1, static_cast<int>(times.size()), record.data());
         }},
    };
    for (Call& c : calls) {
        expectRepeatable(c);
    }
    // expectRepeatable leaves the second run's results in place, so they can be read here. Without
    // these two checks, searches that found nothing in either run would still count as repeatable.
    EXPECT_LT(record[0], 20.0) << "the threshold model recorded a point";
    EXPECT_LT(tdecqOut[2], 1e99) << "the grid search recorded a point";
}

TEST(ModelEntries, InterpolationFillStaysZeroAfterOtherModelsRun)
{
    // Both TDECQ models write their own NaN and infinity constants.
    const ModelClouds::Cloud cloud = ModelClouds::sortedByTime(ModelClouds::pam4Cloud(15, 8, 0.05));
    std::vector<double> t = cloud.times, amp = cloud.amplitudes, o(7), rec(17);
    // Both TDECQ models have to run before interp1q: only then could a constant they set show up
    // in its fill value. Their own results are not checked here.
    optim_tdecq(0, 1, 0, 0.5, 0.5, 0.5, 2.5, 0.5, 2.5, t.data(), amp.data(), 100, static_cast<int>(t.size()), 1.5,
                3.0, 0.0, 4.8e-4, 3.414, 1.0, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
    double ph[3] = {0, 0.04, 0}, r1[3] = {0.5, 1, 0.5}, r2[3] = {1.5, 1, 1.5}, r3[3] = {2.5, 1, 2.5};
    double wA[2] = {0.43, 0.47}, wB[2] = {0.53, 0.57};
    std::vector<double> bins = ModelClouds::evenlySpaced(-0.5, 3.5, 100);
    tdecq_threshold_Optim(ph, r1, r2, r3, wA, wB, t.data(), amp.data(), bins.data(), 100, 1, 1e-8, 1.5, 3.0, 0.0,
                          4.8e-4, 3.414, 1.0, static_cast<int>(t.size()), rec.data());

    // None of the three points can be interpolated: -1 and 2 lie outside the x range of 0 to 1,
    // and NaN has no position. Presetting yi to -1 shows that each 0.0 was written by the call.
    double x[2] = {0, 1}, y[2] = {5, 6}, xi[3] = {-1, 2, std::nan("")}, yi[3] = {-1, -1, -1};
    interp1q(x, y, xi, yi, 2, 3);
    for (double v : yi) {
        EXPECT_EQ(v, 0.0);
        // EXPECT_EQ accepts -0.0 as equal to 0.0, so the sign needs its own check. A NaN or
        // infinity would already fail the line above.
        EXPECT_FALSE(std::signbit(v));
    }
}
