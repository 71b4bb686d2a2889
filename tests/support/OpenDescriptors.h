#pragma once
// Number of file descriptors the test process holds open, read from
// /proc/self/fd; tests compare it before and after to catch leaked sockets.

namespace testsupport {

int OpenDescriptors();

}  // namespace testsupport
