/*
 * Sets up and drops the link to a board, or a playback record that stands in for one. ConnectToDSO
 * packs its arguments into one parameter record and hands it to Connect, which stores it, tries
 * the board once and closes the link again. InitializeConnection later reopens the link from that
 * stored record to read the calibration values, so Connect has to come first. Exceptions end here
 * and, where a result is returned, mostly become false.
 */
#include "scope/api/QXDSOAPI.h"

#include <cstring>

namespace {

constexpr size_t kAddressCapacity = sizeof(QXDSO::ConnectionParams{}.address);

// Length of the record's address text; kAddressCapacity when it has no
// terminating zero within the record.
size_t AddressLength(const QXDSO::ConnectionParams& params) {
    return strnlen(params.address, kAddressCapacity);
}

}  // namespace

bool QXDSOAPI::ConnectToDSO(std::string address, bool optical, int wavelength, bool socBoard,
                            std::vector<std::string> playbackFiles) {
    try {
        const std::string& text = playbackFiles.empty() ? address : playbackFiles.front();
        // A text as long as the field is refused because its terminating zero needs the last byte;
        // an embedded zero would silently cut the name short for later readers.
        if (text.size() >= kAddressCapacity || text.find('\0') != std::string::npos) {
            return false;
        }
        QXDSO::ConnectionParams params;
        params.optical = optical;
        params.wavelength = wavelength;
        params.connectionType = socBoard ? 1 : 0;
        params.playback = !playbackFiles.empty();
        std::memcpy(params.address, text.c_str(), text.size() + 1);
        return Connect(params);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::ConnectToDSO(std::string address, bool optical, int wavelength, bool socBoard) {
    return ConnectToDSO(std::move(address), optical, wavelength, socBoard, {});
}

bool QXDSOAPI::Connect(QXDSO::ConnectionParams params) {
    try {
        // Checked here as well because UpdateConnectionParams returns silently on such a record,
        // and the old parameters would then stay in use.
        if (AddressLength(params) >= kAddressCapacity) {
            return false;
        }
        // Has to run before the playback branch, which reads addressText, and before the optical
        // member is used below.
        UpdateConnectionParams(params);
        connectionManager.CalibrationStore().SetLoaded(false);
        calibrationRead = false;
        if (params.playback) {
            connectionManager.Params() = params;
            // Successive playback connections add up in this list; the next live connection
            // empties it.
            playbackFiles.push_back(addressText);
            return true;
        }
        if (!connectionManager.Connect(params, true)) {
            return false;
        }
        sircHighGain.clear();
        sircLowGain.clear();
        sircThirdLevel.clear();
        connectionManager.RetreiveOpticalTranceiverType(optical);
        connectionManager.SetBoardInDSOMode();
        connectionManager.Disconnect();
        return true;
    } catch (...) {
        connectionManager.Disconnect();
        return false;
    }
}

void QXDSOAPI::UpdateConnectionParams(QXDSO::ConnectionParams params) {
    if (AddressLength(params) >= kAddressCapacity) {
        return;
    }
    try {
        connectionParams = params;
        // The serial number of the data files is the new connection's.
        dataFileSerial = {};
        addressText.assign(params.address);
        // Type 1 is what ConnectToDSO writes for a SoC board; every other value counts as not one.
        socBoard = params.connectionType == 1;
        optical = params.optical;
        wavelength = params.wavelength;
        connectionManager.SetOpticalFlag(params.optical);
        // A live board takes its factors from itself, never from files of an
        // earlier playback record.
        if (!params.playback) {
            playbackFiles.clear();
        }
    } catch (...) {
    }
}

bool QXDSOAPI::InitializeConnection() {
    try {
        // Both marks are lowered before anything can fail, so a failed attempt never leaves the
        // previous connection's calibration marked as read.
        connectionManager.CalibrationStore().SetLoaded(false);
        calibrationRead = false;
        if (connectionParams.playback) {
            return true;
        }
        if (!OpenConnection()) {
            return false;
        }
        connectionManager.RetreiveOpticalTranceiverType(connectionParams.optical);
        connectionManager.ReadCalibValues(connectionParams.optical, connectionParams.wavelength,
                                          configuration.tiaGainMode, playbackFiles);
        // Reached only when ReadCalibValues did not throw; playback returns earlier and leaves
        // this false.
        calibrationRead = true;
        connectionManager.Disconnect();
        return true;
    } catch (...) {
        connectionManager.Disconnect();
        return false;
    }
}

bool QXDSOAPI::OpenConnection() {
    // In playback the address is a file name: no board is contacted.
    if (connectionParams.playback) {
        return false;
    }
    try {
        // The link stays open on success, and closing it is up to the caller.
        return connectionManager.Connect(connectionParams, false);
    } catch (...) {
        return false;
    }
}

bool QXDSOAPI::DisconnectFromDSO() {
    try {
        connectionManager.Disconnect();
    } catch (...) {
    }
    return true;
}

void QXDSOAPI::SetCalibrationPath(std::string path) {
    try {
        connectionManager.CalibrationStore().SetCalibrationPath(path);
    } catch (...) {
    }
}
