#include "scope/board/TextLines.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <exception>
#include <system_error>

#include "signal/NumberText.h"

namespace {

// A file is held whole while it is read; one larger than this (more than
// the longest playback record a board gives takes) or one that never
// ends, such as a device, is not read at all.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

bool ReadAll(std::istream& in, std::string& text) {
    text.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) return false;
    const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (here != std::streampos(-1) && end != std::streampos(-1) && end >= here) {
        buffer->pubseekpos(here, std::ios_base::in);
        if (static_cast<unsigned long long>(end - here) > kMaxFileBytes) return false;
        text.resize(static_cast<std::size_t>(end - here));
        const std::streamsize got = buffer->sgetn(&text[0], static_cast<std::streamsize>(text.size()));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    // Whatever a seek could not measure (a pipe, a stream that grew) is read on.
    char chunk[65536];
    for (std::streamsize got; (got = buffer->sgetn(chunk, sizeof chunk)) > 0;) {
        if (text.size() + static_cast<std::size_t>(got) > kMaxFileBytes) return false;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    in.setstate(std::ios_base::eofbit);
    return true;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TextLines::Open(const std::string& path) {
    Close();
    std::ifstream in(path, std::ios_base::in | std::ios_base::binary);
    if (!in.is_open()) return false;
    return Read(in);
}

bool TextLines::Read(std::istream& in) {
    Close();
    try {
        if (!ReadAll(in, text_)) {
            Close();
            return false;
        }
    } catch (const std::exception&) {
        // A file too large to hold, or a stream that throws: nothing is read.
        Close();
        return false;
    }
    Survey();
    return true;
}

void TextLines::Survey() {
    anyNul_ = std::memchr(text_.data(), '\0', text_.size()) != nullptr;
    innerCarriageReturns_ = false;
    const char* p = text_.data();
    const char* const end = p + text_.size();
    while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p))) {
        p = static_cast<const char*>(cr) + 1;
        if (p < end && *p != '\n') {
            innerCarriageReturns_ = true;
            break;
        }
    }
}

bool TextLines::Next(std::string_view& line, bool* cut) {
    line = {};
    if (cut != nullptr) *cut = false;
    if (position_ >= text_.size()) return false;
    const char* begin = text_.data() + position_;
    const std::size_t left = text_.size() - position_;
    const void* newline = std::memchr(begin, '\n', left);
    const std::size_t length = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) : left;
    position_ += newline ? length + 1 : length;
    std::size_t kept = length < kMaxLineCharacters ? length : kMaxLineCharacters;
    if (cut != nullptr) *cut = length > kMaxLineCharacters;
    const void* nul = anyNul_ ? std::memchr(begin, '\0', kept) : nullptr;
    if (nul != nullptr) kept = static_cast<std::size_t>(static_cast<const char*>(nul) - begin);
    else if (kept > 0 && begin[kept - 1] == '\r') --kept;
    line = std::string_view(begin, kept);
    return true;
}

bool TextLines::Next(std::string& line, bool* cut) {
    std::string_view view;
    const bool any = Next(view, cut);
    line.assign(view.data(), view.size());
    return any;
}

void TextLines::Close() {
    text_.clear();
    text_.shrink_to_fit();
    position_ = 0;
    anyNul_ = innerCarriageReturns_ = true;
}

namespace {

// The n-th field of a line: fields end at commas and, where carriageReturns
// is set, carriage returns; empty fields are passed over.
bool FieldOf(std::string_view line, int n, std::string_view& field, bool carriageReturns) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0;; ++k) {
        while (p < end && (*p == ',' || (carriageReturns && *p == '\r'))) ++p;
        if (p >= end) return false;
        const char* stop = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (stop == nullptr) stop = end;
        if (carriageReturns) {
            if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p))) {
                stop = static_cast<const char*>(cr);
            }
        }
        if (k == n) {
            field = std::string_view(p, static_cast<std::size_t>(stop - p));
            return true;
        }
        p = stop;
    }
}

}  // namespace

bool TextLines::Field(std::string_view line, int n, std::string_view& field) {
    return FieldOf(line, n, field, true);
}

bool TextLines::LineField(std::string_view line, int n, std::string_view& field) const {
    // Without a carriage return inside a line only commas end fields.
    return FieldOf(line, n, field, innerCarriageReturns_);
}

bool TextLines::Number(std::string_view text, double& value) {
    // A plain decimal number that makes up the whole text: from_chars gives
    // the value strtod would (both round correctly).
    const char* first = text.data();
    const char* last = first + text.size();
    if (!text.empty() && (Digit(text[0]) || text[0] == '-' || text[0] == '.')) {
        double parsed = 0;
        const std::from_chars_result r = std::from_chars(first, last, parsed, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == last) {
            value = parsed;
            return true;
        }
    }
    char buffer[kMaxLineCharacters + 1];
    if (text.size() <= kMaxLineCharacters) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return ClassicNumber(buffer, value);
    }
    const std::string copy(text);
    return ClassicNumber(copy.c_str(), value);
}

bool TextLines::ClassicNumber(const char* text, double& value, const char** end) {
    if (text == nullptr) return false;
    char* stop = nullptr;
    value = ClassicStrtod(text, &stop);
    if (end != nullptr) *end = stop;
    return stop != text;
}
