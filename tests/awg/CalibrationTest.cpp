// Calibration image in board flash and the amplitude calibration.
//
// The images here are built byte by byte from the board's image layout,
// independently of the driver's reader and writer.

#include "support/GeneratorBoardFixtures.h"
#include "support/GeneratorCalibrationImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::BuildImage;
using testsupport::CalTables;
using testsupport::ImageDate;
using testsupport::SetEntry;
using testsupport::DriverProbe;
using testsupport::Fault;
using testsupport::GeneratorBoardTest;
using testsupport::Page;
using testsupport::Queue;
using testsupport::Staged;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
// First byte of the 4096-byte image. The date at offset 0xFF0 therefore lies at 0xA13F0 and the
// sum at offset 0xFF8 lies at 0xA13F8.
constexpr uint32_t kImage = 0xA0400;

// Counts the blocks that fetch the whole image in one go, matching both start address and length.
// Other register reads are left out, and an image split over several smaller blocks would count as
// 0, so the tests that expect 1 also fix the shape of the read.
int ImageReads(const testsupport::GeneratorBoardSim& sim) {
    int n = 0;
    for (const auto& p : sim.Reads())
        for (const auto& b : p.blocks)
            if (b.address == kImage && b.length == 4096) ++n;
    return n;
}

}  // namespace

TEST_F(GeneratorBoardTest, LoadReadsTheImageOnceAndDecodesIt) {
    CalTables written;
    written.FillDistinct();
    written.taps[2][4][3] = -2;      // 0xFFFE: sign-extended
    written.counts[7][4] = 0x8003;   // the count is not sign-extended
    sim_->SetBytes(kImage, BuildImage(written, 1));
    ConnectDriver();

    CalTables read;
    tm date{};
    ASSERT_EQ(driver_.ReadCalibration(read.C(), read.T(), read.N(), &date, false), 0);
    EXPECT_TRUE(read == written);
    EXPECT_EQ(read.taps[2][4][3], -2);
    EXPECT_EQ(read.counts[7][4], 0x8003);
    // tm counts years from 1900 and months from 0, so 125 and 5 are the image's full year less
    // 1900 and its month less 1. The save test does the same conversion when it rebuilds a tm from
    // the written bytes.
    EXPECT_EQ(date.tm_year, 125);
    EXPECT_EQ(date.tm_mon, 5);
    EXPECT_EQ(date.tm_mday, 15);
    EXPECT_EQ(date.tm_hour, 13);
    EXPECT_EQ(date.tm_min, 45);
    EXPECT_EQ(date.tm_sec, 30);
    EXPECT_EQ(date.tm_isdst, 1);
    EXPECT_EQ(ImageReads(*sim_), 1);

    // Loaded: no second read, unless forced.
    bool loaded = false;
    ASSERT_EQ(driver_.GetCalibrationInfo(&date, &loaded, false), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(ImageReads(*sim_), 1);
    ASSERT_EQ(driver_.GetCalibrationInfo(&date, &loaded, true), 0);
    EXPECT_EQ(ImageReads(*sim_), 2);
}

TEST_F(GeneratorBoardTest, ImageSumMismatchGives6AndReadsAgain) {
    CalTables t;
    t.FillDistinct();
    const Bytes good = BuildImage(t, 1);
    Bytes erasedSum = good;
    // The eight sum bytes look like erased flash here while the body stays good. The other three
    // variants change one byte: one in the body, the last sum byte and the first sum byte. A check
    // that compared just part of the sum would let one of them through.
    std::fill(erasedSum.begin() + 0xFF8, erasedSum.end(), 0xFF);
    Bytes changedByte = good;
    changedByte[100] ^= 0x01;
    Bytes sumOffByOne = good;
    sumOffByOne[0xFFF] ^= 0x01;
    Bytes changedSumByte = good;
    changedSumByte[0xFF8] = 0x01;  // the top byte counts too
    ConnectDriver();
    int reads = 0;
    for (const Bytes* image : {&erasedSum, &changedByte, &sumOffByOne, &changedSumByte}) {
        sim_->SetBytes(kImage, *image);
        tm date{};
        // Year 77 and loaded = true are markers that a successful load would overwrite. Both must
        // survive the refused image, so a caller has to go by the return code and not by the flag,
        // which keeps whatever it held before.
        date.tm_year = 77;
        bool loaded = true;
        EXPECT_EQ(driver_.GetCalibrationInfo(&date, &loaded, false), 6);
        EXPECT_EQ(date.tm_year, 77);  // outputs untouched
        EXPECT_TRUE(loaded);
        EXPECT_EQ(ImageReads(*sim_), ++reads);  // not loaded: read again each time
    }
    int taps[7] = {};
    double level = 0;
    // CalculateTaps loads the image on demand just as GetCalibrationInfo does, so it reports the
    // sum mismatch with the same 6 and causes one more read.
    EXPECT_EQ(driver_.CalculateTaps(1, 1.0, AWGHARDWARE_CALMODE_0, taps, &level), 6);
    EXPECT_EQ(ImageReads(*sim_), ++reads);

    sim_->SetBytes(kImage, good);
    bool loaded = false;
    tm date{};
    EXPECT_EQ(driver_.GetCalibrationInfo(&date, &loaded, false), 0);
    EXPECT_TRUE(loaded);

    // A failed read forgets the loaded image: the next call reads again.
    sim_->InjectFault(Fault::WrongAck());
    EXPECT_EQ(driver_.GetCalibrationInfo(&date, &loaded, true), 1);
    // Taken after the failed read, so the check does not depend on whether the simulator records a
    // read whose answer was spoiled.
    const int before = ImageReads(*sim_);
    EXPECT_EQ(driver_.GetCalibrationInfo(&date, &loaded, false), 0);
    EXPECT_EQ(ImageReads(*sim_), before + 1);
}

TEST_F(GeneratorBoardTest, SaveWritesTheImageAsTwoBlocks) {
    CalTables t;
    t.FillDistinct();
    ConnectDriver();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(driver_.SaveCalibrationToFlash(t.C(), t.T(), t.N()), 0);
    const std::time_t after = std::time(nullptr);

    const Bytes written = sim_->GetBytes(kImage, 4096);
    ImageDate date;
    // The save stamps the image with the current time, which the test cannot know beforehand. The
    // date is therefore taken from the written bytes, the year high byte first, and given to
    // BuildImage so that the whole image can be compared exactly. Whether the date itself is right
    // is checked separately against the clock.
    date.year = written[0xFF0] * 256 + written[0xFF1];
    date.month = written[0xFF2];
    date.day = written[0xFF3];
    date.hour = written[0xFF4];
    date.minute = written[0xFF5];
    date.second = written[0xFF6];
    date.dst = written[0xFF7];
    EXPECT_EQ(written, BuildImage(t, 1, date));  // every byte, filler and sum included
    tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = date.hour;
    local.tm_min = date.minute;
    local.tm_sec = date.second;
    // -1 lets mktime work out whether daylight saving time applies, so this check does not lean on
    // the image's own byte for it.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    EXPECT_GE(stamp, before - 1);
    EXPECT_LE(stamp, after + 1);

    // Two blocks: 4088 bytes from 0xA0400, then the sum at 0xA13F8.
    size_t total = 0;
    bool sumBlock = false;
    for (const auto& p : sim_->Writes()) {
        for (const auto& b : p.blocks) {
            total += b.data.size();
            sumBlock = sumBlock || (b.address == 0xA13F8 && b.length == 8);
        }
    }
    EXPECT_EQ(total, 4096u);
    EXPECT_TRUE(sumBlock);

    // The tables in memory are not changed by a save; reading loads the flash.
    CalTables read;
    tm readDate{};
    ASSERT_EQ(driver_.ReadCalibration(read.C(), read.T(), read.N(), &readDate, false), 0);
    EXPECT_TRUE(read == t);
    EXPECT_EQ(ImageReads(*sim_), 1);

    EXPECT_EQ(driver_.SaveCalibrationToFlash(nullptr, t.T(), t.N()), 4);
}

TEST(Calibration, SetCalibrationReplacesTheTablesInMemory) {
    DriverProbe d;
    CalTables t;
    t.FillDistinct();
    // A successful set also counts as loaded, which is why the unforced calls below succeed on a
    // probe that has no connection.
    ASSERT_EQ(d.SetCalibration(t.C(), t.T(), t.N()), 0);
    CalTables read;
    tm date{};
    ASSERT_EQ(d.ReadCalibration(read.C(), read.T(), read.N(), &date, false), 0);  // no board needed
    EXPECT_TRUE(read == t);
    bool loaded = false;
    ASSERT_EQ(d.GetCalibrationInfo(&date, &loaded, false), 0);
    EXPECT_TRUE(loaded);

    // Null tables, at any level, and null outputs.
    double** missingRow[8] = {};
    EXPECT_EQ(d.SetCalibration(missingRow, t.T(), t.N()), 4);
    EXPECT_EQ(d.SetCalibration(t.C(), nullptr, t.N()), 4);
    EXPECT_EQ(d.ReadCalibration(read.C(), read.T(), nullptr, &date, false), 4);
    EXPECT_EQ(d.ReadCalibration(read.C(), read.T(), read.N(), nullptr, false), 4);
    EXPECT_EQ(d.GetCalibrationInfo(nullptr, &loaded, false), 4);
    EXPECT_EQ(d.GetCalibrationInfo(&date, nullptr, false), 4);
}

// The factor is the reference in tap slot 7 divided by the pending amplitude scale, and the limits
// in coefficients 4 and 5 are divided by that factor. In mode 2 with scale 50, 300 / 50 = 6 turns
// 6 to 90 into 1 to 15. In mode 0, 100 / 50 = 2 turns 1 to 50 into 0.5 to 25.
TEST(Calibration, ModeScalingFactorAndLimits) {
    DriverProbe d;
    CalTables t;
    SetEntry(t, 2, 0, 3, {1, 2, 3});
    SetEntry(t, 2, 2, 3, {1, 2, 3});
    t.taps[1][2][7] = 300;  // mode 2 has its own reference
    t.coefficients[1][2][4] = 6;
    t.coefficients[1][2][5] = 90;
    ASSERT_EQ(d.SetCalibration(t.C(), t.T(), t.N()), 0);
    d.Pending().amplitudeScale[1] = 50;

    struct Case {
        double lineRate;
        int mode;
        double factor;
        double minimum;
        double maximum;
    };
    // 35 GHz already belongs to mode 2, while 34.999 GHz still belongs to mode 0. NaN compares
    // false with the threshold and must end in mode 0 as well.
    const Case cases[] = {
        {34.999e9, 0, 100.0 / 50, 1 / 2.0, 50 / 2.0},
        {35e9, 2, 300.0 / 50, 6 / 6.0, 90 / 6.0},
        {kNan, 0, 100.0 / 50, 1 / 2.0, 50 / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineRate);
        d.Pending().lineRate = c.lineRate;
        EXPECT_EQ(d.GetCalMode(), c.mode);
        EXPECT_DOUBLE_EQ(d.GetCalScalingFactor(2), c.factor);
        double lo = 0, hi = 0;
        ASSERT_EQ(d.GetCalAmpLimits(2, &lo, &hi), 0);
        EXPECT_DOUBLE_EQ(lo, c.minimum);
        EXPECT_DOUBLE_EQ(hi, c.maximum);
    }
    // The amplitude scale counts as unsigned 16-bit.
    d.Pending().lineRate = 0;
    d.Pending().amplitudeScale[1] = -1;
    EXPECT_DOUBLE_EQ(d.GetCalScalingFactor(2), 100.0 / 65535);

    double lo = 7, hi = 7;
    // A scale of 0 would mean a division by zero, so the limits call returns 1 and leaves lo and
    // hi at 7. GetCalScalingFactor has no error code to return and answers a wrong channel with
    // NaN instead.
    d.Pending().amplitudeScale[1] = 0;
    EXPECT_EQ(d.GetCalAmpLimits(2, &lo, &hi), 1);
    EXPECT_EQ(lo, 7);
    for (int channel : {0, 5, -1}) EXPECT_EQ(d.GetCalAmpLimits(channel, &lo, &hi), 4);
    EXPECT_EQ(d.GetCalAmpLimits(2, nullptr, &hi), 4);
    EXPECT_TRUE(std::isnan(d.GetCalScalingFactor(0)));
}

// Mode bytes 0xFF and 0 divide the factor by 1.2: with scale 40, 100 / 40 = 2.5 becomes about
// 2.083, while bytes 1 and 3 leave 2.5. The read is forced so that the factor comes from the image
// just put on the board and not from tables loaded in an earlier pass.
TEST_F(GeneratorBoardTest, ErasedModeByteDividesTheScalingFactorBy12) {
    CalTables t;
    SetEntry(t, 1, 0, 3, {1, 2, 3});
    for (uint8_t modeByte : {uint8_t{0xFF}, uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        SCOPED_TRACE(int(modeByte));
        sim_->SetBytes(kImage, BuildImage(t, modeByte));
        ConnectDriver();
        driver_.Pending().amplitudeScale[0] = 40;
        tm date{};
        bool loaded = false;
        ASSERT_EQ(driver_.GetCalibrationInfo(&date, &loaded, true), 0);
        const double expected = (modeByte == 0xFF || modeByte == 0) ? 100.0 / 40 / 1.2 : 100.0 / 40;
        EXPECT_DOUBLE_EQ(driver_.GetCalScalingFactor(1), expected);
    }
}

// A is checked against the calibrated range, then the level is the cubic c0 A^3 + c1 A^2 + c2 A +
// c3. Amplitude 5 at scale 50 gives A = 10 and level 2 x 10 + 10 = 30. The cubic row has A = 4, so
// its level is 32 - 16 + 12 + 2 = 30.
TEST(Calibration, CalculateTapsCodesAndLevels) {
    struct Case {
        std::string name;
        int count;
        int modulation;
        int scale;
        double amplitude;
        std::function<void(CalTables&)> change;
        int expected;
        double level;
    };
    auto none = [](CalTables&) {};
    // Factor 100 / 50 = 2: A = 2 x amplitude, calibrated for A in [1, 50], level 2 A + 10.
    const std::vector<Case> cases = {
        {"three taps", 3, 0, 50, 5, none, 0, 30},
        {"seven taps NRZ", 7, 1, 50, 5, none, 0, 30},
        {"seven taps PAM4", 7, 0, 50, 5, none, 7, 0},
        {"count 5", 5, 1, 50, 5, none, 6, 0},
        {"count 0", 0, 1, 50, 5, none, 6, 0},
        {"c6 NaN", 3, 1, 50, 5, [](CalTables& t) { t.coefficients[0][0][6] = kNan; }, 6, 0},
        {"c0 NaN", 3, 1, 50, 5, [](CalTables& t) { t.coefficients[0][0][0] = kNan; }, 6, 0},
        {"all taps unused", 3, 1, 50, 5,
         [](CalTables& t) {
             for (int k = 0; k < 8; ++k) t.taps[0][0][k] = -1;
         },
         6, 0},
        {"scale 0", 3, 1, 0, 5, none, 1, 0},
        {"at lowest", 3, 1, 50, 0.5, none, 0, 12},
        {"at highest", 3, 1, 50, 25, none, 0, 110},
        {"below", 3, 1, 50, 0.4999, none, 4, 0},
        {"above", 3, 1, 50, 25.001, none, 4, 0},
        {"NaN amplitude", 3, 1, 50, kNan, none, 4, 0},
        {"negative level", 3, 1, 50, 5, [](CalTables& t) { t.coefficients[0][0][3] = -100; }, 0, 0},
        {"cubic", 3, 1, 50, 2,
         [](CalTables& t) {
             const double c[4] = {0.5, -1, 3, 2};
             std::memcpy(t.coefficients[0][0], c, sizeof c);
         },
         0, 0.5 * 64 - 16 + 12 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverProbe d;
        CalTables t;
        SetEntry(t, 1, 0, c.count, {-5, 6, 7, 8, 9, 10, 11});
        // Runs after SetEntry, so a row can spoil single values of an otherwise valid entry, and
        // before SetCalibration hands the tables to the driver.
        c.change(t);
        ASSERT_EQ(d.SetCalibration(t.C(), t.T(), t.N()), 0);
        d.Pending().signalModulation[0] = c.modulation;
        d.Pending().amplitudeScale[0] = static_cast<int16_t>(c.scale);
        int taps[7] = {0, 0, 0, 0, 0, 0, 0};
        double level = -1;
        EXPECT_EQ(d.CalculateTaps(1, c.amplitude, AWGHARDWARE_CALMODE_0, taps, &level), c.expected);
        if (c.expected == 0) {
            EXPECT_DOUBLE_EQ(level, c.level);
            const int n = c.count;
            // The taps come back signed and unscaled. With count 3 they are -5, 6, 7 and the
            // remaining four slots must be 0.
            for (int k = 0; k < 7; ++k) EXPECT_EQ(taps[k], k < n ? t.taps[0][0][k] : 0) << k;
        } else {
            EXPECT_EQ(level, -1);
        }
    }
    // This probe has neither tables nor a connection. Getting 4 shows that channel, pointers and
    // mode are checked before the driver tries to load an image.
    DriverProbe d;
    int taps[7];
    double level;
    EXPECT_EQ(d.CalculateTaps(0, 1, AWGHARDWARE_CALMODE_0, taps, &level), 4);
    EXPECT_EQ(d.CalculateTaps(5, 1, AWGHARDWARE_CALMODE_0, taps, &level), 4);
    EXPECT_EQ(d.CalculateTaps(1, 1, AWGHARDWARE_CALMODE_0, nullptr, &level), 4);
    EXPECT_EQ(d.CalculateTaps(1, 1, AWGHARDWARE_CALMODE_0, taps, nullptr), 4);
    EXPECT_EQ(d.CalculateTaps(1, 1, static_cast<AWGHARDWARE_CALMODE>(5), taps, &level), 4);
    EXPECT_EQ(d.CalculateTaps(1, 1, static_cast<AWGHARDWARE_CALMODE>(-1), taps, &level), 4);
}

TEST(Calibration, SetAmplitudeStagesTapsAndFilterAmplitude) {
    DriverProbe d;
    CalTables t;
    SetEntry(t, 3, 2, 3, {10, 20, 30});
    ASSERT_EQ(d.SetCalibration(t.C(), t.T(), t.N()), 0);
    d.Pending().lineRate = 40e9;  // calibration mode 2
    d.Pending().amplitudeScale[2] = 50;
    // Scale 50 gives factor 2, so A = 20 and the level is 2 x 20 + 10 = 50. The taps 10, 20, 30
    // add up to 60 and are multiplied by 168 / 60 = 2.8. Half of 65535 is 32767.5; the level and
    // its complement are rounded separately, so both become 0x8000.
    ASSERT_EQ(d.SetAmplitude(3, 10, false), 0);  // A = 20, level 50 %
    const uint32_t p = Page(3);
    // Taps scaled by the low-rate filter to a magnitude sum of 168.
    EXPECT_EQ(Queue(d), (std::vector<Staged>{{p + 0xFEE4, {0, 28, 0, 56, 0, 84, 0, 0, 0, 0, 0, 0, 0, 0}},
                                              {p + 0xFEF2, {0, 1}},
                                              {p + 0xFEF4, {0x80, 0x00}},
                                              {p + 0xFFF0, {0x80, 0x00}}}));
    // Clearing drops the queue, so the empty queue checked below belongs to the refused call. Rate
    // and scale are given again because the mode and the factor come from the pending settings.
    d.ClearConfiguration();
    d.Pending().lineRate = 40e9;
    d.Pending().amplitudeScale[2] = 50;
    EXPECT_EQ(d.SetAmplitude(3, 100, false), 4);  // outside the calibrated range
    EXPECT_TRUE(d.StagedAddresses().empty());
    d.Pending().lineRate = 0;  // mode 0: no entry
    d.Pending().amplitudeScale[2] = 50;
    EXPECT_EQ(d.SetAmplitude(3, 10, false), 6);

    // Taps the low-rate filter refuses: its code, nothing staged.
    SetEntry(t, 3, 0, 3, {10, 200, 30});
    ASSERT_EQ(d.SetCalibration(t.C(), t.T(), t.N()), 0);
    EXPECT_EQ(d.SetAmplitude(3, 10, false), 4);
    EXPECT_TRUE(d.StagedAddresses().empty());
}

TEST_F(GeneratorBoardTest, SetAmplitudeAppliesWithTheLoadedImage) {
    CalTables t;
    SetEntry(t, 1, 0, 3, {1, 1, 1});
    sim_->SetBytes(kImage, BuildImage(t, 1));
    ConnectDriver();
    driver_.Pending().amplitudeScale[0] = 100;
    // No call has loaded the tables yet, so SetAmplitude fetches the image itself. Scale 100 gives
    // factor 1, and three equal taps become 168 / 3 = 56.
    ASSERT_EQ(driver_.SetAmplitude(1, 10, true), 0);  // A = 10, level 30 %
    EXPECT_EQ(sim_->GetBytes(Page(1) + 0xFEE4, 6), (Bytes{0, 56, 0, 56, 0, 56}));
    EXPECT_EQ(sim_->Get16(Page(1) + 0xFFF0), 19661);  // round(0.3 x 65535)
    EXPECT_TRUE(driver_.StagedAddresses().empty());
}

TEST(Calibration, AnObjectWithoutTablesAfterATakeOverFailsCleanly) {
    DriverProbe old;
    CalTables t;
    SetEntry(t, 1, 0, 3, {1, 2, 3});
    ASSERT_EQ(old.SetCalibration(t.C(), t.T(), t.N()), 0);  // loaded before the take-over
    // Copying a driver object is a take-over: the tables go to the new object and the old one is
    // left without. Its calls must then fail with a code, or with NaN for the factor, instead of
    // reaching for tables it no longer has.
    DriverProbe taken(old);
    CalTables read;
    tm date{};
    bool loaded = false;
    int taps[7] = {};
    double level = 0, lo = 0, hi = 0;
    EXPECT_EQ(old.ReadCalibration(read.C(), read.T(), read.N(), &date, false), 1);
    EXPECT_EQ(old.GetCalibrationInfo(&date, &loaded, false), 1);
    EXPECT_EQ(old.CalculateTaps(1, 1, AWGHARDWARE_CALMODE_0, taps, &level), 1);
    EXPECT_EQ(old.GetCalAmpLimits(1, &lo, &hi), 1);
    EXPECT_EQ(old.SetCalibration(t.C(), t.T(), t.N()), 4);
    EXPECT_TRUE(std::isnan(old.GetCalScalingFactor(1)));
    // The new object has the loaded tables.
    taken.Pending().amplitudeScale[0] = 100;
    // Factor 1 gives A = 5 and level 2 x 5 + 10 = 20, from the entry that was set on the old
    // object.
    EXPECT_EQ(taken.CalculateTaps(1, 5, AWGHARDWARE_CALMODE_0, taps, &level), 0);
    EXPECT_DOUBLE_EQ(level, 20);
}
