/*
 * Turns standard input into integers, words and pause key presses. Its readers look at the next
 * character through peek and consume it by advancing pos, so the character that ends a number or a
 * word stays for the next caller. The dialogue and the pauses share one buffer and one position. A
 * refused number or an ended input sets failed, after which the integer and word readers refuse at
 * once, while a pause still reads.
 */
#include "console/console_input.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// The next character without consuming it; -1 at the end of input.
int peek(input_reader& in)
{
    if (in.pos < in.len)
        return static_cast<unsigned char>(in.buf[in.pos]);
    if (in.at_end)
        return -1;
    for (;;) {
        // Reached only when the buffer is used up, so overwriting it loses no character.
        const ssize_t n = ::read(in.fd, in.buf, sizeof in.buf);
        if (n > 0) {
            in.pos = 0;
            in.len = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(in.buf[0]);
        }
        if (n < 0 && errno == EINTR)
            continue;
        in.at_end = true;  // end of input, or an unreadable one
        return -1;
    }
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Above every base used here, so the one comparison with the base also ends a number at a
    // non-digit.
    return 99;
}

// Skips white space; false when the input ends first.
bool skip_space(input_reader& in)
{
    std::fflush(stdout);
    int c;
    while ((c = peek(in)) != -1 && is_space(c))
        ++in.pos;
    return c != -1;
}

}  // namespace

read_status read_integer(input_reader& in, int32_t& value)
{
    if (in.failed || !skip_space(in)) {
        in.failed = true;
        return read_status::end_of_input;
    }
    bool negative = false;
    int c = peek(in);
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++in.pos;
        c = peek(in);
    }
    int base = 10;
    bool digits = false;
    if (c == '0') {
        ++in.pos;
        c = peek(in);
        if (c == 'x' || c == 'X') {
            ++in.pos;
            base = 16;  // "0x" alone is not a number: a hexadecimal digit must follow
        } else {
            // "08" therefore gives 0 and leaves the 8 in the input.
            base = 8;
            digits = true;  // the 0 itself
        }
    }
    int64_t magnitude = 0;
    bool too_large = false;
    while ((c = peek(in)) != -1 && digit_value(c) < base) {
        magnitude = magnitude * base + digit_value(c);
        // The cap keeps the next step, at most 2^31 * 16 + 15, within 64 bits however many digits
        // follow. 2^31 itself passes, since -2147483648 is valid; without the minus the range
        // check below refuses it.
        if (magnitude > (int64_t{1} << 31))
            too_large = true, magnitude = int64_t{1} << 31;
        digits = true;
        ++in.pos;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (!digits || too_large || v > INT32_MAX || v < INT32_MIN) {
        value = 0;
        in.failed = true;
        return read_status::not_a_number;
    }
    value = static_cast<int32_t>(v);
    return read_status::ok;
}

read_status read_word(input_reader& in, std::string& word)
{
    if (in.failed || !skip_space(in)) {
        in.failed = true;
        return read_status::end_of_input;
    }
    word.clear();
    bool cut = false;
    int c;
    while ((c = peek(in)) != -1 && !is_space(c)) {
        if (word.size() < max_word)
            word += static_cast<char>(c);
        else
            cut = true;
        // Characters beyond the limit are consumed too, or they would be read as the next answer.
        ++in.pos;
    }
    return cut ? read_status::too_long : read_status::ok;
}

input_reader& dialogue_input()
{
    static input_reader in;
    return in;
}

void pause_for_key(input_reader& in)
{
    if (!in.paused) {
        in.paused = true;
        int c;
        while ((c = peek(in)) != -1 && c != '\n')
            ++in.pos;
        if (c == '\n')
            ++in.pos;
    }
    if (peek(in) != -1)
        ++in.pos;
}

void wait_key() { pause_for_key(dialogue_input()); }
