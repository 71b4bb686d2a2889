/*
 * Reads the S21 settings, the filter coefficients and the limit masks from text files, and
 * evaluates the measured curve held in the s21 map. That map is keyed by frequency in Hz, while
 * the masks are keyed in GHz, so lookups divide by 1e9. ConfigureS21 has to run before GetS21Mask,
 * which first fills the masks in at the measured frequencies and then counts the points outside
 * them. The loss and 3 dB calculations need only s21 and, for the Nyquist frequency, the
 * configured data rate; they return NaN where the curve gives no answer.
 */
#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

constexpr int kMaxSamplesPerUi = 65536;

const char* const kPtbResolution = "[PTBRESOLUTION]";
const char* const kMinFrequency = "[MinFrequency]";
const char* const kMaxFrequency = "[MaxFrequency]";
const char* const kAssumeIdeal = "[AssumeIdeal]";
const char* const kCombinedFilter = "[COMPONENTSCOMBINEDFILTER]";

// The leading number of a text in the classic locale (0.0 when none starts it).
double LeadingNumber(const std::string& text) {
    double value = 0.0;
    // Reset on failure, so the result does not depend on what the parser left in value.
    if (!TextLines::ClassicNumber(text.c_str(), value)) value = 0.0;
    return value;
}

// Position of the first character that is neither a comma nor a carriage
// return; npos for a line of nothing else.
std::size_t FirstOther(const std::string& line) { return line.find_first_not_of(",\r"); }

// Amplitude ratio in dB: 1 gives 0 dB, 0.5 about -6.02 dB, and 0 gives minus infinity.
double Level(const std::complex<double>& value) { return 20.0 * std::log10(std::abs(value)); }

}  // namespace

// Clears the coefficients and masks first, so nothing of an earlier file survives a failed read.
// The result tells only whether coefficients were read; a mask file that cannot be opened just
// leaves the masks empty.
bool QXDSOAPI::ConfigureS21(std::string configurationFile, bool s2pSwitch, bool switch3, bool switch4,
                            std::string maskFile, bool switch6) {
    try {
        s21Reference.clear();
        s21LowerMask.clear();
        s21UpperMask.clear();
        activePatternProcessing = true;
        s2pOutput = s2pSwitch;
        s21Switches[0] = switch3;
        s21Switches[1] = switch4;
        s21Switches[2] = switch6;

        std::ifstream masks(maskFile);
        std::string line;
        while (masks.is_open() && std::getline(masks, line)) {
            double numbers[3];
            int count = 0;
            const char* p = line.c_str();
            // Each number is parsed from where the previous one ended. A line giving 10, -3 and 1
            // sets the limits at 10 GHz to -3 dB and 1 dB.
            while (count < 3) {
                const char* end = p;
                double value = 0.0;
                if (!TextLines::ClassicNumber(p, value, &end)) {
                    break;
                }
                numbers[count++] = value;
                p = end;
            }
            // Headings and short lines are skipped. The frequency must be finite because a NaN key
            // would break the ordering of the maps.
            if (count < 3 || !std::isfinite(numbers[0])) {
                continue;
            }
            s21LowerMask[numbers[0]] = numbers[1];
            s21UpperMask[numbers[0]] = numbers[2];
        }

        // A line longer than the reader keeps is handled up to there and
        // ends the reading.
        TextLines in;
        const bool opened = in.Open(configurationFile);
        bool inFilter = false;
        bool last = false;
        while (!last && opened && in.Next(line, &last)) {
            const std::size_t first = FirstOther(line);
            // A blank line, or one of commas only, ends the reading; whatever follows it is
            // ignored.
            if (first == std::string::npos) {
                break;
            }
            const std::size_t cut = line.find_first_of(",\r", first);
            const std::string key = line.substr(0, cut);
            std::string value;
            const bool isKeyword = key == kPtbResolution || key == kMinFrequency || key == kMaxFrequency ||
                                   key == kAssumeIdeal || key == kCombinedFilter;
            if (key == kCombinedFilter) {
                inFilter = true;
                // This keyword has no value line of its own. The lines after it are coefficients,
                // though the other keywords are still recognised among them.
                continue;
            }
            if (isKeyword) {
                // The value of a keyword stands on the line after it, so a keyword at the end of
                // the file has no effect.
                if (!in.Next(value, &last)) {
                    break;
                }
                const double number = LeadingNumber(value);
                if (key == kPtbResolution) {
                    // Tested before the cast, since converting an out-of-range double to an
                    // integer is undefined. 65536.9 passes and is cut to 65536; 0.5 and NaN are
                    // refused.
                    if (number >= 1.0 && number < kMaxSamplesPerUi + 1.0) {
                        configuration.samplesPerUi = static_cast<int32_t>(number);
                    }
                } else if (key == kMinFrequency) {
                    if (std::isfinite(number)) s21MinimumFrequency = number;
                } else if (key == kMaxFrequency) {
                    if (std::isfinite(number)) s21MaximumFrequency = number;
                } else {
                    s21AssumeIdeal = true;
                }
                continue;
            }
            if (inFilter) {
                // The first field: the text after any leading commas up to the
                // next comma or carriage return.
                const std::size_t start = line.find_first_not_of(',');
                // For ",,0.25,7" start is 2 and stop is 6, which leaves "0.25". Without a stop the
                // count is huge and substr takes the rest of the line.
                const std::size_t stop = line.find_first_of(",\r", start);
                s21Reference.push_back(LeadingNumber(line.substr(start, stop - start)));
            }
        }
        return !s21Reference.empty();
    } catch (...) {
        return !s21Reference.empty();
    }
}

// Appends to the three lists without clearing them, so the returned count includes entries that
// frequencies already held. Magnitudes are linear and phases are in radians.
int QXDSOAPI::ReadS21Data(std::vector<double>& frequencies, std::vector<double>& magnitudes,
                          std::vector<double>& phases) {
    try {
        for (const auto& entry : s21) {
            frequencies.push_back(entry.first);
            magnitudes.push_back(std::abs(entry.second));
            phases.push_back(std::atan2(entry.second.imag(), entry.second.real()));
        }
    } catch (...) {
    }
    return static_cast<int>(frequencies.size());
}

// Needs ascending keys, since it stops at the first one not below key. With 1, 2 and 5, key 2
// gives 1 and key 1 gives -1.0.
double QXDSOAPI::GetPreviousValidKey(double key, std::vector<double> keys) {
    double found = -1.0;
    for (double k : keys) {
        if (k < key) found = k;
        else break;
    }
    return found;
}

double QXDSOAPI::GetNextValidKey(double key, std::vector<double> keys) {
    for (double k : keys) {
        if (k > key) return k;
    }
    return -1.0;
}

// Adds a linearly interpolated limit at each measured frequency that lies between two mask points.
// Frequencies beyond either end of the mask get none. The added points stay in the masks, so a
// later call takes them as mask points too.
void QXDSOAPI::InterpolateMaskValues() {
    try {
        std::vector<double> keys;
        keys.reserve(s21LowerMask.size());
        for (const auto& entry : s21LowerMask) keys.push_back(entry.first);
        // Both masks are looked up on the points of the file only.
        const std::map<double, double> lower = s21LowerMask;
        const std::map<double, double> upper = s21UpperMask;
        for (const auto& entry : s21) {
            const double f = entry.first / 1e9;
            if (s21LowerMask.count(f) != 0) continue;
            const double previous = GetPreviousValidKey(f, keys);
            const double next = GetNextValidKey(f, keys);
            // -1.0 marks a missing neighbour; the keys lie in order, so a
            // real neighbour below f is never above next.
            if (previous == -1.0 || next == -1.0) continue;
            const auto lp = lower.find(previous), ln = lower.find(next);
            const auto up = upper.find(previous), un = upper.find(next);
            if (lp == lower.end() || ln == lower.end() || up == upper.end() || un == upper.end()) continue;
            // With limits of -3 at 10 GHz and -5 at 20 GHz, f = 12 gives t = 0.2 and a limit of
            // -3.4.
            const double t = (f - previous) / (next - previous);
            s21LowerMask[f] = lp->second + (ln->second - lp->second) * t;
            s21UpperMask[f] = up->second + (un->second - up->second) * t;
        }
    } catch (...) {
    }
}

double QXDSOAPI::GetS21Mask() {
    InterpolateMaskValues();
    int failing = 0;
    for (const auto& entry : s21) {
        const double f = entry.first / 1e9;
        const auto lower = s21LowerMask.find(f);
        const auto upper = s21UpperMask.find(f);
        // Points the masks do not cover are not judged, so 0 can also mean that nothing was
        // compared.
        if (lower == s21LowerMask.end() || upper == s21UpperMask.end()) continue;
        const double level = Level(entry.second);
        // A level exactly on a limit fails, and so does NaN, because the test asks for strictly
        // inside.
        if (!(level > lower->second && level < upper->second)) ++failing;
    }
    return static_cast<double>(failing);
}

double QXDSOAPI::CalculateDbLossAtNyquist() {
    const double nyquist = 0.5 * configuration.dataRate * 1e9;
    const auto above = s21.upper_bound(nyquist);  // smallest frequency above
    // Covers an empty curve and one that starts above Nyquist; std::prev below needs an element
    // before above.
    if (above == s21.begin()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto below = std::prev(above);  // greatest frequency not above
    // Comes before the end check, so a curve whose last point is exactly at Nyquist still gives a
    // value.
    if (below->first == nyquist) {
        return Level(below->second);
    }
    if (above == s21.end()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double lo = Level(below->second);
    const double hi = Level(above->second);
    return lo + (hi - lo) * (nyquist - below->first) / (above->first - below->first);
}

// Finds the first point more than 3 dB below the lowest-frequency point and interpolates back to
// the crossing. From -2 dB at 10 GHz to -4 dB at 12 GHz, with a reference of 0 dB, the result is
// 11 GHz. A curve that never falls that far gives NaN.
double QXDSOAPI::CalculateThreeDbPointHz() {
    if (s21.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double reference = Level(s21.begin()->second);
    const double target = reference - 3.0;
    auto lo = s21.begin();
    for (auto it = s21.begin(); it != s21.end(); ++it) {
        const double level = Level(it->second);
        if (reference - level > 3.0) {
            const double levelLo = Level(lo->second);
            if (levelLo == target) return lo->first;
            return lo->first + (it->first - lo->first) * (levelLo - target) / (levelLo - level);
        }
        lo = it;
    }
    return std::numeric_limits<double>::quiet_NaN();
}
