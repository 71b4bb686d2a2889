#pragma once
// Eye mask test: a central polygon (rectangle, diamond, hexagon or the
// 10-vertex form) placed from the crossing time T over one unit interval and,
// optionally, two border areas above the one level and below the zero level.
// A significant sample (T <= time <= T + 1) inside the polygon or beyond a
// border fails. The mask can be grown (positive margin, percent) towards the
// crossings and levels or shrunk away from them. ApplyMaskMargin tests at one
// margin, FindMaxMargin searches the largest margin with at most the allowed
// number of failing samples; both leave the lists of the last test in the
// object for the caller to read.
//
// Mask coordinates (13 doubles, always in this order): leftTipX, flatLeftX,
// flatRightX, rightTipX, innerRightX, innerLeftX (UI from T), tipY, bottomY,
// topY, bottomAreaY, topAreaY, innerBottomY, innerTopY (volts, or fractions of
// the eye amplitude when absoluteLevels is false).

#include <vector>

#include "signal/MathFunctions.h"

class EyeMask {
public:
    EyeMask();
    // A copy is a fresh, empty mask.
    EyeMask(const EyeMask&);
    EyeMask& operator=(const EyeMask&);
    virtual ~EyeMask();

    // ---- Entry operations ----------------------------------------------------
    // sampleCount is not used: the length of the vectors counts.
    int ApplyMaskMargin(std::vector<double>& times, std::vector<double>& voltages, int sampleCount, int* failing,
                        double marginPercent, double crossingTime, double one, double zero, double leftTip,
                        double flatLeft, double flatRight, double rightTip, double innerRight, double innerLeft,
                        double tip, double bottom, double top, double bottomArea, double topArea,
                        double innerBottom, double innerTop);
    int FindMaxMargin(std::vector<double>& times, std::vector<double>& voltages, int sampleCount, double hitRatio,
                      int* failing, double* marginFound, double crossingTime, double one, double zero,
                      double leftTip, double flatLeft, double flatRight, double rightTip, double innerRight,
                      double innerLeft, double tip, double bottom, double top, double bottomArea, double topArea,
                      double innerBottom, double innerTop);
    // Search at a loaded mask: 0 when allowed < 0 or allowed > significantCount
    // (nothing searched), 1 otherwise. Bisection for allowed 0, a step search
    // that stops once the margin passes 100 % otherwise.
    int FindMaxMargin(float allowed);
    bool CheckCalculatedMaskTest(std::vector<float> tried, float marginPercent, int& index);
    int FindClosestPoint(std::vector<int> failingCounts, int allowed, int& index);

    // ---- Building blocks -------------------------------------------------------
    void FindSignificantMaskPoints(std::vector<double> times, std::vector<double> voltages);
    void IdentifyMaskType();
    void CalculateLines(std::vector<float>& x, std::vector<float>& y);
    void CalculateLineCoefficients(std::vector<float> x, std::vector<float> y);
    float AdjustYforOptical(double y, bool absolute);
    int CheckforFailingPoints();
    void CheckMaskAreas(int& segments);
    std::vector<float> FindAreasStartPoint(int segments);
    bool CheckPointCentralMask(_DataPoint p, double upperSlope, double upperIntercept, double lowerSlope,
                               double lowerIntercept);
    bool CheckPointBordersMask(_DataPoint p, bool& above);

    // ---- State -------------------------------------------------------------------
    bool absoluteLevels;
    // The top/base mask switch the scope API keeps with the mask; the mask
    // test itself does not read it.
    bool topBaseMask = false;
    std::vector<double> failingTimes;
    std::vector<double> failingVoltages;
    std::vector<_DataPoint> failingPoints;
    std::vector<_DataPoint> centralFailingPoints;
    std::vector<_DataPoint> bottomFailingPoints;
    std::vector<_DataPoint> topFailingPoints;
    bool aboveTop;
    int significantCount;
    int areaCount;
    int vertexCount;
    std::vector<float> maskX;
    std::vector<float> maskY;
    std::vector<float> marginX;
    std::vector<float> marginY;
    float oneLevel;
    float zeroLevel;
    std::vector<_DataPoint> significantPoints;
    float originTime;
    float topBorder;
    float bottomBorder;
    bool hasTips;
    bool hasAreas;
    bool hasInnerVertices;
    int lineCount;
    float margin;
    std::vector<double> slopes;
    std::vector<double> intercepts;

    double leftTipX;
    double flatLeftX;
    double flatRightX;
    double rightTipX;
    double innerRightX;
    double innerLeftX;
    double tipY;
    double bottomY;
    double topY;
    double bottomAreaY;
    double topAreaY;
    double innerBottomY;
    double innerTopY;

    float leftExtent;
    float rightExtent;
    float topGap;
    float bottomGap;
    float bottomAreaGap;
    float topAreaGap;
    float dxLeft;
    float dxRight;
    float dyTop;
    float dyBottom;
    float dyBottomArea;
    float dyTopArea;

private:
    void Reset();
    void LoadMask(std::vector<double>& times, std::vector<double>& voltages, double crossingTime, double one,
                  double zero, const double (&coordinates)[13]);
    void RunTest();
};
