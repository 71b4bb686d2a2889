/*
 * Puts replaceable hooks in front of the native time, id and event-log functions: each call uses
 * the installed hook if there is one and the native side otherwise. It also holds the time
 * formatting and the backup-number parser that both native sides share. The time and id hooks are
 * plain objects without a lock, so they have to be set before other threads log.
 */
#include "logging/Platform.h"
#include "logging/PlatformNative.h"

#include <atomic>

namespace quillet {
namespace platform {

namespace {

// Function-local, so the hook exists on first use even if it is set while other static objects are
// still being constructed.
std::function<std::tm()>& TimeSource() {
    static std::function<std::tm()> source;
    return source;
}

std::function<std::uint32_t()>& ProcessIdSource() {
    static std::function<std::uint32_t()> source;
    return source;
}

std::function<std::uint32_t()>& ThreadIdSource() {
    static std::function<std::uint32_t()> source;
    return source;
}

std::atomic<EventSink*> installedSink{nullptr};

}  // namespace

std::uint32_t ProcessId() {
    const auto& source = ProcessIdSource();
    return source ? source() : native::ProcessId();
}

std::uint32_t ThreadId() {
    const auto& source = ThreadIdSource();
    return source ? source() : native::ThreadId();
}

std::string FormatLocalTime(const std::string& format, std::size_t capacity) {
    // The format is tested first because the Windows C runtime answers a bad one through its
    // invalid-parameter handler, which by default ends the process.
    if (capacity == 0 || !native::TimeFormatAccepted(format)) {
        return std::string();
    }
    const auto& source = TimeSource();
    const std::tm now = source ? source() : native::LocalTime();
    std::vector<char> buffer(capacity);
    // strftime returns 0 when the expansion (with its terminator) does not
    // fit; the buffer then holds nothing to rely on.
    const std::size_t length = std::strftime(buffer.data(), capacity, format.c_str(), &now);
    return std::string(buffer.data(), length);
}

// For "Log.12" with start 4 the value runs 1, then 12. Refusing a leading zero rules out both 0
// and "01", so each number has exactly one spelling. On false, number is left untouched.
bool native::ParseBackupNumber(const std::string& name, std::size_t start, std::int64_t maxNumber,
                               std::int64_t& number) {
    if (start >= name.size() || name[start] == '0') {
        return false;
    }
    std::int64_t value = 0;
    for (std::size_t k = start; k < name.size(); ++k) {
        const char c = name[k];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits is refused early instead of
        // overflowing the value.
        if (value > maxNumber) {
            return false;
        }
    }
    number = value;
    return true;
}

EventSink& ActiveEventSink() {
    // Pairs with the release store in SetEventSink, so a thread that sees the pointer also sees
    // the sink fully set up. The sink is not owned and must outlive its use.
    EventSink* sink = installedSink.load(std::memory_order_acquire);
    return sink ? *sink : native::EventLog();
}

void SetLocalTimeSource(std::function<std::tm()> source) {
    TimeSource() = std::move(source);
}

void SetIdSource(std::function<std::uint32_t()> processId, std::function<std::uint32_t()> threadId) {
    ProcessIdSource() = std::move(processId);
    ThreadIdSource() = std::move(threadId);
}

void SetEventSink(EventSink* sink) {
    installedSink.store(sink, std::memory_order_release);
}

}  // namespace platform
}  // namespace quillet
