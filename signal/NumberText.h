#pragma once
// Number-to-text conversion shared by the list texts of the pattern engine,
// the results texts and files of the scope API and the Touchstone reader.

#include <locale>
#include <sstream>
#include <string>

// The value as a freshly constructed standard stream writes it: integers and
// enumerations in decimal, a double in %g notation with six significant
// digits (1e-09, 1e+06, 0.5, -1, nan). Always in the classic locale ('.' as
// the decimal point, no digit grouping), whatever locale the process set, so
// that list texts, results texts and file names read the same everywhere.
template <typename T>
std::string to_string(const T& value)
{
    std::stringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
