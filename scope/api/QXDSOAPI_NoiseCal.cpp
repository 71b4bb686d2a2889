// Total-noise calibration of channel 0, kept per gain folder in the
// per-device calibration tree and appended to the mode-0 kernel.

#include "scope/api/QXDSOAPI.h"
#include "signal/ValueLines.h"

bool QXDSOAPI::LoadNoiseCal(double* /*values*/) {
    try {
        std::string device;
        if (!DeviceFolder(device)) {
            return false;
        }
        const std::string& name = filters.totalNoiseCalibrationFolder;
        // One pass per gain folder; the first that fails ends the load.
        for (const std::string* gain : {&filters.highTiaGainFolder, &filters.lowTiaGainFolder}) {
            const std::string folder = device + "/" + *gain + "/" + filters.noiseCalibrationFolder + "/Channel0";
            bool listed = false;
            for (const std::string& entry : read_directory(folder, "")) {
                listed = listed || entry == name;
            }
            if (!listed || !AppendValueLines(folder + "/" + name, sircHighGain)) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}
