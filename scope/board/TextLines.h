#pragma once
// The line reader of the board manager's and the scope API's text files
// (sample playback files, calibration overrides, clock plans, the S21
// configuration): the file is read in one block and handed out line by
// line. A line keeps at most 99 characters (the rest of a longer line is
// skipped), a carriage return at the end of what is kept is removed, and a
// line's text ends at its first NUL character (the next line starts after
// the line feed as usual). The whole file is held while it is read.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

class TextLines {
public:
    static constexpr std::size_t kMaxLineCharacters = 99;

    // Reads the whole file; false (and no lines) when it cannot be opened or
    // is too large to hold.
    bool Open(const std::string& path);
    // Reads what is left of the stream; false (and no lines) when that fails.
    bool Read(std::istream& in);
    // The next line, valid until the next call; false at the end. cut tells
    // whether the line held more than kMaxLineCharacters characters.
    bool Next(std::string_view& line, bool* cut = nullptr);
    bool Next(std::string& line, bool* cut = nullptr);
    void Close();

    // The n-th field of a line (n from 0): fields end at commas and carriage
    // returns, and empty fields are passed over. False when there is none.
    static bool Field(std::string_view line, int n, std::string_view& field);
    // The same for a line of this reader (quicker where the file holds no
    // NUL and no carriage return inside a line).
    bool LineField(std::string_view line, int n, std::string_view& field) const;
    // The number that starts a text, strtod syntax in the classic locale
    // whatever the host's locale; false when no number starts it. A plain
    // decimal number is converted with std::from_chars (the same value).
    static bool Number(std::string_view text, double& value);
    // strtod in the classic locale on a NUL-terminated text; with end, where
    // the number ends. False when no number starts the text.
    static bool ClassicNumber(const char* text, double& value, const char** end = nullptr);

private:
    // Scans the text once for NUL characters and for carriage returns that
    // do not end a line.
    void Survey();

    std::string text_;
    std::size_t position_ = 0;
    bool anyNul_ = true;
    bool innerCarriageReturns_ = true;
};
