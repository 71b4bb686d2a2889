// Touchstone reader: two-port files (S21), four-port files (SDD21 after the
// mixed-mode conversion) and the comma-separated S21 text format, each read
// into a map from frequency (Hz) to a linear complex value. Malformed lines
// are skipped: no field a line lacks is ever read.

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "signal/DSP_Helpers.h"
#include "signal/Filters.h"
#include "signal/NumberText.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// Cuts text at every character of delimiters. Empty tokens between two
// delimiters and before a leading one are dropped; the token after the last
// delimiter is always returned, even when empty.
std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            tokens.push_back(text.substr(start));
            return tokens;
        }
        if (end > start) tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string Trim(const std::string& line) {
    const char* blanks = " \t\r";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// strtod's reading: leading white space skipped, the longest numeric prefix,
// 0 when there is none.
double Number(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

bool HasNumericPrefix(const std::string& field) {
    const char* begin = field.c_str();
    char* end = nullptr;
    std::strtod(begin, &end);
    return end != begin;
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

    for (size_t k = 0; k < frequencies.size() && 16 * k + 16 <= values.size(); ++k) {
        DSP_Helpers::ComplexMatrix s(4, std::vector<std::complex<double>>(4));
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) s[r][c] = values[16 * k + 4 * r + c];
        if (portOrder != PortOrder12_34) s = DSP_Helpers::ComplexMatrixSwapRows(1, 2, s);
        const DSP_Helpers::ComplexMatrix t = DSP_Helpers::MultiplyDoubleComplexMatrix(m, s);
        const DSP_Helpers::ComplexMatrix mixed = DSP_Helpers::MultiplyComplexDoubleMatrix(t, halfTransposed);
        out[frequencies[k]] = mixed[1][0];
    }
}

Filters::SparamMap Filters::loadSparamFile(std::string path, PortOrderS4P portOrder, int /*unusedInt*/,
                                           double /*unusedDouble*/) {
    SparamMap result;
    const FileKind kind = KindOf(path);
    std::ifstream file(path);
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
    auto addPairs = [&](const std::vector<std::string>& f, size_t first) {
        std::complex<double> c[4];
        for (size_t p = 0; p < 4; ++p)
            c[p] = ReadAmplitude(format, Number(f[first + 2 * p]), Number(f[first + 2 * p + 1]));
        if (portOrder == PortOrder12_34)
            pending.insert(pending.end(), {c[0], c[1], c[2], c[3]});
        else
            pending.insert(pending.end(), {c[0], c[2], c[1], c[3]});
    };

    std::string raw;
    while (std::getline(file, raw)) {
        const std::string line = Trim(raw);

        if (kind == FileKind::S21Text) {
            const std::vector<std::string> f = split(line, ",");
            if (f.size() < 2) continue;
            if (!HasNumericPrefix(f[0])) continue;  // a header line
            const double frequency = Number(f[0]);
            if (!std::isfinite(frequency)) continue;
            const double magnitude = std::pow(10.0, Number(f[1]) / 20);
            const double angle = f.size() > 2 ? Number(f[2]) : 0.0;
            result[frequency] = std::complex<double>(magnitude * std::cos(angle), magnitude * std::sin(angle));
            continue;
        }

        if (line.empty() || line[0] == '!') continue;
        if (line[0] == '#') {
            // Blanks and tabs both separate the option fields.
            const std::vector<std::string> f = split(line, " \t");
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

        const std::vector<std::string> f = split(line, " \t");
        if (kind == FileKind::TwoPort) {
            if (f.size() != 9) continue;
            const double frequency = Number(f[0]) * multiplier;
            if (!std::isfinite(frequency)) continue;
            result[frequency] = ReadAmplitude(format, Number(f[3]), Number(f[4]));
            continue;
        }

        // Four-port: a nine-field line starts a matrix, longer-than-seven
        // lines continue it.
        if (f.size() == 9) {
            closeMatrix();
            pendingFrequency = Number(f[0]) * multiplier;
            pendingOpen = std::isfinite(pendingFrequency);
            if (pendingOpen) addPairs(f, 1);
        } else if (f.size() >= 8 && pendingOpen) {
            addPairs(f, 0);
            if (pending.size() > 16) pendingOpen = false;  // too many rows: dropped
        }
    }
    file.close();

    if (kind == FileKind::FourPort) {
        closeMatrix();
        convertFromSingleEndedToMixedMode(result, values, frequencies, portOrder);
    }
    AddZeroFrequency(result);
    return result;
}
