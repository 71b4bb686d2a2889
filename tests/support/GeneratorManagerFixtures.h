/*
 * Lets tests drive the qxawgmgr_* functions against a board object of their choice. ManagerHandle
 * creates and destroys the instance, and its Use method swaps the board inside it. RecordingDriver
 * can be that board: its overrides store their arguments in public fields and return a preset
 * result. A test sets result or throwBadAlloc first, makes the call through the handle, and then
 * reads the fields.
 */
#pragma once
// Fixtures for the qxawgmgr_* interface: a handle whose board object can be
// replaced (by a model object or by a driver that records the arguments it
// receives), and that recording driver.

#include "awg/AWGManagerInstance.h"
#include "awg/qxawgmgrapi.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace testsupport {

// A generator request at 28 GHz, low OSR, keeping the line rate.
inline AWGWaveformSettings WaveformSettings(double frequencyGHz, int amplitude, double phaseDegrees = 0.0) {
    AWGWaveformSettings s;
    std::memset(&s, 0, sizeof s);  // padding included
    s.lineRate = 28.0;
    s.osr = 0;
    s.frequency = frequencyGHz;
    s.amplitude = amplitude;
    s.phase = phaseDegrees;
    s.keepLineRate = 1;
    return s;
}

// Owns one qxawgmgr_* handle.
class ManagerHandle {
public:
    ManagerHandle() : instance_(qxawgmgr_createInstance()) {}
    // Copying is deleted below because two copies would destroy the same instance twice.
    ~ManagerHandle() { qxawgmgr_destroyInstance(instance_); }
    ManagerHandle(const ManagerHandle&) = delete;
    ManagerHandle& operator=(const ManagerHandle&) = delete;

    AWGManagerInstance* get() const { return instance_; }
    // The implicit conversion lets a handle be passed straight to functions that take the instance
    // pointer.
    operator AWGManagerInstance*() const { return instance_; }
    AWGHardware_API* Board() const { return instance_->board; }

    // Replaces the board object; the handle owns the new one.
    template <typename Board>
    Board* Use(Board* board) {
        // The old board dies here, so pointers obtained earlier from Board() dangle. The new one
        // must come from new and must not be the current board. It is returned with its own type
        // so that a test can keep reading its fields.
        delete instance_->board;
        instance_->board = board;
        return board;
    }

private:
    AWGManagerInstance* instance_;
};

// A base driver that records the arguments of the operations the frames
// call, answers with `result`, and can be told to throw.
class RecordingDriver : public AWGHardware_API {
public:
    // Returned by the overrides; a non-zero value plays a failing driver.
    int result = 0;
    bool throwBadAlloc = false;
    // Counts entries into the overrides, including those that throw.
    int calls = 0;

    // Last arguments.
    int channel = 0;
    // The field amount is shared: it holds a percentage, skew, amplitude, level or time-out,
    // depending on the last call.
    double rate = 0, mhz = 0, amount = 0;
    // Starting at -1 tells a field that was never set from a recorded 0. Both mode and pattern
    // serve several operations, so check them right after the call of interest.
    int osr = -1, mode = -1, divider = -1, source = -1, pattern = -1;
    bool force = false, autoClock = false, apply = false, reapply = false, flag = false;
    unsigned long count = 0;
    // Only the pointer is kept, not the samples, so it may be dereferenced only while the caller's
    // buffer lives.
    const short* samples = nullptr;

    // What the read operations hand back.
    AWGConfigurationSettings config{};
    AWGBoardInfo info{};
    tm date{};
    bool calibrationValid = true;

    int SetTransceiver(double* lineRate, AWGHARDWARE_OSR o, double inputMHz, bool f, bool a, bool ap,
                       bool re) override {
        Enter();
        // The rate is read through the pointer, which must not be null, and is never written back.
        rate = *lineRate;
        osr = o;
        mhz = inputMHz;
        force = f;
        autoClock = a;
        apply = ap;
        reapply = re;
        return result;
    }
    int SetClockMode(AWGHARDWARE_CLOCKMODE m, int d, double frequencyMHz, bool ap) override {
        Enter();
        mode = m;
        divider = d;
        mhz = frequencyMHz;
        apply = ap;
        return result;
    }
    int SetClockSource(AWGHARDWARE_CLOCKSOURCE s, bool ap) override {
        Enter();
        source = s;
        apply = ap;
        return result;
    }
    int SendAWGData(int c, short const* s, unsigned long n, double lineRate, AWGHARDWARE_OSR o, bool ap) override {
        Enter();
        channel = c;
        samples = s;
        count = n;
        rate = lineRate;
        osr = o;
        apply = ap;
        return result;
    }
    int SetFilterAmplitude(int c, double percent, bool ap) override { return Channel(c, percent, ap); }
    int SetLaneSkew(int c, double ps, bool ap) override { return Channel(c, ps, ap); }
    int SetAmplitude(int c, double a, bool ap) override { return Channel(c, a, ap); }
    int SetAmplitudeScale(int c, int level, bool ap) override { return Channel(c, level, ap); }
    int SetInnerEye(int c, int level, bool ap) override { return Channel(c, level, ap); }
    int EnableChannel(int c, bool on, bool ap) override {
        // Set before Channel runs, so it is recorded even when the call throws, unlike channel,
        // amount and apply. The 0 passed on resets amount.
        flag = on;
        return Channel(c, 0, ap);
    }
    int SetTXPolarity(int c, bool inverted, bool ap) override {
        flag = inverted;
        return Channel(c, 0, ap);
    }
    int SendPRBSData(int c, AWGHARDWARE_PATTERNTYPE p, bool ap) override {
        pattern = p;
        return Channel(c, 0, ap);
    }
    int SetEyeMode(int c, AWGHARDWARE_SIGMODULATION m, bool ap) override {
        mode = m;
        return Channel(c, 0, ap);
    }
    int SetHighSRFilter(int c, AWGHARDWARE_ROLLOFF r, AWGHARDWARE_PULSESHAPING s, bool ap) override {
        // The roll-off lands in mode and the pulse shaping in pattern.
        mode = r;
        pattern = s;
        return Channel(c, 0, ap);
    }
    int GetActiveConfig(AWGConfigurationSettings* s, bool readFromBoard) override {
        Enter();
        // The record below is handed out whatever result says, as in GetBoardInfo;
        // GetCalibrationInfo behaves differently.
        flag = readFromBoard;
        *s = config;
        return result;
    }
    int GetBoardInfo(AWGBoardInfo* i) override {
        Enter();
        *i = info;
        return result;
    }
    int GetCalibrationInfo(tm* d, bool* loaded, bool f) override {
        Enter();
        force = f;
        // On failure both outputs stay untouched, so a test can check that the caller does not
        // rely on them.
        if (result != 0) return result;
        *d = date;
        *loaded = calibrationValid;
        return 0;
    }
    int WaitForConfiguration(int timeoutMs) override {
        Enter();
        // Returns at once without waiting; a time-out of 250 is recorded as 250.0.
        amount = timeoutMs;
        return result;
    }
    int WaitForSetTransceiver(int timeoutMs) override {
        Enter();
        amount = timeoutMs;
        return result;
    }

private:
    // Runs before the arguments are stored, so after a throw most fields still show the previous
    // call while calls has gone up.
    void Enter() {
        ++calls;
        if (throwBadAlloc) throw std::bad_alloc();
    }
    // Common path of the per-channel operations; integer levels arrive here converted to double.
    int Channel(int c, double value, bool ap) {
        Enter();
        channel = c;
        amount = value;
        apply = ap;
        return result;
    }
};

}  // namespace testsupport
