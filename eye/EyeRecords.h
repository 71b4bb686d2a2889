#pragma once
// Records of the eye-diagram engine: the located-eye record handed to every
// eye measurement, and the extreme points of one labelled eye opening.

#include <cstdint>

#include "signal/MathFunctions.h"

// Extreme points of one labelled opening of the eye matrix, matrix units.
struct EyeObjectPoints {
    double leftColumn = 0.0;
    double leftRow = 0.0;
    double bottomColumn = 0.0;
    double bottomRow = 0.0;
    double rightColumn = 0.0;
    double rightRow = 0.0;
    double topColumn = 0.0;
    double topRow = 0.0;
};

// Slots of the located eyes and the order of the four points of a slot.
constexpr int kEyeSlotCount = 1024;
enum EyeSlotPoint : int { EYE_POINT_LEFT = 0, EYE_POINT_BOTTOM = 1, EYE_POINT_RIGHT = 2, EYE_POINT_TOP = 3 };

// A located eye, copied whole by value. Point x is the time (UI), y the
// voltage (volts).
struct _MatrixMainPoints {
    _DataPoint points[kEyeSlotCount][4] = {};
    // [0] main eye, [1] last filled slot, [2] left eye, [3] right eye,
    // [4] upper PAM4 eye, [5] lower PAM4 eye, [6] middle PAM4 eye.
    int32_t slots[7] = {};
    // PAM4 crossing levels of the upper, the lower and the middle eye.
    double crossingLevels[3] = {};
    E_SIGNAL_CODING signalCoding = AUTO_DETECT;
    double maxVoltage = 0.0;
    double minVoltage = 0.0;
    double voltageRange = 0.0;
    int32_t partitionsX = 0;
    int32_t partitionsY = 0;
    double partitionsXd = 0.0;
    double partitionsYd = 0.0;
    double crossingTime = 0.0;
    double leftEyeUpperEdgeTime = 0.0;
    double rightEyeUpperEdgeTime = 0.0;
    double leftEyeLowerEdgeTime = 0.0;
    double rightEyeLowerEdgeTime = 0.0;
    double upperEmphasisLevel = 0.0;
    double lowerEmphasisLevel = 0.0;
};
