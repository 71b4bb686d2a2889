/*
 * Pins down the state in which the S-parameter, frequency and jitter records and engines start,
 * and what copying does to them. Plain records start with zeros, empty vectors and the first
 * calibration type, and their enum sizes and some enum values are fixed too. Calibration settings
 * copy by value, while the frequency engine hands none of its results to a copy. The tests share
 * no state, and each builds its own objects.
 */
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "scope/pattern/DualGaussianRms.h"
#include "scope/pattern/FrequencyMeasurements.h"
#include "scope/pattern/PatternRecords.h"
#include "scope/pattern/SparamMeasurements.h"

using namespace QXDSO::SPARAM;

TEST(EngineRecords, NewSparamRecordsHoldEmptyVectorsAndZeros)
{
    // Each enum must stay as wide as an int and keep these numbers, so a change of underlying type
    // or a renumbering fails here.
    EXPECT_EQ(sizeof(PORT), sizeof(int));
    EXPECT_EQ(sizeof(REFERENCE), sizeof(int));
    EXPECT_EQ(sizeof(CALTYPE), sizeof(int));
    EXPECT_EQ(static_cast<int>(PORT2_TO_PORT1), 3);
    EXPECT_EQ(static_cast<int>(THRU), 3);
    EXPECT_EQ(static_cast<int>(TWO_PORT), 2);

    // A const object without an initializer compiles only if its type initializes its own members,
    // so the const matters here as much as the zeros.
    const PinMapping pins;
    EXPECT_EQ(pins.port1Incident, 0);
    EXPECT_EQ(pins.port1Reflected, 0);
    EXPECT_EQ(pins.port2Incident, 0);
    EXPECT_EQ(pins.port2Reflected, 0);

    const CalEquations equations;
    // This size lets the loop below walk the record as an array: indices 0 to 17 cover it exactly,
    // with no padding or extra member.
    static_assert(sizeof(CalEquations) == 18 * sizeof(double), "eighteen doubles");
    const double* words = &equations.Z0;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(words[i], 0.0) << i;
    // Offset 17 is the last of the 18 doubles, so Z0 has to be the first; moving a member across
    // these positions breaks the check.
    EXPECT_EQ(&equations.spare2 - &equations.Z0, 17);
    EXPECT_EQ(&equations.loadLoss - &equations.Z0, 15);

    const CalibrationSettings settings;
    EXPECT_TRUE(settings.frequencies.empty());
    EXPECT_TRUE(settings.kit.frequencies.empty());
    EXPECT_TRUE(settings.kit.shortGamma.empty());
    EXPECT_EQ(settings.type, PORT1_ONLY);
    for (const RawData* slot : {&settings.port1Short, &settings.port1Open, &settings.port1Load, &settings.port2Short,
                                &settings.port2Open, &settings.port2Load, &settings.thruDriving,
                                &settings.thruReceiving}) {
        EXPECT_TRUE(slot->incident.empty());
        EXPECT_TRUE(slot->reflected.empty());
    }
    const CalCoef coefficients;
    EXPECT_EQ(coefficients.type, PORT1_ONLY);
    for (const auto* term : {&coefficients.port1Den, &coefficients.port1Inc, &coefficients.port1Rfl,
                             &coefficients.port2Den, &coefficients.port2Inc, &coefficients.port2Rfl,
                             &coefficients.transmission, &coefficients.spare}) {
        EXPECT_TRUE(term->empty());
    }
    const SparamData data;
    EXPECT_TRUE(data.frequencies.empty() && data.S11.empty() && data.S21.empty() && data.S12.empty() &&
                data.S22.empty());
}

TEST(EngineRecords, CopiedCalibrationSettingsAreDeep)
{
    CalibrationSettings original;
    original.frequencies = {1e9, 2e9};
    original.kit.openGamma = {{1.0, 0.0}, {0.9, -0.1}};
    original.thruReceiving.reflected = {{0.5, 0.5}};
    original.type = TWO_PORT;
    const CalibrationSettings copy = original;
    // Overwriting an element in place, rather than replacing the vector, would show through in the
    // copy if the two shared storage.
    original.frequencies[0] = 5e9;
    original.kit.openGamma.clear();
    original.thruReceiving.reflected[0] = {0.0, 0.0};
    original.type = PORT2_ONLY;
    EXPECT_EQ(copy.frequencies, (std::vector<double> {1e9, 2e9}));
    ASSERT_EQ(copy.kit.openGamma.size(), 2u);
    EXPECT_EQ(copy.kit.openGamma[1], std::complex<double>(0.9, -0.1));
    EXPECT_EQ(copy.thruReceiving.reflected[0], std::complex<double>(0.5, 0.5));
    EXPECT_EQ(copy.type, TWO_PORT);
}

TEST(EngineRecords, EnginesStartInTheirInitialState)
{
    const SparamMeasurements sparams;
    // The engine starts its pins at -1, unlike a bare PinMapping, which starts at 0.
    EXPECT_EQ(sparams.pins.port1Incident, -1);
    EXPECT_EQ(sparams.pins.port1Reflected, -1);
    EXPECT_EQ(sparams.pins.port2Incident, -1);
    EXPECT_EQ(sparams.pins.port2Reflected, -1);
    EXPECT_EQ(sparams.averages, 0);
    EXPECT_FALSE(sparams.initialized);
    EXPECT_TRUE(sparams.settings.frequencies.empty());

    FrequencyMeasurements frequency;
    EXPECT_TRUE(frequency.frequencies.empty());
    EXPECT_TRUE(frequency.spectrum.empty());
    frequency.frequencies = {1.0, 2.0};
    frequency.spectrum = {{1.0, 0.0}};
    FrequencyMeasurements copy(frequency);
    EXPECT_TRUE(copy.frequencies.empty());
    EXPECT_TRUE(copy.spectrum.empty());
    copy.frequencies = {3.0};
    // Assignment takes nothing from the source and also drops what the target held: neither 3.0
    // nor the earlier 1.0 and 2.0 remain.
    frequency = copy;
    EXPECT_TRUE(frequency.frequencies.empty());
    EXPECT_TRUE(frequency.spectrum.empty());

    // Nothing is compared here; copying and assigning only have to compile and run.
    DualGaussianRms split;
    DualGaussianRms other(split);
    other = split;

    const _IMDResult imd;
    EXPECT_EQ(imd.lower, 0.0);
    EXPECT_EQ(imd.upper, 0.0);
    EXPECT_EQ(imd.combined, 0.0);
    EXPECT_EQ(sizeof(E_THD_MODE), sizeof(int));
    EXPECT_EQ(static_cast<int>(THD_ALL_FROM_THIRD), 3);
    const _PatternMainPoints record;
    EXPECT_TRUE(record.waveform.empty());
    EXPECT_EQ(record.patternLength, 0);
    EXPECT_EQ(record.symbolRate, 0.0);
    EXPECT_TRUE(record.crossingTimes.empty() && record.negativeEmphasisPeaks.empty());
}
