#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "signal/FFT_IFFT.h"
#include "signal/Filters.h"

namespace {

// Instrument: 12.7 GBd, 127 symbols, 16 samples per UI, so one pattern
// period matches the reference grid's 10 ns and K = 2032 taps; the target
// bandwidth is 75 % of the rate.
const double kRate = 12.7;
const double kPattern = 127;
const double kSpu = 16;
const double kPercent = 75;
const double kTargetHz = kPercent / 100 * kRate * 1e9;
const int kReferencePoints = 100 * 512;

class CalibrationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("orlisca_sirc_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<std::string>& head, const std::vector<double>& v)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path);
        for (const std::string& line : head) {
            out << line << "\n";
        }
        out.precision(17);
        for (double x : v) {
            out << x << "\n";
        }
        return path;
    }

    // A smooth pulse (5 ps wide) on a small baseline over one reference period.
    static std::vector<double> Pulse(size_t count = kReferencePoints, double width = 5e-12)
    {
        std::vector<double> v(count);
        const double dt = 10e-9 / kReferencePoints;
        for (size_t i = 0; i < count; ++i) {
            const double t = (static_cast<double>(i) - 3000.0) * dt;
            v[i] = 0.002 + std::exp(-0.5 * (t / width) * (t / width));
        }
        return v;
    }

    std::filesystem::path dir_;
};

std::vector<std::complex<double>> Spectrum(const std::vector<double>& taps)
{
    std::vector<std::complex<double>> s(taps.begin(), taps.end());
    EXPECT_TRUE(FFT_IFFT::Forward(s.data(), static_cast<int>(s.size())));
    return s;
}

}  // namespace

TEST_F(CalibrationFiles, IdentityPairGivesAUnitImpulse)
{
    std::srand(3);
    const std::vector<double> pulse = Pulse();
    const std::string response = Write("response.txt", {}, pulse);
    const std::string reference = Write("reference.txt", {std::to_string(kTargetHz)}, pulse);
    Filters filters;
    const std::vector<double> k =
        filters.GenerateSircFilter_BasedOnDCA(response, reference, kRate, kPattern, kSpu, kPercent, NRZ);
    ASSERT_EQ(k.size(), 2032u);
    EXPECT_DOUBLE_EQ(filters.dcaBesselThomsonBandwidth, kTargetHz);
    EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-5);
    EXPECT_NEAR(k[0], 1.0, 1e-5);
    for (size_t i = 1; i < k.size(); ++i) {
        ASSERT_NEAR(k[i], 0.0, 1e-5) << i;
    }
}

TEST_F(CalibrationFiles, GainScaleDoublesTheBandAndLowersTheFlatLevel)
{
    std::srand(3);
    const std::vector<double> pulse = Pulse();
    const std::string response = Write("response.txt", {"2"}, pulse);
    const std::string reference = Write("reference.txt", {std::to_string(kTargetHz)}, pulse);
    Filters filters;
    const std::vector<double> k =
        filters.GenerateSircFilter_BasedOnDCA(response, reference, kRate, kPattern, kSpu, kPercent, NRZ);
    ASSERT_EQ(k.size(), 2032u);
    const auto s = Spectrum(k);
    // Bins are 100 MHz apart: bin 0 stays 1, 20 and 40 GHz are doubled, and
    // 80 GHz is at the flat level. The doubled band (half of the spectrum,
    // counting its mirror) already carries more than the white noise's
    // whole power, so that level drops from 1 to 0.
    EXPECT_NEAR(std::abs(s[0]), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(s[200]), 2.0, 1e-4);
    EXPECT_NEAR(std::abs(s[400]), 2.0, 1e-4);
    EXPECT_LT(std::abs(s[800]), 1e-4);
}

TEST_F(CalibrationFiles, CorrectionIsLimitedBetween30And50GHz)
{
    std::srand(3);
    // The instrument's response is much slower than the reference's: the
    // correction grows steeply with frequency.
    const std::string response = Write("response.txt", {}, Pulse(kReferencePoints, 16e-12));
    const std::string reference = Write("reference.txt", {std::to_string(kTargetHz)}, Pulse(kReferencePoints, 3e-12));
    Filters filters;
    const std::vector<double> k =
        filters.GenerateSircFilter_BasedOnDCA(response, reference, kRate, kPattern, kSpu, kPercent, NRZ);
    ASSERT_EQ(k.size(), 2032u);
    const auto s = Spectrum(k);
    // Unlimited just below 30 GHz, 12 from 30 GHz up to 50 GHz.
    EXPECT_GT(std::abs(s[295]), 12.5);
    for (int bin : {300, 350, 420, 490}) {
        EXPECT_NEAR(std::abs(s[static_cast<size_t>(bin)]), 12.0, 1e-3) << bin;
    }
}

TEST_F(CalibrationFiles, RejectedOrMissingInputGivesNoFilter)
{
    const std::vector<double> pulse = Pulse();
    const std::string response = Write("response.txt", {}, pulse);
    Filters filters;
    const double before = filters.dcaBesselThomsonBandwidth;

    // A missing response file leaves the bandwidth alone.
    EXPECT_TRUE(filters
                    .GenerateSircFilter_BasedOnDCA((dir_ / "none.txt").string(), response, kRate, kPattern, kSpu,
                                                   kPercent, NRZ)
                    .empty());
    EXPECT_EQ(filters.dcaBesselThomsonBandwidth, before);
    EXPECT_TRUE(filters
                    .GenerateSircFilter_BasedOnDCA(response, (dir_ / "none.txt").string(), kRate, kPattern, kSpu,
                                                   kPercent, NRZ)
                    .empty());

    // A reference bandwidth below 1 GHz is stored and rejected.
    const std::string slow = Write("slow.txt", {"1e8"}, pulse);
    EXPECT_TRUE(
        filters.GenerateSircFilter_BasedOnDCA(response, slow, kRate, kPattern, kSpu, kPercent, NRZ).empty());
    EXPECT_EQ(filters.dcaBesselThomsonBandwidth, 1e8);

    // Files shorter than one reference period.
    const std::string reference = Write("reference.txt", {std::to_string(kTargetHz)}, pulse);
    const std::string shortResponse = Write("short.txt", {}, Pulse(20000));
    EXPECT_TRUE(filters.GenerateSircFilter_BasedOnDCA(shortResponse, reference, kRate, kPattern, kSpu, kPercent, NRZ)
                    .empty());
    const std::string shortReference = Write("shortref.txt", {std::to_string(kTargetHz)}, Pulse(1000));
    EXPECT_TRUE(filters.GenerateSircFilter_BasedOnDCA(response, shortReference, kRate, kPattern, kSpu, kPercent, NRZ)
                    .empty());
    const std::string empty = Write("empty.txt", {}, {});
    EXPECT_TRUE(
        filters.GenerateSircFilter_BasedOnDCA(response, empty, kRate, kPattern, kSpu, kPercent, NRZ).empty());

    // An instrument grid without bins above 50 GHz (6 samples per UI: 76.2 GS/s).
    EXPECT_TRUE(
        filters.GenerateSircFilter_BasedOnDCA(response, reference, kRate, kPattern, 6.4, kPercent, NRZ).empty());
    // Nonsense rates and sample counts.
    EXPECT_TRUE(
        filters.GenerateSircFilter_BasedOnDCA(response, reference, 0.0, kPattern, kSpu, kPercent, NRZ).empty());
    EXPECT_TRUE(
        filters.GenerateSircFilter_BasedOnDCA(response, reference, kRate, kPattern, 0.0, kPercent, NRZ).empty());
    // Counts that no int holds.
    const double nan = std::nan("");
    for (const auto& counts : {std::pair<double, double>{nan, kSpu}, {kPattern, nan}, {1e30, kSpu}, {kPattern, 1e30},
                               {-1e30, kSpu}}) {
        EXPECT_TRUE(filters
                        .GenerateSircFilter_BasedOnDCA(response, reference, kRate, counts.first, counts.second,
                                                       kPercent, NRZ)
                        .empty());
    }

    EXPECT_EQ(filters.generateOMACorrectionFactor("0123", true, 1, 2, PAM4, {1.0, 2.0}, false), 0.0);
}
