#pragma once

// What each operating system's side of the platform layer supplies to the
// shared code (PlatformCommon.cpp), which adds the test hooks on top.

#include "logging/Platform.h"

namespace quillet {
namespace platform {
namespace native {

std::tm LocalTime();
std::uint32_t ProcessId();
std::uint32_t ThreadId();
// False for a format that the C runtime's strftime would refuse.
bool TimeFormatAccepted(const std::string& format);
EventSink& EventLog();

}  // namespace native
}  // namespace platform
}  // namespace quillet
