// Waveform files of one acquisition below the results directory: the eye
// points, one pattern period and, for the QAM codings, one waveform file per
// channel in the XY-values text form of a sampling-oscilloscope export.

#include "scope/api/QXDSOAPI.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "scope/api/TextFunctions.h"
#include "signal/NumberText.h"

namespace {

bool IsQam(int coding) { return coding == QAM4 || coding == QAM16; }

// "ID-<run>-<time stamp>Aqui-<counter>.csv", with a fresh time stamp.
std::string DataFileName(unsigned long long run, unsigned long long counter) {
    const std::string counterText = to_string<unsigned long long>(counter);
    const std::string runText = to_string<unsigned long long>(run);
    return "ID-" + runText + "-" + GetTimeAsString() + "Aqui-" + counterText + ".csv";
}

}  // namespace

std::size_t QXDSOAPI::QamExportLines(std::size_t n) const {
    // The smallest whole number of lines not below periods x N, but never
    // more than the samples of the acquisition record: periods beyond those
    // end at its end.
    const double captured = std::round(512.0 * configuration.recordFactor);
    const double bound = std::max(static_cast<double>(n), captured >= 1.0 && captured <= 1e9 ? captured : 0.0);
    const double wanted = qamExportPeriods * static_cast<double>(n);
    if (!(wanted > 0.0)) {
        return 0;
    }
    return static_cast<std::size_t>(std::ceil(std::min(wanted, bound)));
}

bool QXDSOAPI::SaveDataFiles(unsigned long long run, unsigned long long counter) {
    std::ofstream& file = outputFiles[1];
    bool complete = true;
    // Opens the path as the data file; every write of write() goes to it.
    // False when the file could not be opened, written or closed.
    auto writeFile = [&](const std::string& path, auto&& write) {
        currentFilePath = path;
        file.clear();
        Classic(file).open(path, std::ios::out | std::ios::trunc | std::ios::binary);
        if (file.is_open()) {
            write();
            file.flush();
        }
        const bool written = file.is_open() && file.good();
        file.close();
        complete = written && !file.fail() && complete;
        file.clear();
    };

    try {
        const std::size_t n = recordLength > 0 ? static_cast<std::size_t>(recordLength) : 0;
        const double patternLength = configuration.patternLength;

        writeFile(resultsBase + eyeDataFolder + DataFileName(run, counter), [&] {
            const std::size_t points = std::min(eyeTime.size(), voltage.size());
            for (std::size_t k = 0; k < points; ++k) {
                file << eyeTime[k] << "," << voltage[k] << "\n";
            }
        });

        const bool qam = IsQam(currentCoding);
        writeFile(resultsBase + patternDataFolder + DataFileName(run, counter), [&] {
            std::size_t points = std::min({n, patternPhase.size(), voltage.size()});
            if (qam) {
                for (const std::vector<double>& channel : qamRecords) {
                    points = std::min(points, channel.size());
                }
            }
            for (std::size_t i = 0; i < points; ++i) {
                file << patternLength * patternPhase[i];
                if (qam) {
                    for (const std::vector<double>& channel : qamRecords) {
                        file << "," << channel[i];
                    }
                } else {
                    file << "," << voltage[i];
                }
                file << "\r\n";
            }
        });
        if (!qam) {
            return complete;
        }

        // No board (and playback, which contacts none) leaves every register
        // at 0, so serial number 0. Read once per connection.
        if (!dataFileSerial.known) {
            unsigned long long read = 0;
            dataFileSerial.value = ReadSerialNumber(&read) ? read : 0;
            dataFileSerial.known = true;
        }
        const unsigned long long serial = dataFileSerial.value;
        char serialText[20] = {};
        itoa(static_cast<int>(static_cast<uint32_t>(serial & 0xFFFFFFFFu)), serialText, 16);

        const std::size_t lines = QamExportLines(n);
        for (int c = 0; c < 4; ++c) {
            writeFile(resultsBase + qamDataFolder + "WaveformXYValues-DCA-Format-Channel" + to_string<int>(c) + ".csv",
                      [&] {
                          std::stringstream header;
                          Classic(header);
                          header << "File Format, WaveformXYValues\r"
                                 << "SwVersion," << 0 << "\r"
                                 << "SerialNumber," << serialText << "\r"
                                 << "Date," << GetTimeAsString() << "\r"
                                 << "SourceName ,Channel" << c << "\r"
                                 << "Points," << recordLength << "\r"
                                 << "SignalType," << SignalCodingName(currentCoding) << "\r"
                                 << "X Units, Second\r"
                                 << "Y Units, Volt\r"
                                 << "Data, \r";
                          file << header.str();
                          const std::vector<double> channel = qamRecords[c];
                          // A record shorter than the period ends the data at its own end.
                          const std::size_t usable = std::min({n, channel.size(), patternPhase.size()});
                          for (std::size_t k = 0; k < lines; ++k) {
                              const std::size_t j = k % n;
                              if (j >= usable) {
                                  break;
                              }
                              file << patternLength * patternPhase[j] * 1e-9 / configuration.dataRate << "," << 0.001 * channel[j] << "\r";
                          }
                      });
        }
    } catch (...) {
        file.close();
        file.clear();
        return false;
    }
    return complete;
}
