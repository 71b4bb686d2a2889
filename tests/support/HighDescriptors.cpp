/*
 * Occupies every descriptor number below `above`, so that the next file or socket a test opens
 * gets a higher one. Destruction closes the fillers and puts back a raised limit, even when the
 * constructor gave up halfway.
 */
#include "support/HighDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

HighDescriptors::HighDescriptors(int above) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    // Room for the fillers and a hundred more descriptors of the test.
    const rlim_t wanted = static_cast<rlim_t>(above) + 100;
    if (saved_.rlim_cur < wanted) {
        if (saved_.rlim_max < wanted) return;
        rlimit raised = saved_;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
        restore_ = true;
    }
    // open() returns the lowest free number, so the first result at or past `above` proves that
    // none below is left.
    for (;;) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (fd >= above) {
            ::close(fd);
            break;
        }
        fillers_.push_back(fd);
    }
    ready_ = true;
}

HighDescriptors::~HighDescriptors() {
    for (int fd : fillers_) ::close(fd);
    if (restore_) ::setrlimit(RLIMIT_NOFILE, &saved_);
}

}  // namespace testsupport
