// The clean reference of a pattern: PRBS periods, repeated periods and the
// pattern text file.

#include "scope/api/QXDSOAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace {

// Properties of a maximal-length sequence of order k, checked on the text
// itself: 2^k - 1 symbols, 2^(k-1) ones, one run of k ones, no run of k zeros.
void ExpectMaximalLength(const std::string& s, int order) {
    const std::size_t length = (std::size_t(1) << order) - 1;
    // A failed ASSERT returns from this helper only, so the calling test still runs its later
    // checks.
    ASSERT_EQ(s.size(), length);
    EXPECT_EQ(std::count(s.begin(), s.end(), '1'), std::ptrdiff_t(1) << (order - 1));
    // Zeros and ones together fill the length, so no other character can be present. For order 7
    // that is 64 ones and 63 zeros in 127.
    EXPECT_EQ(std::count(s.begin(), s.end(), '0') + std::count(s.begin(), s.end(), '1'), std::ptrdiff_t(length));
    // The sequence is periodic, so a run may straddle its end. Appending the first symbols shows
    // such runs to find: for order 7, 134 characters cover each of the 127 cyclic windows.
    const std::string wrapped = s + s.substr(0, order);
    EXPECT_EQ(wrapped.find(std::string(order, '0')), std::string::npos);
    EXPECT_NE(wrapped.find(std::string(order, '1')), std::string::npos);
}

TEST(QXDSOAPICleanReference, PrbsPeriodsAndRepeats) {
    QXDSOAPI api;
    const std::string prbs7 = api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, false);
    ExpectMaximalLength(prbs7, 7);
    // 254 is 2 * 127, and each copy must start at the same symbol as the single period.
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(254, false), prbs7 + prbs7);
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(381, false), prbs7 + prbs7 + prbs7);
    ExpectMaximalLength(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(65535, false), 16);
    ExpectMaximalLength(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(8191, false), 13);
    const std::string prbs9 = api.prepareCleanReferenceForAlignmentAndPAM4Measurements(511, false);
    ExpectMaximalLength(prbs9, 9);
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(1022, false), prbs9 + prbs9);

    // 128 is one more than a period and 16384 is no multiple of the periods used above. Zero and
    // negative lengths also give an empty string.
    for (int length : {128, 16384, 0, -4}) {
        EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(length, false), "") << length;
    }
    // Without the 65535 length the file flag changes nothing.
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, true), prbs7);
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(254, true), prbs7 + prbs7);
}

TEST(QXDSOAPICleanReference, DoubledQPatternHasNoRepeatedReference) {
    QXDSOAPI api;
    api.configuration.doubledQPattern = true;
    // The setting suppresses the repeated form only; the single period of 127 below still comes
    // back.
    EXPECT_EQ(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(254, false), "");
    ExpectMaximalLength(api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, false), 7);
}

TEST(QXDSOAPICleanReference, OperationChangesNoMember) {
    QXDSOAPI api;
    // The marker shows that the result is delivered through the return value alone.
    api.cleanReference = "keep";
    api.prepareCleanReferenceForAlignmentAndPAM4Measurements(127, false);
    EXPECT_EQ(api.cleanReference, "keep");
}

class CleanReferenceFile : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.WriteFile("a.txt", "1111\n");
        // Same stem as b.txt but other content, so a lookup that ignored the extension could show
        // up as 2222.
        tmp.WriteFile("b.dat", "2222\n");
        // The blank line adds nothing and the last line has no newline, yet both 1 and 0 must
        // arrive: 0101 + 1100 + 10 gives 0101110010.
        tmp.WriteFile("b.txt", "0101\n1100\n\n10");
        tmp.WriteFile("c.d.txt", "0000\n");
        api.cleanReferenceFolder = tmp.Path();
    }
    std::string Reference() { return api.prepareCleanReferenceForAlignmentAndPAM4Measurements(65535, true); }

    testsupport::TempFolder tmp;
    QXDSOAPI api;
};

TEST_F(CleanReferenceFile, LinesOfTheNamedTextFileJoined) {
    api.cleanReferenceName = "b";
    EXPECT_EQ(Reference(), "0101110010");
    api.cleanReferenceName = "c.d";
    EXPECT_EQ(Reference(), "0000");
}

TEST_F(CleanReferenceFile, NoMatchingFileGivesEmpty) {
    // These cover an absent name, a difference in case, an extension given twice and a stem cut at
    // its first dot.
    for (const char* name : {"d", "B", "b.txt", "c"}) {
        api.cleanReferenceName = name;
        EXPECT_EQ(Reference(), "") << name;
    }
}

TEST_F(CleanReferenceFile, EmptyFolderOrNameGivesEmpty) {
    api.cleanReferenceName = "";
    EXPECT_EQ(Reference(), "");
    // A name that resolves in the original folder leaves the folder as the only cause of the empty
    // results below.
    api.cleanReferenceName = "b";
    api.cleanReferenceFolder = "";
    EXPECT_EQ(Reference(), "");
    api.cleanReferenceFolder = tmp / "missing";
    EXPECT_EQ(Reference(), "");
}

TEST_F(CleanReferenceFile, NamesThatReachOutsideTheFolderAreRefused) {
    // From here b.txt lies one level up, so "../b" points at a real file and its empty result
    // means refusal, not absence.
    api.cleanReferenceFolder = tmp / "sub";
    std::filesystem::create_directory(api.cleanReferenceFolder);
    tmp.WriteFile("sub/ok.txt", "01");
    tmp.WriteFile("sub/with space-1_2.txt", "10");
    // The explicit length 3 keeps the embedded null; without it the string would end after "b".
    const std::string refused[] = {"../b", "..", "sub/../b", "..\\b", std::string("b\0x", 3), "b*", "$(b)", "b\n"};
    for (const std::string& name : refused) {
        api.cleanReferenceName = name;
        EXPECT_EQ(Reference(), "") << name;
    }
    // Plain names, and below also space, hyphen, digits and underscore, still resolve in this same
    // folder.
    api.cleanReferenceName = "ok";
    EXPECT_EQ(Reference(), "01");
    api.cleanReferenceName = "with space-1_2";
    EXPECT_EQ(Reference(), "10");
}

}  // namespace
