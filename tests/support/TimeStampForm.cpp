#include "support/TimeStampForm.h"

#include <cctype>
#include <cstddef>

namespace testsupport {

bool HasTimeStampForm(const std::string& stamp)
{
    const std::string form = "Date-####-##-##-Time-##-##-##-";
    if (stamp.size() <= form.size() || stamp.size() > form.size() + 3) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (form[i] == '#' ? !digit : stamp[i] != form[i]) return false;
    }
    const std::string ms = stamp.substr(form.size());
    for (char c : ms)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return ms == "0" || ms[0] != '0';
}

}  // namespace testsupport
