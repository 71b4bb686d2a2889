/*
 * Counts the entries of /proc/self/fd, including ".", ".." and the listing's own descriptor, so
 * only the difference between two counts is meaningful.
 */
#include "support/OpenDescriptors.h"

#include <dirent.h>

namespace testsupport {

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

}  // namespace testsupport
