// libFuzzer target for the waveform text-file reader: the input becomes the
// content of a file read into a record that sits between two guard records.
// Whatever the content, the reader stays inside its record, answers 0 or 4,
// and a record it accepts keeps a count within 0..33600.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzInputFile.h"
#include "awg/qxawgmgrapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzInputPath("input.txt");
    static std::unique_ptr<AWGWaveformRecord[]> records(new AWGWaveformRecord[3]);
    WriteFuzzInput(path, data, size);
    std::memset(records.get(), 0xA5, 3 * sizeof(AWGWaveformRecord));
    const int status = qxawgmgr_importData(nullptr, path.c_str(), &records[1]);
    if (status != 0 && status != 4) std::abort();
    if (status == 0 && (records[1].count < 0 || records[1].count > QXAWGMGR_MAX_SAMPLES)) std::abort();
    const unsigned char* before = reinterpret_cast<const unsigned char*>(&records[0]);
    const unsigned char* after = reinterpret_cast<const unsigned char*>(&records[2]);
    for (size_t i = 0; i < sizeof(AWGWaveformRecord); ++i) {
        if (before[i] != 0xA5 || after[i] != 0xA5) std::abort();
    }
    return 0;
}
