// Integer texts and local time stamps of the scope API.

#include "scope/api/TextFunctions.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

int itoa(int value, char (&buffer)[20], int base)
{
    switch (base) {
    case 8:
        return std::snprintf(buffer, sizeof buffer, "%o", static_cast<unsigned>(value));
    case 10:
        return std::snprintf(buffer, sizeof buffer, "%d", value);
    case 16:
        return std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    default:
        return base == 2 ? 0 : 1;
    }
}

std::string TimeStampText(long long seconds, long microseconds)
{
    const time_t calendar = static_cast<time_t>(seconds);
    tm local {};
    char text[64] = {};
    if (localtime_r(&calendar, &local) != nullptr) {
        std::strftime(text, sizeof text, "Date-%Y-%m-%d-Time-%H-%M-%S", &local);
    }
    return std::string(text) + "-" + to_string<long>(microseconds / 1000);
}

std::string GetTimeAsString()
{
    // Second and milliseconds come from one clock reading, so the
    // milliseconds always belong to the second that is printed.
    timeval now {};
    gettimeofday(&now, nullptr);
    return TimeStampText(static_cast<long long>(now.tv_sec), static_cast<long>(now.tv_usec));
}
