#pragma once
// Count, mean, spread, minimum and maximum of a sequence of values kept as
// the values arrive, so a statistic of a whole measurement run costs the
// same at every acquisition. The mean is the plain sum in arrival order over
// the count, the spread the population standard deviation (Welford's
// recurrence about the first value), minimum and maximum start at the first value and take a later
// value only when it is strictly smaller or larger (so a NaN first value
// stays, later NaN values are passed over): the statistics that the
// MathFunctions of a whole history give.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

class RunningStatistics {
public:
    void Add(double v) {
        ++count_;
        sum_ += v;
        if (count_ == 1) {
            shift_ = v;
        }
        // About the first value, so a spread far below the mean keeps its digits.
        const double x = v - shift_;
        const double delta = x - mean_;
        mean_ += delta / static_cast<double>(count_);
        squares_ += delta * (x - mean_);
        if (count_ == 1) {
            minimum_ = maximum_ = v;
        } else {
            if (minimum_ > v) minimum_ = v;
            if (v > maximum_) maximum_ = v;
        }
        last_ = v;
    }

    // Brings the statistics up to date with the values of history: the
    // values appended since the last call are added; a history that was
    // emptied or replaced (shorter, or another value where the last one
    // added was) is taken again from its start.
    void Follow(const std::vector<double>& history) {
        if (count_ > history.size() ||
            (count_ > 0 && std::memcmp(&history[count_ - 1], &last_, sizeof last_) != 0)) {
            *this = RunningStatistics();
        }
        for (std::size_t i = count_; i < history.size(); ++i) {
            Add(history[i]);
        }
    }

    std::size_t Count() const { return count_; }
    // 0 when empty, like MathFunctions::Average.
    double Mean() const { return count_ > 0 ? sum_ / static_cast<double>(count_) : 0.0; }
    // About the plain mean, as a second pass over the values would take it:
    // the squares about the exact mean plus count x the plain mean's offset
    // squared.
    double Deviation() const {
        const double n = static_cast<double>(count_);
        const double offset = (shift_ - Mean()) + mean_;
        return std::sqrt((squares_ + n * offset * offset) / n);
    }
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }

private:
    std::size_t count_ = 0;
    double sum_ = 0.0;
    double shift_ = 0.0;    // the first value
    double mean_ = 0.0;     // Welford's running mean of the values less shift_
    double squares_ = 0.0;  // sum of squared deviations from it
    double minimum_ = 0.0;
    double maximum_ = 0.0;
    double last_ = 0.0;
};
