// The waveform text file: the writer's exact lines and the tolerant reader.

#include "awg/qxawgmgrapi.h"
#include "support/DecimalCommaLocale.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using testsupport::TempFolder;

namespace {

// Fills the record's bytes with one value, so that a field the called function left alone can be
// told from one it wrote. With 0x5A an untouched 16-bit sample reads 0x5A5A and an untouched
// 64-bit count reads 0x5A5A5A5A5A5A5A5A.
std::unique_ptr<AWGWaveformRecord> Filled(unsigned char byte) {
    auto r = std::make_unique<AWGWaveformRecord>();
    std::memset(r.get(), byte, sizeof *r);
    return r;
}

// Binary mode keeps the line ends as they are on disk, so a comparison with the result would
// notice a stray carriage return. A path that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Serves both ways: it is the text the writer must produce for count 3 and osr 1, and the input of
// the reader's first cases. The last sample line ends in a line feed too.
const char* const kThreeSamples =
    "[SOURCE]\nQX-AWG API\n[FREQUENCY OUT]\n0.5\n[LINE RATE OUT]\n56\n[OSR]\nHigh OSR\n[DATA LENGTH]\n3\n"
    "[DATA]\n-127\n0\n127\n";

// Expects text with bare line feeds; a CR LF already in the input would come out as CR CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TEST(WaveformTextFile, WriterLinesExactly) {
    TempFolder folder;
    auto r = Filled(0);
    r->count = 3;
    r->samples[0] = -127;
    r->samples[1] = 0;
    r->samples[2] = 127;
    r->frequency = 0.5;
    r->lineRate = 56;
    r->osr = 1;
    ASSERT_EQ(qxawgmgr_exportData(nullptr, (folder / "w.txt").c_str(), r.get()), 0);
    EXPECT_EQ(Read(folder / "w.txt"), kThreeSamples);

    // Number forms of %.12g, low OSR, a count of 0; an existing file is replaced.
    struct Case {
        double frequency, lineRate;
        const char* frequencyText;
        const char* lineRateText;
    };
    // Twelve significant digits turn 1/3 into 0.333333333333. The exponent form starts below 1e-4
    // and from 1e12 on, so 1e12 is written as 1e+12 and 123456789012345 loses its last three
    // digits.
    const Case cases[] = {{28.125, 32, "28.125", "32"},
                          {0.1, 1.0 / 3.0, "0.1", "0.333333333333"},
                          {1e-5, 1e12, "1e-05", "1e+12"},
                          {123456789012345.0, -2.5, "1.23456789012e+14", "-2.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequencyText);
        // The samples hold 0x3333 while count is 0, so the empty [DATA] section shows that the
        // writer goes by the count and not by the contents.
        auto e = Filled(0x33);
        e->count = 0;
        e->osr = 0;
        e->frequency = c.frequency;
        e->lineRate = c.lineRate;
        ASSERT_EQ(qxawgmgr_exportData(nullptr, (folder / "w.txt").c_str(), e.get()), 0);
        EXPECT_EQ(Read(folder / "w.txt"), std::string("[SOURCE]\nQX-AWG API\n[FREQUENCY OUT]\n") + c.frequencyText +
                                              "\n[LINE RATE OUT]\n" + c.lineRateText +
                                              "\n[OSR]\nLow OSR\n[DATA LENGTH]\n0\n[DATA]\n");
        auto back = Filled(0x44);
        ASSERT_EQ(qxawgmgr_importData(nullptr, (folder / "w.txt").c_str(), back.get()), 0);
        EXPECT_EQ(back->count, 0);
        EXPECT_EQ(back->osr, 0);
        // Nothing was stored for a length of 0, so the fill of 0x44 bytes is still there.
        EXPECT_EQ(back->samples[0], 0x4444);
    }
}

TEST(WaveformTextFile, FullRecordRoundTripsWhateverTheLocale) {
    TempFolder folder;
    auto r = Filled(0);
    r->count = QXAWGMGR_MAX_SAMPLES;
    // The cast wraps at 16 bits, which spreads the samples over the whole range: i = 1771 gives
    // 32759, and i = 1772 gives 32796, which becomes -32740. As 37 is odd, no value repeats within
    // 65536 steps, so a shifted or swapped sample would be noticed.
    for (int i = 0; i < QXAWGMGR_MAX_SAMPLES; ++i) r->samples[i] = static_cast<int16_t>(i * 37 - 32768);
    // Twelve significant digits are just what the text carries, which is why the value can be
    // compared for exact equality after the round trip.
    r->frequency = 0.123456789012;
    r->lineRate = 28.125;
    r->osr = 0;
    // Written and read while the host's C and C++ locales have a decimal
    // comma, where one can be had.
    int written = -1, read = -1;
    // Shown when the comma check below fails, to tell whether a decimal comma was really in force.
    // The statuses are kept in variables and checked once the inner scope has ended and the locale
    // object is gone.
    bool comma = false;
    auto back = Filled(0x55);
    {
        testsupport::DecimalCommaLocale german;
        comma = german.Active();
        written = qxawgmgr_exportData(nullptr, (folder / "full.txt").c_str(), r.get());
        read = qxawgmgr_importData(nullptr, (folder / "full.txt").c_str(), back.get());
    }
    ASSERT_EQ(written, 0);
    ASSERT_EQ(read, 0);
    EXPECT_EQ(Read(folder / "full.txt").find("28,125"), std::string::npos) << comma;
    EXPECT_NE(Read(folder / "full.txt").find("\n28.125\n"), std::string::npos);
    EXPECT_EQ(back->count, r->count);
    EXPECT_EQ(back->frequency, r->frequency);
    EXPECT_EQ(back->lineRate, r->lineRate);
    EXPECT_EQ(back->osr, 0);
    EXPECT_EQ(std::memcmp(back->samples, r->samples, sizeof r->samples), 0);
}

TEST(WaveformTextFile, WriterRefusals) {
    TempFolder folder;
    auto r = Filled(0);
    // The values are brought to one type because a braced list in a range-for must deduce a single
    // element type, and INT64_MIN may be a long. The count is judged before the file is opened, so
    // a refused record leaves no file behind.
    for (int64_t count : {-1LL, 33601LL, static_cast<long long>(INT64_MIN)}) {
        SCOPED_TRACE(count);
        r->count = count;
        EXPECT_EQ(qxawgmgr_exportData(nullptr, (folder / "bad.txt").c_str(), r.get()), 4);
        EXPECT_FALSE(std::ifstream(folder / "bad.txt").is_open());  // not even created
    }
    r->count = 3;
    EXPECT_EQ(qxawgmgr_exportData(nullptr, (folder / "no/such/folder.txt").c_str(), r.get()), 4);
    EXPECT_EQ(qxawgmgr_exportData(nullptr, nullptr, r.get()), 4);
    EXPECT_EQ(qxawgmgr_exportData(nullptr, (folder / "x.txt").c_str(), nullptr), 4);
    // A write that fails after the file opened.
    if (std::ifstream("/dev/full").is_open()) {
        // On Linux /dev/full opens normally but refuses the data with a "no space" error, so the
        // failure shows up only while writing or flushing. The condition above skips this check on
        // systems without the device.
        EXPECT_EQ(qxawgmgr_exportData(nullptr, "/dev/full", r.get()), 4);
    }
}

// The table shows the reader's rules. [DATA] lines are stored only once frequency, line rate, OSR
// and length have been seen, so an earlier [DATA] section is skipped. A length that differs from
// the number of stored samples gives status 4, yet the fields read so far stay in the record. OSR
// text other than exactly "Low OSR" reads as 1, and number text is read up to its first unfit
// character, so "  30.5 GHz" gives 30.5 and "abc" gives 0.
TEST(WaveformTextFile, ReaderCases) {
    struct Case {
        const char* name;
        std::string content;
        int status;
        // The marker cannot be -1, because the negative count case expects a real -1 in the
        // record.
        int64_t count;  // expected count (-999: untouched)
        int osr;
        double frequency, lineRate;
        std::vector<int16_t> samples;
    };
    const std::string three = kThreeSamples;
    const Case cases[] = {
        {"as written", three, 0, 3, 1, 0.5, 56, {-127, 0, 127}},
        {"CR LF", WithCrLf(three), 0, 3, 1, 0.5, 56, {-127, 0, 127}},
        {"CR LF low OSR",
         WithCrLf("[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n28\n[OSR]\nLow OSR\n[DATA LENGTH]\n1\n[DATA]\n5\n"), 0, 1, 0,
         1, 28, {5}},
        {"other order, no source",
         "[OSR]\nLow OSR\n[DATA LENGTH]\n2\n[LINE RATE OUT]\n  30.5 GHz\n[FREQUENCY OUT]\nabc\n[DATA]\n7\n-8\n", 0, 2,
         0, 0.0, 30.5, {7, -8}},
        {"OSR case differs", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nlow osr\n[DATA LENGTH]\n0\n[DATA]\n", 0, 0,
         1, 1, 2, {}},
        {"count above the lines", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n4\n[DATA]\n1\n2\n3\n",
         4, 4, 0, 1, 2, {1, 2, 3}},
        {"count below the lines", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n1\n[DATA]\n1\n2\n",
         4, 1, 0, 1, 2, {1, 2}},
        {"negative count", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n-1\n[DATA]\n", 4, -1,
         0, 1, 2, {}},
        {"data before all sections",
         "[FREQUENCY OUT]\n1\n[DATA]\n9\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n1\n", 4, 1, 0, 1, 2, {}},
        {"data again after all sections",
         "[FREQUENCY OUT]\n1\n[DATA]\n9\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n1\n[DATA]\n6\n", 0, 1, 0, 1,
         2, {6}},
        {"section name on the last line", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]", 4, -999, 1, 1, 2, {}},
        {"empty file", "", 4, -999, 0x5A5A5A5A, 0, 0, {}},
        {"samples saturate, text reads 0",
         "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n4\n[DATA]\n40000\n-99999999999999999999\nx\n"
         " -3 volts",
         0, 4, 0, 1, 2, {32767, -32768, 0, -3}},
        {"length text", "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n  +2 samples\n[DATA]\n1\n1", 0,
         2, 0, 1, 2, {1, 1}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.WriteFile("in.txt", c.content);
        auto r = Filled(0x5A);
        EXPECT_EQ(qxawgmgr_importData(nullptr, (folder / "in.txt").c_str(), r.get()), c.status);
        // An empty file must leave the whole record as it was. The zeros in that row for frequency
        // and line rate do not describe the fill pattern, so the field checks below are skipped.
        if (c.content.empty()) {
            auto untouched = Filled(0x5A);
            EXPECT_EQ(std::memcmp(r.get(), untouched.get(), sizeof *r), 0);
            continue;
        }
        EXPECT_EQ(r->count, c.count == -999 ? 0x5A5A5A5A5A5A5A5ALL : c.count);
        EXPECT_EQ(r->osr, c.osr);
        EXPECT_EQ(r->frequency, c.frequency);
        EXPECT_EQ(r->lineRate, c.lineRate);
        for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(r->samples[i], c.samples[i]) << i;
        // The slot after the last expected sample must still hold the fill. With no expected
        // samples this is slot 0, which proves that the 9 of the early [DATA] section was not
        // stored.
        EXPECT_EQ(r->samples[c.samples.size()], 0x5A5A);
    }
}

TEST(WaveformTextFile, ReaderBounds) {
    TempFolder folder;
    auto r = Filled(0);
    EXPECT_EQ(qxawgmgr_importData(nullptr, (folder / "missing.txt").c_str(), r.get()), 4);
    EXPECT_EQ(qxawgmgr_importData(nullptr, nullptr, r.get()), 4);
    EXPECT_EQ(qxawgmgr_importData(nullptr, (folder / "missing.txt").c_str(), nullptr), 4);
    // More sample lines than a record holds, with a matching length: refused,
    // and nothing is stored past the record's end (the sanitizers watch).
    std::string text = "[FREQUENCY OUT]\n1\n[LINE RATE OUT]\n2\n[OSR]\nLow OSR\n[DATA LENGTH]\n33700\n[DATA]\n";
    for (int i = 0; i < 33700; ++i) text += "1\n";
    folder.WriteFile("long.txt", text);
    // A second record lies directly behind the first, so an overrun into its samples would be
    // visible as well.
    auto big = std::make_unique<AWGWaveformRecord[]>(2);
    std::memset(big.get(), 0, 2 * sizeof(AWGWaveformRecord));
    EXPECT_EQ(qxawgmgr_importData(nullptr, (folder / "long.txt").c_str(), &big[0]), 4);
    // The refusal comes after the samples were stored: the record is filled up to its last slot
    // even though the status is 4.
    EXPECT_EQ(big[0].samples[QXAWGMGR_MAX_SAMPLES - 1], 1);
    EXPECT_EQ(big[1].samples[0], 0);
}
