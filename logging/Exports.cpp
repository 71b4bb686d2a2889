// The six exported entry points. No exception leaves them.
#include "logging/Logger.h"
#include "logging/Quillet.h"

namespace {

// A null message is logged as an empty one. The string is built inside the try because that can
// throw too, and no exception may cross into a C caller.
void Dispatch(int level, const char* message) {
    try {
        const std::string text = message ? message : "";
        Logger::Instance().Log(level, text);
    } catch (...) {
    }
}

}  // namespace

extern "C" {

QUILLET_EXPORT void CONFIGURE(const LoggerConfiguration* configuration) {
    try {
        // Runs even for a null record, which thus creates the logger if needed but leaves its
        // settings alone.
        Logger& logger = Logger::Instance();
        if (configuration) {
            logger.Configure(*configuration);
        }
    } catch (...) {
    }
}

// These level numbers index kLevelNames in Logger.cpp, so both must keep the same order.
QUILLET_EXPORT void TRACE(const char* message) { Dispatch(0, message); }
QUILLET_EXPORT void DEBUG(const char* message) { Dispatch(1, message); }
QUILLET_EXPORT void INFO(const char* message) { Dispatch(2, message); }
QUILLET_EXPORT void WARN(const char* message) { Dispatch(3, message); }
QUILLET_EXPORT void FAIL(const char* message) { Dispatch(4, message); }

}  // extern "C"
