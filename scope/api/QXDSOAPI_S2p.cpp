/*
 * Writes the s21 curve as a two-port S2P text file, one row per frequency, and reports whether all
 * of it reached the file. The path is kept in s2pFilePath even when opening fails.
 */
#include "scope/api/QXDSOAPI.h"

#include <cmath>
#include <string>

#include "scope/api/TextFunctions.h"
#include "signal/NumberText.h"

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

bool QXDSOAPI::SaveS2p(unsigned long long run, unsigned long long counter) {
    // A stream of the call's own: nothing stays open between acquisitions.
    std::ofstream out;
    try {
        s2pFilePath = resultsBase + s2pFolder + "ID-" + to_string<unsigned long long>(run) + "-" + GetTimeAsString() +
                      "Aqui-" + to_string<unsigned long long>(counter) + ".S2P";
        Classic(out).open(s2pFilePath, std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            return false;
        }
        std::string text = s2pHeader + "\n";
        for (const auto& entry : s21) {
            const std::string magnitude = to_string<double>(20.0 * std::log10(std::abs(entry.second)));
            const std::string angle =
                to_string<double>(std::atan2(entry.second.imag(), entry.second.real()) * 180.0 / kPi);
            // Column order is S11, S21, S12, S22, each as dB and degrees. S21 is repeated as S12,
            // and both reflections are written as 0.
            text += to_string<double>(entry.first) + " " + to_string<int>(0) + " " + to_string<int>(0) + " " +
                    magnitude + " " + angle + " " + magnitude + " " + angle + " " + to_string<int>(0) + " " +
                    to_string<int>(0) + "\n";
        }
        out << text;
        out.flush();
        const bool written = out.good();
        out.close();
        // Closing flushes too, so its outcome counts as well.
        return written && !out.fail();
    } catch (...) {
        return false;
    }
}
