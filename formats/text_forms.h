// The exact text forms of the numbers the program writes. Files are diffed
// against RTL simulation logs, so these are defined digit by digit and never
// left to the C library's formatting.
#pragma once

#include <cstdint>
#include <string>

// Integer forms: decimal, or lower-case hexadecimal of the 32-bit pattern.
std::string signed_form(int32_t v, bool hex);
std::string unsigned_form(uint32_t v, bool hex);

// General notation, 6 significant digits, halves away from zero after a first
// rounding to 17 significant digits, exponents of at least three digits.
std::string float_form(float v);

// Fixed notation with six decimals, rounded as the float form.
std::string fixed_form(double v);
