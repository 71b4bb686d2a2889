// The block reader of the playback and configuration files: a source that
// never ends is refused, not read until memory runs out.
#include "scope/board/TextLines.h"

#include <gtest/gtest.h>

#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A stream of lines "1,2" that never ends, as a device file gives.
class EndlessLines : public std::streambuf {
public:
    EndlessLines() : block_(1 << 16) {
        for (size_t i = 0; i < block_.size(); ++i) block_[i] = "1,2\n"[i % 4];
    }

protected:
    int_type underflow() override {
        setg(block_.data(), block_.data(), block_.data() + block_.size());
        return traits_type::to_int_type(block_[0]);
    }

private:
    std::vector<char> block_;
};

}  // namespace

TEST(TextLines, ASourceThatNeverEndsReadsAsNoLines) {
    EndlessLines endless;
    std::istream in(&endless);
    TextLines reader;
    EXPECT_FALSE(reader.Read(in));
    std::string_view line;
    EXPECT_FALSE(reader.Next(line));
}
