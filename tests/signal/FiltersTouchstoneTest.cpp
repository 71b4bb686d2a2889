#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "signal/DSP_Helpers.h"
#include "signal/Filters.h"
#include "support/DecimalCommaLocale.h"

namespace {

using Map = Filters::SparamMap;
using C = std::complex<double>;

// Each test writes its files into a directory of its own.
class TouchstoneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orlisca_touchstone_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& f : written_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        written_.push_back(path);
        return path;
    }
    Map Read(const std::string& name, const std::string& text, int portOrder = 0) {
        return Filters::loadSparamFile(Write(name, text), static_cast<Filters::PortOrderS4P>(portOrder), 0, 0.0);
    }

    std::string dir_;
    std::vector<std::string> written_;
};

void ExpectNear(const Map& m, double f, C value, double tolerance = 1e-6) {
    auto it = m.find(f);
    ASSERT_NE(it, m.end()) << "no entry at " << f;
    EXPECT_NEAR(it->second.real(), value.real(), tolerance) << f;
    EXPECT_NEAR(it->second.imag(), value.imag(), tolerance) << f;
}

// A four-port record at frequency f (GHz) from sixteen real terms.
std::string FourPortRecord(double f, const double s[16]) {
    std::string out = std::to_string(f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out += " " + std::to_string(s[4 * r + c]) + " 0";
        out += "\n";
    }
    return out;
}

}  // namespace

TEST_F(TouchstoneFiles, TwoPortReadsTheTransmissionPair) {
    struct Case {
        const char* text;
        double frequency;
        C value;
    } cases[] = {
        {"# GHz S MA R 50\n1 0.1 0 0.9 -90 0.9 -90 0.1 0\n", 1e9, C(0, -0.9)},
        {"# Hz S DB R 50\n5 0 0 -6 0 0 0 0 0\n", 5, C(0.501187, 0)},
        {"# ghz s Db r 50\n2 0 0 -6 90 0 0 0 0\n", 2e9, C(0, 0.501187)},
        {"# MHz S RI R 50\n3 9 9 0.25 -0.5 9 9 9 9\n", 3e6, C(0.25, -0.5)},
        {"# kHz S RI R 50\n3 9 9 0.25 -0.5 9 9 9 9\n", 3e3, C(0.25, -0.5)},
        {"# THz S RI R 50\n3 9 9 0.25 -0.5 9 9 9 9\n", 3, C(0.25, -0.5)},
        // An unknown keyword keeps the format in force; a later option line wins.
        {"# GHz S RI R 50\n# Hz S XY R 50\n7 0 0 0.3 0.4 0 0 0 0\n", 7, C(0.3, 0.4)},
        // Before any option line: the Touchstone defaults GHz and MA.
        {"1 0 0 2 180 0 0 0 0\n", 1e9, C(-2, 0)},
        // Tabs separate fields, also in the option line; CRLF line ends.
        {"#\tHz\tS\tRI\tR\t50\r\n! comment\r\n\r\n4\t0\t0\t0.5\t0.5\t0\t0\t0\t0\t\r\n", 4, C(0.5, 0.5)},
        // Numbers are read by their numeric prefix, text reads as 0.
        {"# Hz S RI R 50\n8 x x 1.5abc y x x x x\n", 8, C(1.5, 0)},
    };
    for (const Case& c : cases) {
        const Map m = Read("a.s2p", c.text);
        ASSERT_EQ(m.size(), 1u) << c.text;
        ExpectNear(m, c.frequency, c.value);
    }
}

TEST_F(TouchstoneFiles, MalformedAndRepeatedLines) {
    // Lines of other than nine fields have no frequency and are skipped; the
    // later of two values at one frequency wins.
    const Map m = Read("b.s2p",
                       "# Hz S RI R 50\n"
                       "1 0 0 0.1 0\n"
                       "1 0 0 0.2 0 0 0 0 0 0\n"
                       "5 0 0 0.3 0 0 0 0 0\n"
                       "5 0 0 0.4 0 0 0 0 0\n"
                       "#\n"
                       "nan 0 0 1 0 0 0 0 0\n"
                       "inf 0 0 1 0 0 0 0 0\n");
    ASSERT_EQ(m.size(), 1u);
    ExpectNear(m, 5, C(0.4, 0));

    EXPECT_TRUE(Read("c.s2p", "! only comments\n# GHz S MA R 50\n").empty());
    EXPECT_TRUE(Filters::loadSparamFile(dir_ + "/missing.s2p", Filters::PortOrder12_34, 0, 0.0).empty());
    EXPECT_TRUE(Filters::loadSparamFile(dir_, Filters::PortOrder12_34, 0, 0.0).empty());  // a directory
}

TEST_F(TouchstoneFiles, UniformGridGainsTheZeroFrequencyPoint) {
    const Map grid = Read("g.s2p", "# Hz S RI R 50\n1e8 0 0 0.3 0.4 0 0 0 0\n2e8 0 0 1 0 0 0 0 0\n"
                                   "3e8 0 0 1 0 0 0 0 0\n");
    ASSERT_EQ(grid.size(), 4u);
    ExpectNear(grid, 0.0, C(0.5, 0));

    EXPECT_EQ(Read("h.s2p", "# Hz S RI R 50\n1e8 0 0 0.3 0.4 0 0 0 0\n3e8 0 0 1 0 0 0 0 0\n").size(), 2u);
    const Map withZero = Read("i.s2p", "# Hz S RI R 50\n0 0 0 0.7 0 0 0 0 0\n1 0 0 0.3 0.4 0 0 0 0\n"
                                       "2 0 0 1 0 0 0 0 0\n");
    ASSERT_EQ(withZero.size(), 3u);
    ExpectNear(withZero, 0.0, C(0.7, 0));
    EXPECT_EQ(Read("j.s2p", "# Hz S RI R 50\n1 0 0 0.3 0.4 0 0 0 0\n").size(), 1u);
}

TEST_F(TouchstoneFiles, FourPortGivesDifferentialTransmissionByPortOrder) {
    double s31s42[16] = {}, s21s43[16] = {};
    s31s42[8] = s31s42[13] = 1;  // S31, S42
    s21s43[4] = s21s43[14] = 1;  // S21, S43
    s31s42[1] = s21s43[1] = 0.5; // S12: what a two-port reading would take
    const std::string header = "# GHz S RI R 50\n";
    struct Case {
        const double* s;
        int order;
        double sdd21;
    } cases[] = {{s31s42, 0, 1}, {s31s42, 1, 0}, {s21s43, 0, 0}, {s21s43, 1, 1}};
    for (const Case& c : cases) {
        const Map m = Read("d.s4p", header + FourPortRecord(1, c.s) + FourPortRecord(3, c.s), c.order);
        ASSERT_EQ(m.size(), 2u);
        ExpectNear(m, 1e9, C(c.sdd21, 0));
        ExpectNear(m, 3e9, C(c.sdd21, 0));
    }
    // The extension is compared as written: .S4P is a two-port file.
    const Map upper = Read("d.S4P", header + FourPortRecord(1, s31s42));
    ASSERT_EQ(upper.size(), 1u);
    ExpectNear(upper, 1e9, C(0.5, 0));
    // No extension at all: two-port as well.
    EXPECT_EQ(Read("noextension", header + FourPortRecord(1, s31s42)).size(), 1u);
}

TEST(Touchstone, MixedModeConversionBitForBit) {
    // Irregular values, with an infinity and a NaN among them, through the
    // conversion and through the transform written out with the returning
    // matrix products: the same bits at every point, for both port orders.
    std::vector<C> values;
    std::vector<double> frequencies;
    for (int k = 0; k < 5; ++k) {
        frequencies.push_back(1e9 * (k + 1));
        for (int i = 0; i < 16; ++i) values.emplace_back(std::sin(0.37 * (16 * k + i)), -0.1 * std::cos(1.3 * i + k));
    }
    values[16 * 2 + 4] = C(INFINITY, 0.5);  // S21 of the third point
    values[16 * 3 + 9] = C(0.25, NAN);      // S32 of the fourth
    const DSP_Helpers::Matrix m = {{1, -1, 0, 0}, {0, 0, 1, -1}, {1, 1, 0, 0}, {0, 0, 1, 1}};
    DSP_Helpers::Matrix half = DSP_Helpers::MatrixTranspose(m);
    for (auto& row : half)
        for (double& x : row) x *= 0.5;
    for (Filters::PortOrderS4P order : {Filters::PortOrder12_34, Filters::PortOrder13_24}) {
        Map out;
        Filters::convertFromSingleEndedToMixedMode(out, values, frequencies, order);
        ASSERT_EQ(out.size(), frequencies.size());
        for (size_t k = 0; k < frequencies.size(); ++k) {
            DSP_Helpers::ComplexMatrix s(4, std::vector<C>(4));
            for (size_t i = 0; i < 16; ++i) s[i / 4][i % 4] = values[16 * k + i];
            if (order != Filters::PortOrder12_34) s = DSP_Helpers::ComplexMatrixSwapRows(1, 2, s);
            const C expected = DSP_Helpers::MultiplyComplexDoubleMatrix(DSP_Helpers::MultiplyDoubleComplexMatrix(m, s),
                                                                        half)[1][0];
            const C got = out.at(frequencies[k]);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << order << " point " << k << ": " << got;
        }
    }
}

TEST_F(TouchstoneFiles, FourPortDropsIncompleteMatrices) {
    double s[16] = {};
    s[8] = s[13] = 1;
    const std::string full = FourPortRecord(2, s);
    const std::string header = "# GHz S RI R 50\n";
    // A matrix short of one row, one with a short row, one with a row too
    // many, rows before any frequency line: only the complete matrix at 2 GHz stays.
    const std::string missingRow = "1 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n 1 0 0 0 0 0 0 0\n";
    const std::string shortRow = "5 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n 1 0 0 0 0 0 0 0\n 0 0 1 0 0 0\n";
    const std::string extraRow = FourPortRecord(6, s) + " 0 0 0 0 0 0 0 0\n";
    const Map m = Read("e.s4p", " 0 0 0 0 0 0 0 0\n" + header + missingRow + full + shortRow + extraRow);
    ASSERT_EQ(m.size(), 1u);
    ExpectNear(m, 2e9, C(1, 0));
    // A truncated last matrix is dropped too.
    const Map truncated = Read("f.s4p", header + full + "3 0 0 0 0 0 0 0 0\n");
    EXPECT_EQ(truncated.size(), 1u);
}

TEST_F(TouchstoneFiles, S21TextLines) {
    const Map m = Read("t.s21",
                       "Frequency,S21\r\n"   // header: skipped
                       "1e9,-6\r\n"
                       "2.5e9,-6,1.5707963\n"
                       ",3e9,,-6,\n"         // empty tokens dropped, the trailing one reads as angle 0
                       "4e9\n"
                       "\n");
    ASSERT_EQ(m.size(), 3u);
    ExpectNear(m, 1e9, C(0.501187, 0));
    ExpectNear(m, 2.5e9, C(0, 0.501187));
    ExpectNear(m, 3e9, C(0.501187, 0));
}

TEST_F(TouchstoneFiles, CopiedMeasurementFiles) {
    const std::string dir = std::string(ORLISCA_TEST_DATA_DIR) + "/touchstone/";
    // Tab-separated option line, Hz and RI; the 50 MHz grid gains 0 Hz.
    const Map two = Filters::loadSparamFile(dir + "Clarity_example.S2P", Filters::PortOrder12_34, 0, 0.0);
    ASSERT_EQ(two.size(), 41u);
    ExpectNear(two, 5e7, C(0.991131566425437, -0.113904171881998), 1e-15);
    ExpectNear(two, 2e9, C(-0.185950118106995, 0.92781389114968), 1e-15);
    ExpectNear(two, 0.0, C(0.9976552221770125, 0), 1e-12);

    // Four-port record spread over four lines with comment blocks between.
    for (int order : {0, 1}) {
        const Map four = Filters::loadSparamFile(dir + "ansys_terminal_data.s4p",
                                                 static_cast<Filters::PortOrderS4P>(order), 0, 0.0);
        ASSERT_EQ(four.size(), 2u);
        const double expected = order == 0 ? 0.9997257608160519 : 0.0022067946655400248;
        ExpectNear(four, 0.0, C(expected, 0), 1e-12);
        ExpectNear(four, 1e9, C(expected, 0), 1e-12);
    }
}

TEST_F(TouchstoneFiles, NumberFieldsReadAsStrtodReadsThem) {
    // Every number form the reader may meet, as the real part of S21 at
    // frequency k Hz (RI; from 2 Hz, so no 0 Hz point is added): decimal
    // forms, a leading '+', hexadecimal, infinities, values beyond the
    // double range and in the subnormal range, more digits than a double
    // holds, and partial or no numbers. Each must be the double strtod
    // gives, bit for bit.
    const char* fields[] = {"0.11",
                            "-0.0",
                            "+0.5",
                            "0x1p-2",
                            "-0X1.8p1",
                            "inf",
                            "-Infinity",
                            "1e400",
                            "-1e400",
                            "1e-400",
                            "4.9406564584124654e-324",
                            "2.2250738585072011e-308",
                            "0.1000000000000000055511151231257827021181583404541015625",
                            "123456789012345678901234567890.5e-10",
                            ".5",
                            "-.5e+3",
                            "5.",
                            "1e",
                            "1e+",
                            "7.25E-3x",
                            "00x10",
                            ".",
                            "-",
                            "+",
                            "e5",
                            "\v2.5",
                            "1.0d3"};
    // strtod in the "C" locale, also where the host set a locale with a
    // decimal comma.
    std::string text = "# Hz S RI R 50\n";
    const int count = static_cast<int>(sizeof(fields) / sizeof(fields[0]));
    for (int k = 0; k < count; ++k) text += std::to_string(k + 2) + " 0 0 " + fields[k] + " 0 0 0 0 0\n";
    std::vector<double> expected;
    for (int k = 0; k < count; ++k) expected.push_back(std::strtod(fields[k], nullptr));
    for (bool decimalComma : {false, true}) {
        std::unique_ptr<testsupport::DecimalCommaLocale> german;
        if (decimalComma) {
            german = std::make_unique<testsupport::DecimalCommaLocale>();
            if (!german->Active()) {
                std::cout << "no locale with a decimal comma can be made here: that half is skipped\n";
                continue;
            }
        }
        const Map m = Read("numbers.s2p", text);
        ASSERT_EQ(m.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const auto it = m.find(k + 2);
            ASSERT_NE(it, m.end()) << fields[k];
            const double got = it->second.real();
            EXPECT_EQ(std::memcmp(&got, &expected[static_cast<size_t>(k)], sizeof got), 0)
                << fields[k] << " read " << got << (decimalComma ? " under a decimal comma" : "");
        }
    }
    // NaN forms read as NaN.
    const Map nan = Read("nan.s2p", "# Hz S RI R 50\n2 0 0 nan 0 0 0 0 0\n3 0 0 -nan(1) 0 0 0 0 0\n");
    ASSERT_EQ(nan.size(), 2u);
    EXPECT_TRUE(std::isnan(nan.at(2).real()));
    EXPECT_TRUE(std::isnan(nan.at(3).real()));
}

TEST(Touchstone, AmplitudeFormsAndCharacterList) {
    const C db = Filters::ReadAmplitude(Filters::DB, 20, 180);
    EXPECT_NEAR(db.real(), -10, 1e-12);
    EXPECT_NEAR(db.imag(), 0, 1e-12);
    const C ma = Filters::ReadAmplitude(Filters::MA, 2, 90);
    EXPECT_NEAR(ma.real(), 0, 1e-12);
    EXPECT_NEAR(ma.imag(), 2, 1e-12);
    EXPECT_EQ(Filters::ReadAmplitude(static_cast<Filters::AmplitudeFormat>(7), 3, 4), C(3, 4));
    EXPECT_EQ(removeSpecialEntries("a, b\tc,,"), (std::vector<std::string>{"a", "b", "c"}));
}
