#pragma once
// The form of the scope API's time-stamp text.

#include <string>

namespace testsupport {

// "Date-####-##-##-Time-##-##-##-" then 1 to 3 digits without a leading zero
// (a lone 0 allowed); # is any digit.
bool HasTimeStampForm(const std::string& stamp);

}  // namespace testsupport
