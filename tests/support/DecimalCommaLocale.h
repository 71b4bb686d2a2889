#pragma once
// A German locale (decimal comma, '.' grouping thousands) made the host's
// global C++ locale and C locale while the object lives; both come back when
// it goes. Where the system has none installed, one is compiled once per
// process with localedef into a temporary folder that LOCPATH names.
// Active() is false, and nothing changed, where no such locale can be had:
// the test then skips.

#include <locale>
#include <string>

namespace testsupport {

class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return active_; }

private:
    bool active_ = false;
    std::locale previousGlobal_;
    std::string previousC_;
};

}  // namespace testsupport
