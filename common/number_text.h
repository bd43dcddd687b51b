// Number text: the one place that turns doubles into text and rounds them.
// Every module that writes numbers (JSON files, SVG, DXF, summaries) uses these.  No text
// here depends on the process locale.
#pragma once

#include <string>

namespace quorlin::common {

// Rounds x to ndigits decimal places on its exact binary value; an exact tie goes to the
// even digit (2.675 -> 2.67 because the double 2.675 lies just below the tie).
double round_half_even(double x, int ndigits);

// Shortest text that reads back to the same double, always with a point or an exponent:
// "1.0", "0.25", "1e-05", "1e+16", "-0.0", "nan", "inf".  Exponent form is used when the
// decimal exponent is below -4 or at least 16.
std::string format_shortest(double x);
// Appends format_shortest(x) to out without building a temporary string (hot loops).
void append_shortest(std::string& out, double x);

// Fixed notation with exactly ndigits decimals, rounded half-even on the exact binary
// value ("%.2f" of the C library): format_fixed(2.675, 2) == "2.67".
std::string format_fixed(double x, int ndigits);

// Six significant digits, general form ("%g"): 0.0001 -> "0.0001", 1234567 -> "1.23457e+06".
std::string format_general6(double x);

// Appends format_fixed(x, ndigits) to out without building a temporary string (hot loops).
void append_fixed(std::string& out, double x, int ndigits);

// strtod of the C locale: a point is the decimal separator whatever locale the process has
// adopted.  Same leading white space, sign, "inf", "nan" and hexadecimal forms as strtod.
double parse_double(const char* text, char** end);

}  // namespace quorlin::common
