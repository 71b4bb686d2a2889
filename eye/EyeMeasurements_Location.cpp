// Eye matrix and eye location: the folded record is binned into a coarse
// matrix, the empty openings are labelled by a flood fill, the main eye (NRZ)
// or the three eyes (PAM4) are picked from their extreme points, and the
// result is condensed into the located-eye record in UI and volts.

#include "eye/EyeMeasurements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "eye/EyeMeasurements_Internal.h"
#include "signal/Convolution.h"

using eyeinternal::PairedCount;
using eyeinternal::RowOfFraction;

namespace {

// The matrices are fixed in size: partitions written from outside that do not
// fit them are brought back into range before any cell is touched.
void KeepPartitionsInMatrix(EyeMeasurements& e)
{
    if (e.partitionsX < 1 || e.partitionsX > EyeMeasurements::kMatrixColumns - 1) {
        e.partitionsX = std::clamp(e.partitionsX, 1, EyeMeasurements::kMatrixColumns - 1);
        e.partitionsXd = e.partitionsX;
    }
    if (e.partitionsY < 1 || e.partitionsY > EyeMeasurements::kMatrixRows - 1) {
        e.partitionsY = std::clamp(e.partitionsY, 1, EyeMeasurements::kMatrixRows - 1);
        e.partitionsYd = e.partitionsY;
    }
}

// Flood fill of one opening over the cells of columns 0 ... partitionsX - 1
// and rows 0 ... partitionsY - 1, with an explicit work list. Hit cells met on
// the way are marked 1; empty unlabelled cells get the label (the start cell
// only when the fill comes back to it). The labelled cells are appended to
// cells when it is given; work is the fill's scratch list, kept by callers
// that fill many openings.
void FillOpening(EyeMeasurements& e, int column, int row, int label, int* count, std::vector<int>* cells,
                 std::vector<int>& work)
{
    constexpr int kRows = EyeMeasurements::kMatrixRows;
    const int columns = std::min(e.partitionsX, EyeMeasurements::kMatrixColumns - 1);
    const int rows = std::min(e.partitionsY, kRows - 1);
    // Label 0 is that of an unlabelled cell: a fill with it would take the
    // same cells again and again, without end.
    if (column < 0 || column >= columns || row < 0 || row >= rows || label == 0) {
        return;
    }
    // A cell enters the list when it is labelled, so at most once, besides
    // the start cell: the list never outgrows the matrix.
    const size_t capacity = static_cast<size_t>(EyeMeasurements::kMatrixColumns) * kRows + 1;
    if (work.size() < capacity) {
        work.resize(capacity);
    }
    int* list = work.data();
    const int32_t* hit = &e.hitMatrix[0][0];
    int32_t* object = &e.objectMatrix[0][0];
    int labelled = 0;
    size_t size = 0;
    list[size++] = column * kRows + row;
    auto visit = [&](int cell) {
        if (hit[cell] == 1) {
            object[cell] = 1;
        } else if (object[cell] == 0) {
            object[cell] = label;
            ++labelled;
            if (cells != nullptr) {
                cells->push_back(cell);
            }
            list[size++] = cell;
        }
    };
    while (size > 0) {
        const int cell = list[--size];
        const int c = cell / kRows;
        const int r = cell % kRows;
        if (c < columns - 1) {
            visit(cell + kRows);
        }
        if (c > 0) {
            visit(cell - kRows);
        }
        if (r < rows - 1) {
            visit(cell + 1);
        }
        if (r > 0) {
            visit(cell - 1);
        }
    }
    if (count != nullptr) {
        *count += labelled;
    }
}

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

_MatrixMainPoints EyeMeasurements::DoInitMeasurements(std::vector<double> reference, int factor,
                                                      std::vector<double> kernel, bool passThrough, bool resample)
{
    matrixMax = dataMax;
    matrixMin = dataMin;
    matrixRange = dataRange;

    if (resample) {
        const size_t n = reference.size();
        voltages.resize(n, 0.0);
        voltages = Convolution::CircularConv(voltages, std::move(kernel));
        const std::vector<double> firstCopy(voltages.begin(), voltages.begin() + static_cast<std::ptrdiff_t>(
                                                                                  std::min(n, voltages.size())));
        voltages.insert(voltages.end(), firstCopy.begin(), firstCopy.end());
        interpolatefreqdomain_optimized(times, voltages, reference, factor, false, true, true, true, 20);
        InitializeData(times, voltages, static_cast<int>(voltages.size()), dataRate, lowerFraction, upperFraction,
                       levelWindowPercent, signalCoding, auxiliarySetting);
    }

    CalculateResultsAsMatrix();
    CalculateMainPoints();
    LocatingTheBigEye();
    if (IsFourLevelCoding(signalCoding)) {
        LocatingPam4Eyes();
    } else {
        LocatingTheSecondBigEye();
    }
    LocateStartOfPrePostEmphasis();
    return GetMatrixMainPoints(passThrough, resample);
}

void EyeMeasurements::CalculateResultsAsMatrix()
{
    KeepPartitionsInMatrix(*this);
    labelCount = 1;
    // The whole matrices are cleared, so that cells beyond smaller partitions
    // never carry labels of an earlier pass.
    std::memset(objectMatrix, 0, sizeof(objectMatrix));
    std::memset(hitCount, 0, sizeof(hitCount));

    // Samples outside the two-UI span, NaN voltages and rows outside the
    // matrix have no cell: they are skipped.
    const size_t n = PairedCount(times, voltages, std::max(sampleCount, 0));
    for (size_t i = 0; i < n; ++i) {
        const double t = times[i];
        const double v = voltages[i];
        if (!(t >= 0.0 && t <= eyeSpanUi) || std::isnan(v)) {
            continue;
        }
        const int c = eyeinternal::ColumnOf(t, eyeSpanUi, partitionsX);
        const int r = eyeinternal::RowOf(v, partitionsY, dataRange, dataMin);
        if (c < 0 || c > partitionsX || r < 0 || r > partitionsY) {
            continue;
        }
        hitCount[c][r] += 1;
    }
    // A cell is hit when it counts a sample (the counts cannot wrap: there
    // are fewer samples than an int holds). Taken cell by cell after the
    // binning, so the samples store into one matrix only.
    const int32_t* counts = &hitCount[0][0];
    int32_t* hits = &hitMatrix[0][0];
    for (size_t k = 0; k < sizeof(hitCount) / sizeof(hitCount[0][0]); ++k) {
        hits[k] = counts[k] != 0 ? 1 : 0;
    }

    const bool dropSmall = signalCoding == NRZ || signalCoding == QAM4;
    std::vector<int> cells;
    std::vector<int> work;
    for (int c = 0; c < partitionsX; ++c) {
        for (int r = 0; r < partitionsY; ++r) {
            if (hitMatrix[c][r] != 0 || objectMatrix[c][r] != 0) {
                continue;
            }
            // The label tables end at label kMaxLabels - 1: labelling stops there.
            if (labelCount >= kMaxLabels - 1) {
                return;
            }
            labelCount += 1;
            int count = 0;
            cells.clear();
            FillOpening(*this, c, r, labelCount, &count, &cells, work);
            if (dropSmall && count <= 3) {
                for (int cell : cells) {
                    objectMatrix[cell / kMatrixRows][cell % kMatrixRows] = 0;
                }
                labelCount -= 1;
            }
        }
    }
}

void EyeMeasurements::SeparateObjects(int column, int row, int label, int* count)
{
    std::vector<int> work;
    FillOpening(*this, column, row, label, count, nullptr, work);
}

void EyeMeasurements::CalculateMainPoints()
{
    KeepPartitionsInMatrix(*this);
    const int last = std::clamp(labelCount, 0, kMaxLabels - 1);
    EyeObjectPoints start;
    start.leftColumn = partitionsX + 1;
    start.leftRow = 0;
    start.bottomColumn = 0;
    start.bottomRow = partitionsY + 1;
    for (int b = 0; b <= last; ++b) {
        labelCells[b] = 0;
        objectPoints[b] = start;
        objectPointsLow[b] = start;
    }

    // The cells in column order, each column from row 0 up. Along a run of
    // cells of one label in one column only its first and its last cell can
    // change the extreme points (the rows grow, the column stays), so the
    // scan takes each run whole.
    auto takeCell = [this](int b, int c, int r) {
        EyeObjectPoints& p = objectPoints[b];
        EyeObjectPoints& q = objectPointsLow[b];
        if (p.leftColumn > c) {
            p.leftColumn = q.leftColumn = c;
            p.leftRow = q.leftRow = r;
        } else if (p.leftColumn == c) {
            if (r > p.leftRow) {
                p.leftRow = r;
            }
            if (q.leftRow > r) {
                q.leftColumn = c;
                q.leftRow = r;
            }
        }
        if (p.bottomRow > r) {
            p.bottomColumn = c;
            p.bottomRow = r;
        }
        if (c > p.rightColumn) {
            p.rightColumn = q.rightColumn = c;
            p.rightRow = q.rightRow = r;
        } else if (c == p.rightColumn) {
            if (r > p.rightRow) {
                p.rightRow = r;
            }
            if (q.rightRow > r) {
                q.rightColumn = c;
                q.rightRow = r;
            }
        }
        if (r > p.topRow) {
            p.topColumn = c;
            p.topRow = r;
        }
    };
    for (int c = 0; c < partitionsX; ++c) {
        const int32_t* column = objectMatrix[c];
        for (int r = 0; r < partitionsY;) {
            const int b = column[r];
            int end = r + 1;
            while (end < partitionsY && column[end] == b) {
                ++end;
            }
            if (b >= 0 && b <= last) {
                labelCells[b] += end - r;
                takeCell(b, c, r);
                if (end - 1 > r) {
                    takeCell(b, c, end - 1);
                }
            }
            r = end;
        }
    }

    for (int b = 2; b <= last; ++b) {
        EyeObjectPoints& p = objectPoints[b];
        const EyeObjectPoints& q = objectPointsLow[b];
        p.leftRow = Trunc(p.leftRow + q.leftRow) / 2;
        p.rightRow = Trunc(p.rightRow + q.rightRow) / 2;
        const int m = Trunc(p.leftColumn + p.rightColumn) / 2;
        p.bottomColumn = m;
        p.topColumn = m;
    }
}

void EyeMeasurements::LocatingTheBigEye()
{
    bigEyeLabel = 0;
    double best = 0.0;
    const bool fourLevel = IsFourLevelCoding(signalCoding);
    const double lo = (fourLevel ? 0.2 : 0.3) * partitionsY;
    const double hi = (fourLevel ? 0.8 : 0.7) * partitionsY;
    const int e = fourLevel ? 0 : 1;
    const int last = std::clamp(labelCount, 0, kMaxLabels - 1);
    for (int label = 2; label <= last; ++label) {
        const EyeObjectPoints& p = objectPoints[label];
        const double area = MathFunctions::DistanceCalculation(Trunc(p.leftColumn), Trunc(p.leftRow),
                                                               Trunc(p.rightColumn), Trunc(p.rightRow + e)) *
                            MathFunctions::DistanceCalculation(Trunc(p.bottomColumn), Trunc(p.bottomRow),
                                                               Trunc(p.topColumn), Trunc(p.topRow + e));
        if (area > best && lo < p.leftRow && p.leftRow < hi && lo < p.rightRow && p.rightRow < hi) {
            best = area;
            bigEyeLabel = label;
        }
    }
}

void EyeMeasurements::LocatingTheSecondBigEye()
{
    for (;;) {
        secondEyeLabel = 0;
        const int big = std::clamp(bigEyeLabel, 0, kMaxLabels - 1);
        const EyeObjectPoints& b = objectPoints[big];
        double bound = static_cast<double>(partitionsX) * partitionsY;
        const int row = Trunc(b.leftRow);
        if (row >= 0 && row < kMatrixRows) {
            const int columns = std::min(partitionsX, kMatrixColumns);
            for (int c = 0; c < columns; ++c) {
                const int k = objectMatrix[c][row];
                if (k < 2 || k >= kMaxLabels || k == bigEyeLabel ||
                    !(labelCells[k] > 0.25 * labelCells[big])) {
                    continue;
                }
                const EyeObjectPoints& kp = objectPoints[k];
                const double d = MathFunctions::DistanceCalculation(Trunc(b.leftColumn), Trunc(b.leftRow),
                                                                    Trunc(kp.leftColumn), Trunc(kp.leftRow));
                if (d < bound) {
                    bound = d;
                    secondEyeLabel = k;
                }
            }
        }
        if (bigEyeLabel >= 2 && secondEyeLabel >= 2) {
            break;
        }
        if (partitionsX > 50 && partitionsY > 50) {
            partitionsX -= 5;
            partitionsY -= 10;
            partitionsXd = partitionsX;
            partitionsYd = partitionsY;
            CalculateResultsAsMatrix();
            CalculateMainPoints();
            LocatingTheBigEye();
            continue;
        }
        break;
    }
    if (!IsFourLevelCoding(signalCoding)) {
        leftEyeLabel = bigEyeLabel;
        rightEyeLabel = secondEyeLabel;
        if (objectPoints[std::clamp(bigEyeLabel, 0, kMaxLabels - 1)].leftColumn >
            objectPoints[std::clamp(secondEyeLabel, 0, kMaxLabels - 1)].leftColumn) {
            swap(leftEyeLabel, rightEyeLabel);
        }
    }
}

void EyeMeasurements::LocatingPam4Eyes()
{
    rightEyeLabel = 3;
    const EyeObjectPoints& b = objectPoints[std::clamp(bigEyeLabel, 0, kMaxLabels - 1)];
    const int spanFirst = Trunc(b.leftColumn);
    const int spanLast = Trunc(b.rightColumn);

    // Openings outside the eye diagram: below its lowest samples (a cell in
    // row 0) or above its highest ones (a cell in the highest labelled row
    // with no hit in the row above it). The top level's samples are binned
    // into row partitionsY, which is never labelled, so an upper eye under a
    // top level that fills that row alone reaches the highest labelled row
    // and is still bounded by hits.
    KeepPartitionsInMatrix(*this);
    const int last = std::clamp(labelCount, 0, kMaxLabels - 1);
    std::vector<bool> outside(static_cast<size_t>(last) + 1, false);
    for (int c = 0; c < partitionsX; ++c) {
        const int below = objectMatrix[c][0];
        if (below >= 2 && below <= last) {
            outside[static_cast<size_t>(below)] = true;
        }
        const int above = objectMatrix[c][partitionsY - 1];
        if (above >= 2 && above <= last && hitMatrix[c][partitionsY] == 0) {
            outside[static_cast<size_t>(above)] = true;
        }
    }

    double area1 = 0.0, area2 = 0.0, area3 = 0.0;
    int label1 = 0, label2 = 0, label3 = 0;
    for (int label = 2; label <= last; ++label) {
        const EyeObjectPoints& p = objectPoints[label];
        const int middle = Trunc((p.leftColumn + p.rightColumn) * 0.5);
        // A label without cells (a lone empty cell) is no opening.
        if (middle < spanFirst || middle > spanLast || labelCells[label] <= 0 ||
            outside[static_cast<size_t>(label)]) {
            continue;
        }
        const double area = MathFunctions::DistanceCalculation(Trunc(p.leftColumn), Trunc(p.leftRow),
                                                               Trunc(p.rightColumn), Trunc(p.rightRow)) *
                            MathFunctions::DistanceCalculation(Trunc(p.bottomColumn), Trunc(p.bottomRow),
                                                               Trunc(p.topColumn), Trunc(p.topRow));
        if (area > area1) {
            area3 = area2;
            label3 = label2;
            area2 = area1;
            label2 = label1;
            area1 = area;
            label1 = label;
        } else if (area > area2) {
            area3 = area2;
            label3 = label2;
            area2 = area;
            label2 = label;
        } else if (area > area3) {
            area3 = area;
            label3 = label;
        }
    }

    // Neighbour exchanges until the three are ordered by the row of their
    // right points; equal rows keep the order of the area ranking.
    int order[3] = {label1, label2, label3};
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 0; i < 2; ++i) {
            if (objectPoints[order[i]].rightRow > objectPoints[order[i + 1]].rightRow) {
                swap(order[i], order[i + 1]);
                exchanged = true;
            }
        }
    }
    lowerEyeLabel = order[0];
    middleEyeLabel = order[1];
    upperEyeLabel = order[2];
    bigEyeLabel = middleEyeLabel;
    leftEyeLabel = middleEyeLabel;
}

void EyeMeasurements::LocateStartOfPrePostEmphasis()
{
    KeepPartitionsInMatrix(*this);
    long long rowSum[kMatrixRows] = {};
    for (int c = 0; c < partitionsX; ++c) {
        for (int r = 0; r <= partitionsY; ++r) {
            rowSum[r] += hitCount[c][r];
        }
    }
    const int half = partitionsY / 2;

    lowerEmphasisRow = 0.0;
    if (partitionsY > 3) {
        long long best = 0;
        for (int r = 1; r == 1 || r <= half - 1; ++r) {
            const long long s = rowSum[r] + rowSum[r + 1];
            if (s > best) {
                best = s;
                lowerEmphasisRow = r;
            }
        }
    }

    upperEmphasisRow = partitionsY;
    long long best = 0;
    const int first = partitionsY <= 3 ? 1 : std::max(half, 2);
    for (int r = first; r <= partitionsY - 2; ++r) {
        const long long s = rowSum[r - 1] + rowSum[r];
        if (s > best) {
            best = s;
            upperEmphasisRow = r;
        }
    }
}

_MatrixMainPoints EyeMeasurements::GetMatrixMainPoints(bool unused1, bool unused2)
{
    mainPoints.partitionsX = partitionsX;
    mainPoints.partitionsY = partitionsY;
    mainPoints.partitionsXd = partitionsXd;
    mainPoints.partitionsYd = partitionsYd;
    mainPoints.maxVoltage = matrixMax;
    mainPoints.minVoltage = matrixMin;
    mainPoints.voltageRange = matrixRange;
    mainPoints.signalCoding = signalCoding;
    if (IsFourLevelCoding(signalCoding)) {
        return GetPam4MatrixMainPoints();
    }
    return GetNrzMatrixMainPoints(unused1, unused2);
}

namespace {

// Writes the extreme points of opening label into the record slot, in UI and
// volts.
void PutOpening(EyeMeasurements& e, int label, int slot)
{
    if (!eyeinternal::ValidSlot(slot)) {
        return;
    }
    const EyeObjectPoints& p = e.objectPoints[std::clamp(label, 0, EyeMeasurements::kMaxLabels - 1)];
    auto time = [&e](double column) { return e.ReturnInitialX(column, e.partitionsXd); };
    auto volt = [&e](double row) { return e.ReturnInitialY(row, e.partitionsYd, e.dataMin, e.dataRange); };
    _DataPoint* out = e.mainPoints.points[slot];
    out[EYE_POINT_LEFT] = {time(p.leftColumn), volt(p.leftRow)};
    out[EYE_POINT_BOTTOM] = {time(p.bottomColumn), volt(p.bottomRow)};
    out[EYE_POINT_RIGHT] = {time(p.rightColumn), volt(p.rightRow)};
    out[EYE_POINT_TOP] = {time(p.topColumn), volt(p.topRow)};
}

// Starts the edge times of the left and right eyes (slots 2 and 3) at their
// top and bottom points; returns their crossing time, midway between the left
// eye's right end and the right eye's left end.
double PutSideEyeEdges(_MatrixMainPoints& m)
{
    const _DataPoint* left = m.points[m.slots[2]];
    const _DataPoint* right = m.points[m.slots[3]];
    m.leftEyeUpperEdgeTime = left[EYE_POINT_TOP].x;
    m.rightEyeUpperEdgeTime = right[EYE_POINT_TOP].x;
    m.leftEyeLowerEdgeTime = left[EYE_POINT_BOTTOM].x;
    m.rightEyeLowerEdgeTime = right[EYE_POINT_BOTTOM].x;
    return (right[EYE_POINT_LEFT].x + left[EYE_POINT_RIGHT].x) * 0.5;
}

// Label of the cell, or -1 for a cell outside the matrices (which matches no
// opening).
int CellLabel(const EyeMeasurements& e, int column, int row)
{
    if (column < 0 || column >= EyeMeasurements::kMatrixColumns || row < 0 || row >= EyeMeasurements::kMatrixRows) {
        return -1;
    }
    return e.objectMatrix[column][row];
}

}  // namespace

_MatrixMainPoints EyeMeasurements::GetNrzMatrixMainPoints(bool, bool)
{
    _MatrixMainPoints& m = mainPoints;
    m.slots[0] = 0;
    m.slots[1] = 1;
    m.slots[2] = 0;
    m.slots[3] = 1;
    if (objectPoints[std::clamp(bigEyeLabel, 0, kMaxLabels - 1)].leftColumn >
        objectPoints[std::clamp(secondEyeLabel, 0, kMaxLabels - 1)].leftColumn) {
        m.slots[2] = 1;
        m.slots[3] = 0;
    }
    PutOpening(*this, bigEyeLabel, 0);
    PutOpening(*this, secondEyeLabel, 1);

    m.crossingTime = PutSideEyeEdges(m);

    // Host fractions outside 0 ... 1 are kept to the matrix rows.
    const int rowHi = RowOfFraction(upperFraction, partitionsY, partitionsY);
    const int rowLo = RowOfFraction(lowerFraction, partitionsY, partitionsY);
    const int columns = m.partitionsX;
    const double columnsD = m.partitionsXd;
    const int start = XToMatrix(m.crossingTime, columns);

    // Crossing-side edges of the right eye: first cells of its label to the
    // right of the crossing. The scans stop at the end of the matrices.
    for (int c = start; XToMatrix(m.rightEyeUpperEdgeTime, columns) > c ||
                        XToMatrix(m.rightEyeLowerEdgeTime, columns) > c;
         ++c) {
        if (c >= kMatrixColumns) {
            break;
        }
        if (CellLabel(*this, c, rowHi) == rightEyeLabel) {
            m.rightEyeUpperEdgeTime = ReturnInitialX(c - 1, columnsD);
        }
        if (CellLabel(*this, c, rowLo) == rightEyeLabel) {
            m.rightEyeLowerEdgeTime = ReturnInitialX(c - 1, columnsD);
        }
    }
    // Crossing-side edges of the left eye, scanning to the left.
    for (int c = start;
         c > XToMatrix(m.leftEyeUpperEdgeTime, columns) || c > XToMatrix(m.leftEyeLowerEdgeTime, columns); --c) {
        if (c < 0) {
            break;
        }
        const int upper = CellLabel(*this, c, rowHi);
        if (upper == leftEyeLabel || upper == secondEyeLabel) {
            m.leftEyeUpperEdgeTime = ReturnInitialX(c, columnsD);
        }
        if (CellLabel(*this, c, rowLo) == leftEyeLabel) {
            m.leftEyeLowerEdgeTime = ReturnInitialX(c, columnsD);
        }
    }

    m.upperEmphasisLevel = ReturnInitialY(upperEmphasisRow, partitionsYd, dataMin, dataRange);
    m.lowerEmphasisLevel = ReturnInitialY(lowerEmphasisRow, partitionsYd, dataMin, dataRange);
    return m;
}

_MatrixMainPoints EyeMeasurements::GetPam4MatrixMainPoints()
{
    _MatrixMainPoints& m = mainPoints;
    const int slots[7] = {0, 3, 0, 3, 1, 2, 0};
    std::copy(std::begin(slots), std::end(slots), std::begin(m.slots));
    PutOpening(*this, middleEyeLabel, m.slots[6]);
    PutOpening(*this, upperEyeLabel, m.slots[4]);
    PutOpening(*this, lowerEyeLabel, m.slots[5]);
    m.slots[2] = m.slots[6];

    LocatingTheSecondBigEye();
    PutOpening(*this, secondEyeLabel, m.slots[3]);

    // The opening held in the right-eye slot: the second eye (slot 3), or the
    // middle eye (slot 0) once the two slots are exchanged.
    int rightOpening = secondEyeLabel;
    if (m.points[m.slots[2]][EYE_POINT_BOTTOM].x > m.points[m.slots[3]][EYE_POINT_BOTTOM].x) {
        swap(m.slots[2], m.slots[3]);
        rightOpening = middleEyeLabel;
    }
    const double crossing = PutSideEyeEdges(m);
    m.upperEmphasisLevel = ReturnInitialY(upperEmphasisRow, partitionsYd, dataMin, dataRange);
    m.lowerEmphasisLevel = ReturnInitialY(lowerEmphasisRow, partitionsYd, dataMin, dataRange);
    pam4CrossingTime = crossing;

    const int rowHi = RowOfFraction(upperFraction, partitionsY, partitionsY);
    const int rowLo = RowOfFraction(lowerFraction, partitionsY, partitionsY);
    const double columnsD = m.partitionsXd;
    const int start = XToMatrix(pam4CrossingTime, m.partitionsX);

    // Right edges, scanned against the opening that the right-eye slot holds.
    const int endTop = XToMatrix(m.rightEyeUpperEdgeTime, partitionsX);
    const int endBottom = XToMatrix(m.rightEyeLowerEdgeTime, partitionsX);
    for (int c = start; (c < endBottom || c < endTop) && c < kMatrixColumns; ++c) {
        if (CellLabel(*this, c, rowHi) == rightOpening) {
            m.rightEyeUpperEdgeTime = ReturnInitialX(c - 1, columnsD);
        }
        if (CellLabel(*this, c, rowLo) == rightOpening) {
            m.rightEyeLowerEdgeTime = ReturnInitialX(c - 1, columnsD);
        }
    }
    // Left edges: the upper scan row accepts the middle and the second eye,
    // the lower one the middle eye only.
    const int endLeftTop = XToMatrix(m.leftEyeUpperEdgeTime, partitionsX);
    const int endLeftBottom = XToMatrix(m.leftEyeLowerEdgeTime, partitionsX);
    for (int c = start; (c > endLeftTop || c > endLeftBottom) && c >= 0; --c) {
        const int upper = CellLabel(*this, c, rowHi);
        if (upper == leftEyeLabel || upper == secondEyeLabel) {
            m.leftEyeUpperEdgeTime = ReturnInitialX(c, columnsD);
        }
        if (CellLabel(*this, c, rowLo) == leftEyeLabel) {
            m.leftEyeLowerEdgeTime = ReturnInitialX(c, columnsD);
        }
    }

    const _DataPoint* upperEye = m.points[m.slots[4]];
    const _DataPoint* lowerEye = m.points[m.slots[5]];
    const _DataPoint* middleEye = m.points[m.slots[6]];
    double t1 = 0.0, t2 = 0.0, t3 = 0.0;
    CalculateCrossing(times, voltages, m, m.slots[4], upperEye[EYE_POINT_TOP].y, upperEye[EYE_POINT_BOTTOM].y, &t1,
                      &m.crossingLevels[0]);
    CalculateCrossing(times, voltages, m, m.slots[5], lowerEye[EYE_POINT_TOP].y, lowerEye[EYE_POINT_BOTTOM].y, &t2,
                      &m.crossingLevels[1]);
    CalculateCrossing(times, voltages, m, m.slots[6], (middleEye[EYE_POINT_TOP].y + upperEye[EYE_POINT_BOTTOM].y) * 0.5,
                      (middleEye[EYE_POINT_BOTTOM].y + lowerEye[EYE_POINT_TOP].y) * 0.5, &t3, &m.crossingLevels[2]);

    m.crossingTime = (t1 + t2 + t3) / 3.0;
    if (MathFunctions::Round(m.crossingTime, 2) != 0.5) {
        if (MathFunctions::Round(t3, 1) == 0.5) {
            m.crossingTime = t3;
        } else if (MathFunctions::Round(t2, 1) == 0.5 &&
                   MathFunctions::Round(t1, 1) - 0.5 > MathFunctions::Round(t2, 1) - 0.5) {
            m.crossingTime = t2;
        } else {
            m.crossingTime = t1;
        }
    }
    return m;
}

void EyeMeasurements::CalculateCrossing(const std::vector<double>& times_, const std::vector<double>& voltages_,
                                        const _MatrixMainPoints& /*points*/, int /*slot*/, double upperLevel,
                                        double lowerLevel, double* crossingTime, double* crossingLevel)
{
    // A tolerance of 1 % of the eye's height, in volts.
    const double tol = (upperLevel - lowerLevel) * 0.01;
    std::vector<double> taken;
    double sum = 0.0;
    const size_t n = PairedCount(times_, voltages_);
    for (size_t i = 0; i < n; ++i) {
        const double t = times_[i];
        const double v = voltages_[i];
        if (!(t > 0.0 && t < 2.0)) {
            continue;
        }
        if ((v >= upperLevel - tol && v <= upperLevel + tol) || (v >= lowerLevel - tol && v <= lowerLevel + tol)) {
            taken.push_back(t);
            sum += v;
        }
    }
    double time = 0.0;
    double level = 0.0;
    if (!taken.empty()) {
        time = MathFunctions::Median(taken) - 0.5;
        level = sum / static_cast<double>(taken.size());
    }
    eyeinternal::Put(crossingTime, time);
    eyeinternal::Put(crossingLevel, level);
}

double EyeMeasurements::GetEyeCenterXInUI_UnAligned()
{
    const _DataPoint* p = eyeinternal::SlotOf(mainPoints, 3);
    if (p == nullptr) {
        return std::nan("");
    }
    return (p[EYE_POINT_BOTTOM].x + p[EYE_POINT_TOP].x) * 0.5;
}

void EyeMeasurements::Correct_CenterX_UnAligned_Post_Shifting()
{
    const double c = GetEyeCenterXInUI_UnAligned();
    if (c == 1.0 || std::isnan(c)) {
        return;
    }
    const double shift = 1.0 - c;
    for (auto& slot : mainPoints.points) {
        for (auto& point : slot) {
            point.x += shift;
        }
    }
}
