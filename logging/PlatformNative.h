#pragma once

// What each operating system's side of the platform layer supplies to the
// shared code (PlatformCommon.cpp), which adds the test hooks on top, and the
// one helper the shared code gives both sides.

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

// Reads name[start..] as a backup number, plain decimal
// without a leading zero, 1 to maxNumber. False for anything else.
bool ParseBackupNumber(const std::string& name, std::size_t start, std::int64_t maxNumber, std::int64_t& number);

}  // namespace native
}  // namespace platform
}  // namespace quillet
