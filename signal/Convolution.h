#pragma once
// Filtering and alignment of periodic records: a record that holds whole
// pattern periods is treated as one period of a periodic signal, so filtering
// is a circular convolution and alignment a circular cross-correlation.

#include <vector>

class Convolution {
public:
    Convolution() {}
    Convolution(const Convolution&) {}
    virtual ~Convolution() {}

    void InitializeMemory() {}

    // One period of the circular convolution of the periodic record signal with
    // the impulse response kernel: exactly size(signal) samples. A kernel longer
    // than the record is handled by repeating the record. An empty signal gives
    // an empty result, an empty kernel size(signal) zeros.
    static std::vector<double> CircularConv(std::vector<double> signal, std::vector<double> kernel);

    // Finds the circular lag of b against a, rotates b left by it in place,
    // stores (n + lag - shift) % n in shift and returns the cross-correlation
    // peak magnitude. The lag is the index of the correlation peak: when b is a
    // delayed by s >= 1 samples, shift becomes s - 1. The first argument is not
    // used. Records of different lengths throw a pointer to a newly allocated
    // std::exception with a, b and shift unchanged; empty records return 0.
    static double AlignSignals(int length, std::vector<double>& a, std::vector<double>& b, int& shift);

    // (v - mean)/σ with σ the population deviation; empty in, empty out.
    static std::vector<double> NormalizeSignal(std::vector<double> v);

    // Index of the centre of the quietest stretch of a periodic record (0 for
    // an empty record).
    static int GetMinAmplitudeIdx(std::vector<double> v);
};
