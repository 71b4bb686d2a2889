#pragma once
// Makes the next descriptors a process opens get numbers above the limit of
// select() (FD_SETSIZE, 1024): raises the open-files limit when needed and
// fills every free descriptor below `above` with /dev/null. Everything is
// given back on destruction.

#include <sys/resource.h>

#include <vector>

namespace testsupport {

class HighDescriptors {
public:
    explicit HighDescriptors(int above = 1100);
    ~HighDescriptors();
    HighDescriptors(const HighDescriptors&) = delete;
    HighDescriptors& operator=(const HighDescriptors&) = delete;

    // False when the process may not open that many files (the test should skip).
    bool Ready() const { return ready_; }

private:
    rlimit saved_{};
    bool restore_ = false;
    bool ready_ = false;
    std::vector<int> fillers_;
};

}  // namespace testsupport
