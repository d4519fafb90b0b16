/*
 * Turns decimal text into the fixed-point samples of a run and leaves two traces of them.
 * load_input pulls 2n tokens through read_number, which cuts one from the stream and hands it to
 * parse_number for the grammar, the conversion and the range check. A token that fails is put into
 * words by describe_bad_number and ends the run. The values wait in a buffer until the last one
 * has passed; then the trace files are opened and data is filled.
 */
#include "formats/input_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/streams.h"

namespace {

// Longer tokens are no number of the grammar that the quantiser could take;
// reading stops there so that a binary file cannot grow one without bound.
constexpr std::size_t max_token = 4096;

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole token must fit, so "1.", ".5" and "-2e+3" pass, while ".", "1e", "0x10", "inf" and
// "1,5" fail.
bool matches_grammar(std::string_view t)
{
    std::size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        ++k;
    std::size_t digits = 0;
    while (k < t.size() && is_digit(t[k]))
        ++k, ++digits;
    if (k < t.size() && t[k] == '.') {
        ++k;
        while (k < t.size() && is_digit(t[k]))
            ++k, ++digits;
    }
    // Digits on either side of the point count together, so one side may be empty but not both.
    if (digits == 0)
        return false;
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        std::size_t exponent_digits = 0;
        while (k < t.size() && is_digit(t[k]))
            ++k, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
    }
    return k == t.size();
}

}  // namespace

number_status parse_number(std::string_view text, float& value)
{
    // read_number cuts an overlong token at exactly max_token characters, hence >=: the cut piece
    // is refused and not taken for a shorter number.
    if (text.size() >= max_token || !matches_grammar(text))
        return number_status::not_a_number;
    // strtof needs a terminating null, which a string_view does not promise.
    const std::string s(text);
    // Only the grammar above reaches strtof (the C locale's decimal point); it
    // rounds correctly to single precision with no detour through double.
    errno = 0;
    const float v = std::strtof(s.c_str(), nullptr);
    // An overflow such as 1e99 comes back from strtof as infinity and is refused here; value keeps
    // its old content on every failure.
    if (!sample_in_range(v))
        return number_status::out_of_range;
    value = v;
    return number_status::ok;
}

number_status read_number(std::FILE* f, float& value, std::string& text)
{
    text.clear();
    int c;
    while ((c = std::getc(f)) != EOF && is_space(c)) {
    }
    if (c == EOF)
        return number_status::end_of_file;
    // The white space that ends a token is consumed with it. Input that ends right after a token
    // still yields that number; the next call reports end_of_file.
    while (c != EOF && !is_space(c)) {
        if (text.size() < max_token)
            text += static_cast<char>(c);
        else
            break;
        c = std::getc(f);
    }
    return parse_number(text, value);
}

std::string describe_bad_number(number_status status, uint64_t index, const std::string& text)
{
    // Index 5, for example, is sample 2, imaginary part.
    std::string where = "sample " + std::to_string(index / 2) + ", " + (index % 2 ? "imaginary" : "real") + " part: ";
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    // Bytes outside printable ASCII become '?', so a binary file cannot send control codes to the
    // terminal.
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e)
            ch = '?';
    switch (status) {
    case number_status::end_of_file:
        return where + "missing (the file ends after " + std::to_string(index) + " numbers)";
    case number_status::not_a_number:
        return where + "\"" + shown + "\" is not a decimal number";
    case number_status::out_of_range:
        return where + "\"" + shown + "\" is out of range (the magnitude must be below 65536)";
    case number_status::ok:
        break;
    }
    return where + "unreadable";
}

void load_input(std::FILE* input, cmplx* data, uint32_t n, int fbits)
{
    std::vector<float> values(2 * static_cast<std::size_t>(n));
    std::string text;
    // Reading stops after 2n numbers; whatever follows them in the file is not looked at.
    for (std::size_t k = 0; k < values.size(); ++k) {
        errno = 0;
        const number_status st = read_number(input, values[k], text);
        // A read error (a directory, an I/O fault) is not the end of the file.
        if (st == number_status::end_of_file && std::ferror(input)) {
            report_error(std::string("cannot read the input file: ") + std::strerror(errno ? errno : EIO));
            fatal_exit(-1);
        }
        if (st != number_status::ok) {
            report_error("bad input file: " + describe_bad_number(st, k, text) +
                         "; it must hold " + std::to_string(2 * n) +
                         " decimal numbers, real and imaginary part of " + std::to_string(n) + " samples");
            fatal_exit(-1);
        }
    }

    named_file xin = open_named_file("xin.dat");
    console() << "writing in-order input data trace file (base 10): " << "xin.dat" << endl;
    console() << "writing in-order input data trace file: " << "inorder_trace_input.dat" << endl;
    named_file inorder = open_named_file("inorder_trace_input.dat");
    for (uint32_t k = 0; k < n; ++k) {
        cmplx& e = data[k];
        e.r = values[2 * k];
        e.rx = to_fixed_input(e.r, fbits);
        e.i = values[2 * k + 1];
        // The hex base set below stays with its own stream, so xin gets decimal values. Hex is not
        // padded: -1 is written as ffff\h, 5 as 5\h.
        e.ix = to_fixed_input(e.i, fbits);
        // 16-bit patterns: the low half of the 32-bit value only.
        inorder.out << hex_mode << (e.rx & 0xffff) << "\\h" << endl;
        inorder.out << hex_mode << (e.ix & 0xffff) << "\\h" << endl;
        xin.out << e.rx << endl << e.ix << endl;
    }
    close_named_file(inorder);
    close_named_file(xin);
}
