#pragma once
// The form of the scope API's time-stamp text.

#include <string>

namespace testsupport {

// "Date-####-##-##-Time-##-##-##-" then 1 to 3 digits without a leading zero
// (a lone 0 allowed); # is any digit.
bool HasTimeStampForm(const std::string& stamp);

// True when text is prefix, a time stamp of that form, then suffix.
bool IsStampedText(const std::string& text, const std::string& prefix, const std::string& suffix);

// text with every time stamp of that form replaced by replacement.
std::string ReplaceTimeStamps(const std::string& text, const std::string& replacement);

}  // namespace testsupport
