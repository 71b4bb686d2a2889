// Touchstone reader: two-port files (S21), four-port files (SDD21 after the
// mixed-mode conversion) and the comma-separated S21 text format, each read
// into a map from frequency (Hz) to a linear complex value. Malformed lines
// are skipped: no field a line lacks is ever read.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "signal/DSP_Helpers.h"
#include "signal/Filters.h"
#include "signal/NumberText.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// Cuts text at every character for which isDelimiter holds into views of
// text. Empty tokens between two delimiters and before a leading one are
// dropped; the token after the last delimiter is always returned, even when
// empty.
template <typename IsDelimiter>
void split(std::string_view text, IsDelimiter isDelimiter, std::vector<std::string_view>& tokens) {
    tokens.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isDelimiter(text[i])) continue;
        if (i > start) tokens.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    tokens.push_back(text.substr(start));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsComma(char c) { return c == ','; }

std::string_view Trim(std::string_view line) {
    const char* blanks = " \t\r";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string_view();
    const size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Number fields are read as strtod reads them in the "C" locale, whatever
// locale the host set: leading white space skipped, the longest numeric
// prefix, 0 when there is none. std::from_chars gives the same value for
// plain decimal forms and is used for them; every other form (a leading
// '+', inf and nan, hexadecimal, a value out of range) goes to strtod.
class NumberReader {
public:
    // The value and whether any of the field was numeric.
    double Read(std::string_view field, bool* numeric = nullptr) const {
        size_t i = 0;
        while (i < field.size() && IsCSpace(field[i])) ++i;
        const char* begin = field.data() + i;
        const char* end = field.data() + field.size();
        double value = 0.0;
        if (PlainStart(begin, end) && std::from_chars(begin, end, value).ec == std::errc()) {
            if (numeric != nullptr) *numeric = true;
            return value;
        }
        const std::string text(field);
        char* stop = nullptr;
        value = ClassicStrtod(text.c_str(), &stop);
        if (numeric != nullptr) *numeric = stop != text.c_str();
        return value;
    }

    // The blank-separated fields of a trimmed, non-empty data line and the
    // value of each, as split and Read give them. A number that ends at a
    // blank or at the end of the line also ends its field, so the usual
    // field is scanned once, by the conversion.
    void ReadFields(std::string_view line, std::vector<std::string_view>& fields, std::vector<double>& values) const {
        fields.clear();
        values.clear();
        const char* p = line.data();
        const char* end = p + line.size();
        while (p < end) {
            if (IsBlank(*p)) {
                ++p;
                continue;
            }
            double value = 0.0;
            if (PlainStart(p, end)) {
                const std::from_chars_result r = std::from_chars(p, end, value);
                if (r.ec == std::errc() && (r.ptr == end || IsBlank(*r.ptr))) {
                    fields.emplace_back(p, static_cast<size_t>(r.ptr - p));
                    values.push_back(value);
                    p = r.ptr;
                    continue;
                }
            }
            const char* q = p;
            while (q < end && !IsBlank(*q)) ++q;
            fields.emplace_back(p, static_cast<size_t>(q - p));
            values.push_back(Read(fields.back()));
            p = q;
        }
    }

private:
    static bool IsCSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // A sign-less or '-' decimal number that is not hexadecimal: the forms
    // std::from_chars reads as strtod does.
    static bool PlainStart(const char* begin, const char* end) {
        const char* digits = begin < end && *begin == '-' ? begin + 1 : begin;
        return digits < end && (*digits == '.' || (*digits >= '0' && *digits <= '9')) &&
               !(digits + 1 < end && *digits == '0' && (digits[1] == 'x' || digits[1] == 'X'));
    }
};

// The whole file, read in large chunks straight into one string; a file
// that cannot be read (a directory) gives what was read, nothing.
std::string ReadAll(std::ifstream& file, const std::string& path) {
    constexpr size_t kChunk = 1 << 16;
    std::string text;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size < (std::uintmax_t{1} << 32)) text.reserve(static_cast<size_t>(size) + kChunk);
    size_t used = 0;
    for (;;) {
        text.resize(used + kChunk);
        // A read error sets the stream's state, as std::getline met it.
        file.read(&text[used], static_cast<std::streamsize>(kChunk));
        const std::streamsize got = file.gcount();
        used += got > 0 ? static_cast<size_t>(got) : 0;
        if (!file) break;
    }
    text.resize(used);
    return text;
}

enum class FileKind { TwoPort, FourPort, S21Text };

FileKind KindOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    if (extension == "s21") return FileKind::S21Text;
    if (extension == "s4p") return FileKind::FourPort;
    return FileKind::TwoPort;
}

// Adds the 0 Hz point of a uniform grid that starts at its own step.
void AddZeroFrequency(Filters::SparamMap& map) {
    if (map.size() < 2 || map.count(0.0) != 0) return;
    auto lowest = map.begin();
    auto second = std::next(lowest);
    if (second->first == 2 * lowest->first) map[0.0] = std::complex<double>(std::abs(lowest->second), 0.0);
}

}  // namespace

std::vector<std::string> removeSpecialEntries(std::string text) {
    std::vector<std::string> out;
    for (char c : text)
        if (c != ' ' && c != ',' && c != '\t') out.push_back(to_string<char>(c));
    return out;
}

std::complex<double> Filters::ReadRI(double re, double im) { return std::complex<double>(re, im); }

std::complex<double> Filters::ReadMA(double magnitude, double angleDeg, bool magnitudeInDb) {
    if (magnitudeInDb) magnitude = std::pow(10.0, magnitude / 20);
    const double angle = angleDeg * kDegreesToRadians;
    return std::complex<double>(magnitude * std::cos(angle), magnitude * std::sin(angle));
}

std::complex<double> Filters::ReadDB(double magnitudeDb, double angleDeg) { return ReadMA(magnitudeDb, angleDeg, true); }

std::complex<double> Filters::ReadAmplitude(AmplitudeFormat format, double a, double b) {
    switch (static_cast<int>(format)) {
        case DB:
            return ReadDB(a, b);
        case MA:
            return ReadMA(a, b, false);
        default:
            return ReadRI(a, b);
    }
}

void Filters::convertFromSingleEndedToMixedMode(SparamMap& out, std::vector<std::complex<double>> values,
                                                std::vector<double> frequencies, PortOrderS4P portOrder) {
    // Rows: differential pair 1, differential pair 2, common pair 1, common pair 2.
    const DSP_Helpers::Matrix m = {{1, -1, 0, 0}, {0, 0, 1, -1}, {1, 1, 0, 0}, {0, 0, 1, 1}};
    DSP_Helpers::Matrix halfTransposed = DSP_Helpers::MatrixTranspose(m);
    for (auto& row : halfTransposed)
        for (double& x : row) x *= 0.5;

    // One set of matrices for all points: after the first point nothing is
    // allocated but the map's entries.
    DSP_Helpers::ComplexMatrix s(4, std::vector<std::complex<double>>(4));
    DSP_Helpers::ComplexMatrix t;
    DSP_Helpers::ComplexMatrix mixed;
    for (size_t k = 0; k < frequencies.size() && 16 * k + 16 <= values.size(); ++k) {
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) s[r][c] = values[16 * k + 4 * r + c];
        if (portOrder != PortOrder12_34) DSP_Helpers::ComplexMatrixSwapRows(1, 2, &s);
        DSP_Helpers::MultiplyDoubleComplexMatrix(m, s, &t);
        DSP_Helpers::MultiplyComplexDoubleMatrix(t, halfTransposed, &mixed);
        out[frequencies[k]] = mixed[1][0];
    }
}

Filters::SparamMap Filters::loadSparamFile(std::string path, PortOrderS4P portOrder, int /*unusedInt*/,
                                           double /*unusedDouble*/) {
    SparamMap result;
    const FileKind kind = KindOf(path);
    std::ifstream file(path);
    Classic(file);
    if (!file.is_open()) return result;

    // Data before any option line are read with the Touchstone defaults.
    double multiplier = 1e9;
    AmplitudeFormat format = MA;

    // Four-port: complete matrices only. A matrix is kept once it holds
    // exactly sixteen values; a pending one without a usable frequency line
    // collects nothing.
    std::vector<double> frequencies;
    std::vector<std::complex<double>> values;
    std::vector<std::complex<double>> pending;
    double pendingFrequency = 0.0;
    bool pendingOpen = false;
    auto closeMatrix = [&]() {
        if (pendingOpen && pending.size() == 16) {
            frequencies.push_back(pendingFrequency);
            values.insert(values.end(), pending.begin(), pending.end());
        }
        pending.clear();
        pendingOpen = false;
    };
    const NumberReader number;
    std::vector<double> x;
    auto addPairs = [&](size_t first) {
        std::complex<double> c[4];
        for (size_t p = 0; p < 4; ++p) c[p] = ReadAmplitude(format, x[first + 2 * p], x[first + 2 * p + 1]);
        if (portOrder == PortOrder12_34)
            pending.insert(pending.end(), {c[0], c[1], c[2], c[3]});
        else
            pending.insert(pending.end(), {c[0], c[2], c[1], c[3]});
    };

    // The whole file in one block, cut into lines as std::getline cuts them.
    const std::string text = ReadAll(file, path);
    file.close();
    std::vector<std::string_view> f;
    const std::string_view all(text);
    for (size_t lineStart = 0; lineStart < all.size();) {
        size_t lineEnd = all.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        const std::string_view line = Trim(all.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;

        if (kind == FileKind::S21Text) {
            split(line, IsComma, f);
            if (f.size() < 2) continue;
            bool numeric = false;
            const double frequency = number.Read(f[0], &numeric);
            if (!numeric) continue;  // a header line
            if (!std::isfinite(frequency)) continue;
            const double magnitude = std::pow(10.0, number.Read(f[1]) / 20);
            const double angle = f.size() > 2 ? number.Read(f[2]) : 0.0;
            result[frequency] = std::complex<double>(magnitude * std::cos(angle), magnitude * std::sin(angle));
            continue;
        }

        if (line.empty() || line[0] == '!') continue;
        if (line[0] == '#') {
            // Blanks and tabs both separate the option fields.
            split(line, IsBlank, f);
            if (f.size() > 1) {
                const std::string unit = Upper(f[1]);
                multiplier = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : 1.0;
            }
            if (f.size() > 3) {
                const std::string keyword = Upper(f[3]);
                if (keyword == "DB")
                    format = DB;
                else if (keyword == "MA")
                    format = MA;
                else if (keyword == "RI")
                    format = RI;
            }
            continue;
        }

        number.ReadFields(line, f, x);
        if (kind == FileKind::TwoPort) {
            if (f.size() != 9) continue;
            const double frequency = x[0] * multiplier;
            if (!std::isfinite(frequency)) continue;
            result[frequency] = ReadAmplitude(format, x[3], x[4]);
            continue;
        }

        // Four-port: a nine-field line starts a matrix, longer-than-seven
        // lines continue it.
        if (f.size() == 9) {
            closeMatrix();
            pendingFrequency = x[0] * multiplier;
            pendingOpen = std::isfinite(pendingFrequency);
            if (pendingOpen) addPairs(1);
        } else if (f.size() >= 8 && pendingOpen) {
            addPairs(0);
            if (pending.size() > 16) pendingOpen = false;  // too many rows: dropped
        }
    }

    if (kind == FileKind::FourPort) {
        closeMatrix();
        convertFromSingleEndedToMixedMode(result, std::move(values), std::move(frequencies), portOrder);
    }
    AddZeroFrequency(result);
    return result;
}
