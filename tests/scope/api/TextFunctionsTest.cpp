/*
 * Checks number-to-text conversion and time stamps against exact strings. The conversion tests
 * walk tables of value and expected text; the integer one also checks the result and what becomes
 * of the caller's buffer. Stamps are tested live, where only the form and the local second can be
 * predicted, and through TimeStampText with a given second and microseconds, where the full text
 * is known. HasTimeStampForm guards the live test and is itself tried on good and bad stamps
 * first.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <cctype>
#include <string>

#include "scope/api/TextFunctions.h"
#include "signal/PRBS.h"

TEST(TextFunctions, NumbersAsTheDefaultStreamWritesThem)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Six significant digits are kept, and the exponent form starts below 1e-4 or at 1e6: 999999
    // stays plain, 1e6 becomes 1e+06. Enumerators come out as their numbers.
    const Case cases[] = {
        {to_string<double>(1e-9), "1e-09"},
        {to_string<double>(1e6), "1e+06"},
        {to_string<double>(999999.0), "999999"},
        {to_string<double>(0.5), "0.5"},
        {to_string<double>(-1.0), "-1"},
        {to_string<double>(0.0001), "0.0001"},
        {to_string<double>(0.50393701), "0.503937"},
        {to_string<double>(2.2250738585072014e-308), "2.22507e-308"},
        {to_string<double>(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {to_string<double>(-std::numeric_limits<double>::infinity()), "-inf"},
        {to_string<int>(-42), "-42"},
        {to_string<int>(INT_MIN), "-2147483648"},
        {to_string<unsigned long long>(18446744073709551615ull), "18446744073709551615"},
        {to_string<unsigned long>(1234567ul), "1234567"},
        {to_string<prbsValidationMsg>(PATTERN_REVERSED), "2"},
        {to_string<prbsValidationMsg>(PATTERN_INVALID), "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(TextFunctions, IntegersInBase8_10And16)
{
    struct Case {
        int value;
        int base;
        const char* text;  // nullptr: the buffer stays as it was
        int result;
    };
    // The result is the length of the text. Bases 16 and 8 show the 32-bit pattern of a negative
    // value, so -1 takes 8 hex or 11 octal digits; base 10 writes a sign. Of the bases that write
    // nothing, 2 returns 0 while 7, 0 and -16 return 1.
    const Case cases[] = {
        {255, 16, "ff", 2},           {-1, 16, "ffffffff", 8},      {8, 8, "10", 2},
        {-1, 8, "37777777777", 11},   {-123, 10, "-123", 4},        {INT_MIN, 10, "-2147483648", 11},
        {0, 10, "0", 1},              {5, 2, nullptr, 0},           {5, 7, nullptr, 1},
        {5, 0, nullptr, 1},           {5, -16, nullptr, 1},
    };
    for (const Case& c : cases) {
        char buffer[20];
        // The fill makes any write visible in the cases that must leave the buffer alone.
        std::memset(buffer, '#', sizeof buffer);
        buffer[19] = '\0';
        const std::string before(buffer);
        EXPECT_EQ(itoa(c.value, buffer, c.base), c.result) << c.value << " base " << c.base;
        EXPECT_EQ(std::string(buffer), c.text != nullptr ? std::string(c.text) : before)
            << c.value << " base " << c.base;
    }
}

namespace {

// "Date-####-##-##-Time-##-##-##-" then 1 to 3 digits without a leading zero
// (a lone 0 allowed); # is any digit.
bool HasTimeStampForm(const std::string& stamp)
{
    const std::string form = "Date-####-##-##-Time-##-##-##-";
    // The form has 30 characters, so 31 to 33 pass. This also keeps stamp[i] in range below and ms
    // non-empty.
    if (stamp.size() <= form.size() || stamp.size() > form.size() + 3) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (form[i] == '#' ? !digit : stamp[i] != form[i]) return false;
    }
    const std::string ms = stamp.substr(form.size());
    for (char c : ms)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return ms == "0" || ms[0] != '0';
}

}  // namespace

TEST(TextFunctions, TimeStampNamesTheLocalSecondAndItsMilliseconds)
{
    for (const char* bad : {"Date-2026-03-05-Time-14-07-09-042", "Date-2026-03-05-Time-14-07-09-",
                            "Date-2026-03-05-Time-14-07-09-1000", "Date-2026-3-05-Time-14-07-09-4"}) {
        EXPECT_FALSE(HasTimeStampForm(bad)) << bad;
    }
    EXPECT_TRUE(HasTimeStampForm("Date-2026-03-05-Time-14-07-09-42"));
    // The stamp's second is known only if the clock readings before and after the call agree, so a
    // call that straddles a change is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // time() may run on a coarser clock than the stamp's, so the second
        // is read from the same clock as the stamp.
        timeval reading {};
        gettimeofday(&reading, nullptr);
        const time_t before = reading.tv_sec;
        const std::string stamp = GetTimeAsString();
        gettimeofday(&reading, nullptr);
        const time_t after = reading.tv_sec;
        ASSERT_TRUE(HasTimeStampForm(stamp)) << stamp;
        if (before != after) continue;  // the second changed during the call
        tm local {};
        localtime_r(&before, &local);
        char expected[64];
        std::strftime(expected, sizeof expected, "Date-%Y-%m-%d-Time-%H-%M-%S-", &local);
        EXPECT_EQ(stamp.substr(0, std::strlen(expected)), expected);
        return;
    }
}

TEST(TextFunctions, MillisecondsHaveNoLeadingZeros)
{
    const time_t second = 1772719629;  // any calendar second
    tm local {};
    // Building the prefix from local time as well lets the test hold in any time zone.
    localtime_r(&second, &local);
    char prefix[64];
    std::strftime(prefix, sizeof prefix, "Date-%Y-%m-%d-Time-%H-%M-%S-", &local);
    struct Case {
        long microseconds;
        const char* milliseconds;
    };
    // Microseconds are cut to milliseconds, not rounded: 45999 gives 45, and 999999 gives 999
    // instead of 1000.
    for (const Case& c : {Case {0, "0"}, Case {999, "0"}, Case {4000, "4"}, Case {45999, "45"},
                          Case {999999, "999"}}) {
        EXPECT_EQ(TimeStampText(second, c.microseconds), std::string(prefix) + c.milliseconds) << c.microseconds;
    }
    // Calls within one millisecond agree.
    EXPECT_EQ(TimeStampText(second, 123400), TimeStampText(second, 123999));
}
