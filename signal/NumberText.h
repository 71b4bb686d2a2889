#pragma once
// Number-to-text conversion shared by the list texts of the pattern engine,
// the results texts and files of the scope API and the Touchstone reader.

#include <sstream>
#include <string>

// The value as a freshly constructed standard stream writes it: integers and
// enumerations in decimal, a double in %g notation with six significant
// digits (1e-09, 1e+06, 0.5, -1, nan).
template <typename T>
std::string to_string(const T& value)
{
    std::stringstream out;
    out << value;
    return out.str();
}
