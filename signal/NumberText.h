#pragma once
// Numbers in text in the classic locale, whatever C or C++ locale the host
// process set: the conversion to text shared by the list texts of the
// pattern engine, the results texts and files of the scope API and the
// Touchstone reader; the locale every file and string stream of the library
// works in; and strtod in the "C" locale for the numbers read from files.

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <locale>
#include <sstream>
#include <string>

// The stream, set to the classic locale ('.' as the decimal point, no digit
// grouping). A file stream keeps it across open and close.
template <typename Stream>
Stream& Classic(Stream& stream)
{
    stream.imbue(std::locale::classic());
    return stream;
}

// strtod as in the "C" locale.
inline double ClassicStrtod(const char* text, char** end = nullptr)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) {
        return std::strtod(text, end);
    }
    return strtod_l(text, end, cLocale);
}

// The value as a freshly constructed standard stream writes it: integers and
// enumerations in decimal, a double in %g notation with six significant
// digits (1e-09, 1e+06, 0.5, -1, nan). Always in the classic locale ('.' as
// the decimal point, no digit grouping), whatever locale the process set, so
// that list texts, results texts and file names read the same everywhere.
template <typename T>
std::string to_string(const T& value)
{
    std::stringstream out;
    Classic(out) << value;
    return out.str();
}
