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

std::string GetTimeAsString()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    const long milliseconds = static_cast<long>(now.tv_usec) / 1000;
    // The calendar second comes from the same reading, so the milliseconds
    // always belong to the second that is printed.
    const time_t seconds = now.tv_sec;
    tm local {};
    localtime_r(&seconds, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "Date-%Y-%m-%d-Time-%H-%M-%S", &local);
    return std::string(text) + "-" + to_string<long>(milliseconds);
}
