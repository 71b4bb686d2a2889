// S2P files: place and name, the header of the object's construction, the
// data lines byte for byte, the read-back through the Touchstone reader and
// the failure of a missing folder.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"
#include "support/TimeStampForm.h"

namespace {

using testsupport::TempFolder;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


TEST(QXDSOAPIS2p, HeaderAndDataLines) {
    TempFolder folder;
    QXDSOAPI api;
    api.resultsBase = folder.Path() + "/";
    ASSERT_TRUE(api.Init());
    api.s21[156250000.0] = {0.5, 0.5};
    api.s21[1e9] = {1.0, 0.0};
    api.s21[2e9] = {-1.0, 0.0};

    ASSERT_TRUE(api.SaveS2p(7, 12));
    EXPECT_TRUE(testsupport::IsStampedText(api.s2pFilePath, folder.Path() + "/S2P/ID-7-", "Aqui-12.S2P"))
        << api.s2pFilePath;

    const std::string text = ReadAll(api.s2pFilePath);
    const std::string data =
        "1.5625e+08 0 0 -3.0103 45 -3.0103 45 0 0\n"
        "1e+09 0 0 0 0 0 0 0 0\n"
        "2e+09 0 0 0 180 0 180 0 0\n";
    EXPECT_EQ(text, api.s2pHeader + "\n" + data);
    EXPECT_TRUE(testsupport::IsStampedText(api.s2pHeader, "!Quorvex DSO \n !Date:",
                                           "\n!S2P File: Measurements: S11, S21, S12, S22:\n# Hz S dB R 50"))
        << api.s2pHeader;
}

TEST(QXDSOAPIS2p, EmptyMapTwoFilesAndReadBack) {
    TempFolder folder;
    QXDSOAPI api;
    api.resultsBase = folder.Path() + "/";
    ASSERT_TRUE(api.Init());
    ASSERT_TRUE(api.SaveS2p(1, 0));
    EXPECT_EQ(ReadAll(api.s2pFilePath), api.s2pHeader + "\n");
    const std::string first = api.s2pFilePath;

    for (int k = 1; k <= 20; ++k) {
        api.s21[k * 1.23456789e8] = std::polar(1.0 / (1.0 + 0.07 * k), 0.3 * k - 2.0);
    }
    ASSERT_TRUE(api.SaveS2p(1, 1));
    EXPECT_NE(api.s2pFilePath, first);

    Filters::SparamMap read = Filters::loadSparamFile(api.s2pFilePath, Filters::PortOrder12_34, 0, 0.0);
    read.erase(0.0);  // the reader adds a 0 Hz point to a grid that starts at its step
    ASSERT_EQ(read.size(), api.s21.size());
    auto got = read.begin();
    for (const auto& entry : api.s21) {
        EXPECT_NEAR(got->first, entry.first, entry.first * 1e-5);
        // Six digits of dB and degrees.
        EXPECT_NEAR(std::abs(got->second) / std::abs(entry.second), 1.0, 2e-5);
        EXPECT_NEAR(std::arg(got->second * std::conj(entry.second)), 0.0, 2e-5);
        ++got;
    }
}

TEST(QXDSOAPIS2p, MissingFolderIsAFailure) {
    TempFolder folder;
    QXDSOAPI api;
    api.resultsBase = folder.Path() + "/";  // no S2P sub-folder
    api.s21[1e9] = 1.0;
    EXPECT_FALSE(api.SaveS2p(1, 2));
    api.resultsBase = folder.Path() + "/";
    ASSERT_TRUE(api.Init());
    EXPECT_TRUE(api.SaveS2p(1, 3));
}

}  // namespace
