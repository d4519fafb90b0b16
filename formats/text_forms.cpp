#include "formats/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// A positive decimal value: digits d0 d1 d2 ... where d0 stands at 10^exp.
struct decimal {
    std::string digits;
    int exp;
};

// The value to 17 significant digits: exact and correctly rounded, which is
// the first of the two roundings both forms are defined by.
decimal digits17(double magnitude)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 16);
    const std::string text(buf, res.ptr);  // d.dddddddddddddddde[+-]xx
    decimal d;
    d.digits = text.substr(0, 1) + text.substr(2, 16);
    d.exp = std::stoi(text.substr(text.find('e') + 1));
    return d;
}

// Keep `keep` digits, rounding by the first dropped digit: 5 or more rounds the
// magnitude up, so an exact half goes away from zero.
void round_to(decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up)
        return;
    int k = keep - 1;
    while (k >= 0 && d.digits[static_cast<std::size_t>(k)] == '9') {
        d.digits[static_cast<std::size_t>(k)] = '0';
        --k;
    }
    if (k >= 0) {
        ++d.digits[static_cast<std::size_t>(k)];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        d.exp += 1;
    }
}

char digit_at(const decimal& d, int place)  // the digit standing at 10^place
{
    const int k = d.exp - place;
    if (k < 0 || k >= static_cast<int>(d.digits.size()))
        return '0';
    return d.digits[static_cast<std::size_t>(k)];
}

std::string fixed_notation(const decimal& d, int decimals)
{
    std::string s;
    for (int place = d.exp < 0 ? 0 : d.exp; place >= 0; --place)
        s += digit_at(d, place);
    if (decimals > 0) {
        s += '.';
        for (int place = -1; place >= -decimals; --place)
            s += digit_at(d, place);
    }
    return s;
}

void strip_trailing_zeros(std::string& s)
{
    if (s.find('.') == std::string::npos)
        return;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
}

// Only a caller outside the console program's datapath can pass these; the
// forms above are defined for finite values.
std::string non_finite_form(double v)
{
    if (std::isnan(v))
        return "nan";
    return v < 0 ? "-inf" : "inf";
}

bool all_zero(const decimal& d) { return d.digits.find_first_not_of('0') == std::string::npos; }

}  // namespace

std::string signed_form(int32_t v, bool hex)
{
    if (hex)
        return unsigned_form(static_cast<uint32_t>(v), true);
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string unsigned_form(uint32_t v, bool hex)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, hex ? 16 : 10);
    return std::string(buf, res.ptr);
}

std::string float_form(float v)
{
    const double x = v;
    if (!std::isfinite(x))
        return non_finite_form(x);
    if (x == 0)
        return "0";
    decimal d = digits17(std::fabs(x));
    round_to(d, 6);
    std::string body;
    if (d.exp < -4 || d.exp >= 6) {
        body = fixed_notation(decimal{d.digits, 0}, 5);
        strip_trailing_zeros(body);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "e%c%03d", d.exp < 0 ? '-' : '+', std::abs(d.exp));
        body += exponent;
    } else {
        body = fixed_notation(d, 5 - d.exp);
        strip_trailing_zeros(body);
    }
    return (x < 0 ? "-" : "") + body;
}

std::string fixed_form(double v)
{
    if (!std::isfinite(v))
        return non_finite_form(v);
    if (v == 0)
        return "0.000000";
    decimal d = digits17(std::fabs(v));
    // Digits down to 10^-6 are kept: d0 stands at 10^exp, so exp + 7 of them.
    round_to(d, d.exp + 7);
    if (all_zero(d))
        return "0.000000";
    return (v < 0 ? "-" : "") + fixed_notation(d, 6);
}
