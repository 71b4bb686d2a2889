/*
 * Calls the platform functions directly, with no logger in between: two rename variants that must
 * refuse an existing target, file queries that must turn down a directory, and the conversion of
 * bytes to UTF-16. The file tests borrow the logger fixture for its temporary folder, while the
 * text test needs no fixture.
 */
#include "LoggerTestSupport.h"

using namespace logging_test;

namespace {

using PlatformTest = LoggerTest;

}  // namespace

TEST_F(PlatformTest, RenamesNeverReplaceAnExistingTarget) {
    using Rename = bool (*)(const std::string&, const std::string&);
    for (Rename rename : {Rename(platform::RenameNoReplace), Rename(platform::RenameNoReplaceByLink)}) {
        const auto a = dir_ / "a";
        const auto b = dir_ / "b";
        const auto c = dir_ / "c";
        WriteFile(a, "A");
        WriteFile(b, "B");
        EXPECT_FALSE(rename(a.string(), b.string()));
        EXPECT_EQ(ReadFile(a), "A");
        EXPECT_EQ(ReadFile(b), "B");
        EXPECT_TRUE(rename(a.string(), c.string()));
        EXPECT_FALSE(std::filesystem::exists(a));
        EXPECT_EQ(ReadFile(c), "A");
        EXPECT_FALSE(rename(a.string(), c.string()));  // source gone
        // The next variant needs c to be absent again, or its successful rename would be refused;
        // a has already been moved away.
        std::filesystem::remove(b);
        std::filesystem::remove(c);
    }
}

TEST_F(PlatformTest, OnlyReadableFilesExist) {
    WriteFile(dir_ / "f", "12345");
    // Starting at -1 shows that the 5 below was written by the call.
    std::int64_t size = -1;
    EXPECT_TRUE(platform::FileExists((dir_ / "f").string()));
    EXPECT_TRUE(platform::FileSize((dir_ / "f").string(), size));
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(platform::FileExists(dir_.string()));
    EXPECT_FALSE(platform::FileSize(dir_.string(), size));
    EXPECT_FALSE(platform::FileExists((dir_ / "missing").string()));
    EXPECT_FALSE(platform::RemoveFile(dir_.string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

TEST(PlatformText, AnsiTextBecomesUtf16) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    // Bytes that can never form a character give one U+FFFD each, so C0 AF gives two, but a valid
    // start cut off by the end of the text gives a single one, as E2 82 does. The last case passes
    // its length explicitly, because a plain literal would stop at the NUL.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xC2\xB5", u"\u00B5"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},                      // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::AnsiToUtf16(c.in), c.out) << testing::PrintToString(c.in);
    }
}
