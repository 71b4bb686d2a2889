// A host program on the generator side, driving the qxawgmgr_* interface from
// end to end against the simulated generator board of the test support
// library (a QX-6370 on loopback 127.0.0.16, port 7): connect, set the line
// rate (the clock is planned through qxpll_*), synthesise a sine, set a
// calibrated amplitude from the board's calibration image, load and apply,
// wait for the board, read the configuration back, and keep the waveform in
// a text file. Every step prints its status. Where port 7 cannot be bound
// (not root) the board steps are skipped.

#include "awg/qxawgmgrapi.h"
#include "support/GeneratorBoardSim.h"
#include "support/GeneratorCalibrationImage.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

int failures = 0;

int Step(const char* what, int status) {
    std::printf("%-44s status %d\n", what, status);
    if (status != 0) ++failures;
    return status;
}

// The simulated board: identity, internal clock source and a calibration
// image whose channel-1 entry maps an amplitude onto taps and a filter level.
void PresetBoard(testsupport::GeneratorBoardSim& board) {
    board.SetIdentity(6370, 1, 2, 1, 4, 0, 0, 7);
    board.Set16(0x1400, 1);
    testsupport::CalTables tables;
    testsupport::SetEntry(tables, 1, 0, 3, {10, 20, 30});
    board.SetBytes(testsupport::kGeneratorCalibrationImage, testsupport::BuildImage(tables, 1));
}

void RunBoardSteps(AWGManagerInstance* awg, testsupport::GeneratorBoardSim& board) {
    if (Step("connect to 127.0.0.16", qxawgmgr_connect(awg, testsupport::GeneratorBoardSim::kAddress)) != 0) return;
    AWGInfoRecord info{};
    if (Step("board information", qxawgmgr_getInfo(awg, &info)) == 0)
        std::printf("  model %d, revision %s, firmware %s, MAC %s\n", info.modelId, info.hardwareRevision,
                    info.firmwareVersion, info.macAddress);
    int16_t features[2] = {};
    if (Step("supported features", qxawgmgr_getSupportedFeatures(awg, features)) == 0)
        std::printf("  clock sources 0x%X, clock modes 0x%X\n", features[0], features[1]);
    AWGCalibrationInfo calibration{};
    if (Step("calibration date", qxawgmgr_getCalibrationInfo(awg, &calibration)) == 0)
        std::printf("  %s (valid %d)\n", calibration.date, calibration.valid);

    Step("line rate 28 GHz, low OSR", qxawgmgr_setRate(awg, 0, false, false, 28.0, 156.25));

    AWGWaveformSettings sine;
    std::memset(&sine, 0, sizeof sine);
    sine.lineRate = 28.0;
    sine.osr = 0;
    sine.frequency = 0.5;
    sine.amplitude = 127;
    sine.keepLineRate = 1;
    auto record = std::make_unique<AWGWaveformRecord>();
    if (Step("synthesise a 0.5 GHz sine", qxawgmgr_sine(awg, record.get(), sine)) == 0)
        std::printf("  %lld samples at %.12g GHz, %.12g GHz\n", static_cast<long long>(record->count),
                    record->lineRate, record->frequency);

    double low = 0, high = 0;
    if (Step("calibrated amplitude range, channel 1", qxawgmgr_getAmplitudeLimits(awg, 1, &low, &high)) == 0)
        std::printf("  %.4g .. %.4g\n", low, high);
    Step("amplitude 5, channel 1", qxawgmgr_setAmplitude(awg, 1, false, 5.0));
    Step("load the sine into channel 1", qxawgmgr_setWaveform(awg, 1, record.get(), false));
    Step("enable channel 1", qxawgmgr_enableChannel(awg, 1, true, false));
    Step("apply the configuration", qxawgmgr_applyConfiguration(awg));
    Step("wait for the configuration", qxawgmgr_waitForConfiguration(awg, 2000));

    AWGConfigRecord config{};
    if (Step("read the active configuration", qxawgmgr_getActiveConfig(awg, &config)) == 0) {
        std::printf("  line rate %.12g GHz, waveform length %lld, data mode %d\n", config.lineRate,
                    static_cast<long long>(config.waveformLength[0]), config.dataMode[0]);
        std::printf("  low-rate filter taps");
        for (int t = 0; t < 7; ++t) std::printf(" %d", config.lowFilterTaps[0][t]);
        std::printf(", filter amplitude %.4g %%\n", config.filterAmplitude[0]);
    }
    std::printf("  clock-chip pairs written: %u\n", board.Get16(0x009C));

    testsupport::TempFolder folder;
    const std::string path = folder / "sine.txt";
    Step("export the waveform", qxawgmgr_exportData(awg, path.c_str(), record.get()));
    auto back = std::make_unique<AWGWaveformRecord>();
    if (Step("import it again", qxawgmgr_importData(awg, path.c_str(), back.get())) == 0) {
        const bool same = back->count == record->count &&
                          std::memcmp(back->samples, record->samples, sizeof(int16_t) * record->count) == 0;
        std::printf("  %s\n", same ? "same samples" : "samples differ");
        if (!same) ++failures;
    }
    Step("disconnect", qxawgmgr_disconnect(awg));
}

}  // namespace

int main() {
    const QXAWGManagerVersion v = qxawgmgr_APIVersion();
    std::printf("qxawgmgr interface %d.%d.%d\n", v.majorVersion, v.minorVersion, v.patchVersion);
    AWGManagerInstance* awg = qxawgmgr_createInstance();
    if (awg == nullptr) {
        std::printf("cannot create an instance\n");
        return 1;
    }
    int16_t features[2] = {};
    if (Step("features before any connection", qxawgmgr_getSupportedFeatures(awg, features)) == 0)
        std::printf("  clock sources 0x%X, clock modes 0x%X\n", features[0], features[1]);

    std::unique_ptr<testsupport::GeneratorBoardSim> board;
    if (testsupport::LoopbackServer::CanBindPrivilegedPort()) {
        board = std::make_unique<testsupport::GeneratorBoardSim>();
        if (!board->Listening()) board.reset();
    }
    if (board) {
        PresetBoard(*board);
        RunBoardSteps(awg, *board);
    } else {
        std::printf("cannot listen on 127.0.0.16 port 7 (needs root): board steps skipped\n");
    }
    qxawgmgr_destroyInstance(awg);
    std::printf("%s\n", failures == 0 ? "generator example done" : "generator example: some steps failed");
    return failures == 0 ? 0 : 1;
}
