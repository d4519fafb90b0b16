// The reader of standard input. The dialogue's integers and words and the
// pauses' key presses come through one buffer, so that answers and key
// presses may arrive together (piped in one write): none is lost in the
// buffer of another reader.
#pragma once

#include <climits>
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
    bool paused = false;  // a pause has taken a key: the dialogue's last line is behind
};

enum class read_status {
    ok,
    not_a_number,  // no digit where a number was asked (or more than 32 bits)
    end_of_input,  // the input ended, or it failed before
    too_long,      // a word longer than max_word: only its first max_word characters are kept
};

// The longest word the dialogue keeps: a file name longer than any path the
// system takes cannot be opened, and holding it would let one answer line
// take all memory.
#ifdef PATH_MAX
inline constexpr std::size_t max_word = PATH_MAX;
#else
inline constexpr std::size_t max_word = 4096;
#endif

// Flush the console, skip white space, read an optional sign and one integer:
// 0x / 0X hexadecimal, a leading 0 octal, else decimal. The first character
// that cannot continue the number stays in the input.
read_status read_integer(input_reader& in, int32_t& value);

// Flush the console, skip white space, read up to the next white space. A
// longer word than max_word is read to its end, but only its first max_word
// characters are kept (too_long).
read_status read_word(input_reader& in, std::string& word);

// The reader of standard input.
input_reader& dialogue_input();

// A pause on `in`: consumes one character, blocking until one can be read;
// returns at once at the end of input. The first pause first drops the rest
// of the line the last answer stood on, with its line end: that was typed with
// the answer, not for the pause (on a terminal the pause waits for a new line).
// It does not flush the console: every caller ends its line first.
void pause_for_key(input_reader& in);

// The shared pause, on standard input.
void wait_key();
