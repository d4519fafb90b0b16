// The two readers of standard input. The dialogue reads integers and words
// through one buffer; the pause reads single characters through another, so a
// pause never sees what the dialogue has already buffered (on a terminal: it
// waits for a new line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct input_reader {
    int fd = 0;
    char buf[4096];
    std::size_t pos = 0;
    std::size_t len = 0;
    bool at_end = false;
    bool failed = false;  // once set, every later read stores nothing
};

enum class read_status {
    ok,
    not_a_number,  // no digit where a number was asked (or more than 32 bits)
    end_of_input,  // the input ended, or it failed before
};

// Flush the console, skip white space, read an optional sign and one integer:
// 0x / 0X hexadecimal, a leading 0 octal, else decimal. The first character
// that cannot continue the number stays in the input.
read_status read_integer(input_reader& in, int32_t& value);

// Flush the console, skip white space, read up to the next white space.
read_status read_word(input_reader& in, std::string& word);

// The dialogue's reader of standard input.
input_reader& dialogue_input();

// The shared pause: consumes one character of standard input through its own
// buffer, blocking until one can be read; returns at once at the end of input.
// It does not flush the console: every caller ends its line first.
void wait_key();
