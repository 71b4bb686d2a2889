#pragma once
// Records and enumerations of the S-parameter calibration and measurement:
// the host's inputs (pins, cal kit or polynomial standards) and outputs
// (calibration settings and coefficients, corrected S-parameters). All are
// value types with deep copies; none checks its own contents. A new record
// has empty vectors and zero numbers.

#include <complex>
#include <vector>

namespace QXDSO {
namespace SPARAM {

// Which port (or direction) a capture or measurement concerns.
enum PORT : int {
    PORT1 = 0,           // port 1 alone: S11
    PORT2 = 1,           // port 2 alone: S22
    PORT1_TO_PORT2 = 2,  // port 1 driving: forward thru, S11 and S21
    PORT2_TO_PORT1 = 3,  // port 2 driving: reverse thru, S22 and S12
};

// Calibration standard.
enum REFERENCE : int {
    SHORT = 0,  // first reflection standard (inductive short)
    OPEN = 1,   // second reflection standard (capacitive open)
    LOAD = 2,   // third reflection standard (resistive load)
    THRU = 3,   // port 1 connected to port 2
};

// Calibration type.
enum CALTYPE : int {
    PORT1_ONLY = 0,  // one-port calibration of port 1
    PORT2_ONLY = 1,  // one-port calibration of port 2
    TWO_PORT = 2,    // both one-port calibrations and the thru
};

// Scope channel of each wave; -1 means not connected.
struct PinMapping {
    int port1Incident = 0;
    int port1Reflected = 0;
    int port2Incident = 0;
    int port2Reflected = 0;
};

// Reflection coefficients of the three reflection standards per frequency.
struct CalKit {
    std::vector<double> frequencies;  // Hz
    std::vector<std::complex<double>> shortGamma;
    std::vector<std::complex<double>> openGamma;
    std::vector<std::complex<double>> loadGamma;
};

// Polynomial model of the three reflection standards (f in GHz).
struct CalEquations {
    double Z0 = 0.0;              // ohm, reference and offset-line impedance
    double L0 = 0.0;              // pH
    double L1 = 0.0;              // 1e-24 H/Hz
    double L2 = 0.0;              // 1e-33 H/Hz^2
    double L3 = 0.0;              // 1e-42 H/Hz^3
    double shortDelay = 0.0;      // ps
    double shortLoss = 0.0;       // Gohm/s
    double C0 = 0.0;              // fF
    double C1 = 0.0;              // 1e-27 F/Hz
    double C2 = 0.0;              // 1e-36 F/Hz^2
    double C3 = 0.0;              // 1e-45 F/Hz^3
    double openDelay = 0.0;       // ps
    double openLoss = 0.0;        // Gohm/s
    double loadResistance = 0.0;  // ohm
    double loadDelay = 0.0;       // ps
    double loadLoss = 0.0;        // Gohm/s
    double spare1 = 0.0;          // carried along, never read
    double spare2 = 0.0;          // carried along, never read
};

// Spectra (bins 1..n divided by the record length) of one port's channel pair.
struct RawData {
    std::vector<std::complex<double>> incident;
    std::vector<std::complex<double>> reflected;
};

// The whole calibration state.
struct CalibrationSettings {
    std::vector<double> frequencies;  // measurement grid, Hz
    CalKit kit;                       // the standards on the grid
    CALTYPE type = PORT1_ONLY;
    RawData port1Short;
    RawData port1Open;
    RawData port1Load;
    RawData port2Short;
    RawData port2Open;
    RawData port2Load;
    RawData thruDriving;    // pair of the driving port of the thru capture
    RawData thruReceiving;  // pair of the other port
};

// Calibration coefficients. A port's corrected reflection is
// (Inc·a + Rfl·b) / (a + Den·b) with its incident a and reflected b.
struct CalCoef {
    CALTYPE type = PORT1_ONLY;
    std::vector<double> frequencies;  // Hz
    std::vector<std::complex<double>> port1Den;
    std::vector<std::complex<double>> port1Inc;
    std::vector<std::complex<double>> port1Rfl;
    std::vector<std::complex<double>> port2Den;
    std::vector<std::complex<double>> port2Inc;
    std::vector<std::complex<double>> port2Rfl;
    std::vector<std::complex<double>> transmission;
    std::vector<std::complex<double>> spare;  // never filled
};

// Corrected S-parameters; vectors the measurement does not fill stay empty.
struct SparamData {
    std::vector<double> frequencies;  // Hz
    std::vector<std::complex<double>> S11;
    std::vector<std::complex<double>> S21;
    std::vector<std::complex<double>> S12;
    std::vector<std::complex<double>> S22;
};

}  // namespace SPARAM
}  // namespace QXDSO
