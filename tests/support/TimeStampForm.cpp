/*
 * Recognises time stamps by comparing text with a fixed form, then checking the digits that
 * follow. The search and the prefix/suffix test both rely on that one check, so they accept the
 * same stamps.
 */
#include "support/TimeStampForm.h"

#include <cctype>
#include <cstddef>

namespace testsupport {

bool HasTimeStampForm(const std::string& stamp)
{
    const std::string form = "Date-####-##-##-Time-##-##-##-";
    // The form has 30 characters, so 31 to 33 pass. At least one digit is then left, which the
    // ms[0] test below needs.
    if (stamp.size() <= form.size() || stamp.size() > form.size() + 3) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (form[i] == '#' ? !digit : stamp[i] != form[i]) return false;
    }
    const std::string ms = stamp.substr(form.size());
    for (char c : ms)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // 0, 7 and 70 pass; 07 and 000 do not.
    return ms == "0" || ms[0] != '0';
}

bool IsStampedText(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    // Without this, prefix and suffix could match overlapping characters and the length below
    // would wrap around.
    if (text.size() < prefix.size() + suffix.size()) return false;
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    if (text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    return HasTimeStampForm(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
}

std::string ReplaceTimeStamps(const std::string& text, const std::string& replacement)
{
    const std::size_t fixed = std::string("Date-####-##-##-Time-##-##-##-").size();
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = text.find("Date-", i);
        if (at == std::string::npos) break;
        // The longest stamp starting here: the fixed part and 1 to 3 digits.
        std::size_t length = 0;
        // A candidate followed by another digit is refused, so a stamp ending in 1234 is left
        // alone rather than cut after 123.
        for (std::size_t n = fixed + 3; n > fixed; --n)
            if (at + n <= text.size() && HasTimeStampForm(text.substr(at, n)) &&
                (at + n == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + n])))) {
                length = n;
                break;
            }
        if (length == 0) {
            // Copies up to and including the D and searches on from the next character, so a later
            // stamp is still found.
            out.append(text, i, at + 1 - i);
            i = at + 1;
            continue;
        }
        out.append(text, i, at - i);
        out += replacement;
        i = at + length;
    }
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace testsupport
