// Arbitrary bytes through every reader of text: the sample number parser, the
// input file's token reader and the dialogue's integer and word reads. Each
// result is checked against a reading of the same bytes done here in another
// way (a state machine of the grammar, a plain white-space split, the C
// library's integer conversion).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "console/console_input.h"
#include "formats/input_file.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "number_reader_fuzz: %s\n", what);
        std::abort();
    }
}

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The grammar as a table: sign? (digits (. digits?)? | . digits) ([eE] sign? digits)?
bool in_grammar(std::string_view t)
{
    enum { start, sign, whole, point_after_whole, bare_point, fraction, e, e_sign, exponent, dead };
    int s = start;
    for (char ch : t) {
        const bool digit = ch >= '0' && ch <= '9';
        const bool plus_minus = ch == '+' || ch == '-';
        const bool point = ch == '.';
        const bool e_letter = ch == 'e' || ch == 'E';
        switch (s) {
        case start: s = plus_minus ? sign : digit ? whole : point ? bare_point : dead; break;
        case sign: s = digit ? whole : point ? bare_point : dead; break;
        case whole: s = digit ? whole : point ? point_after_whole : e_letter ? e : dead; break;
        case point_after_whole:
        case fraction: s = digit ? fraction : e_letter ? e : dead; break;
        case bare_point: s = digit ? fraction : dead; break;
        case e: s = plus_minus ? e_sign : digit ? exponent : dead; break;
        case e_sign:
        case exponent: s = digit ? exponent : dead; break;
        default: return false;
        }
    }
    return s == whole || s == point_after_whole || s == fraction || s == exponent;
}

void check_parse(std::string_view text)
{
    float v = -7.0f;
    const number_status st = parse_number(text, v);
    // Tokens of 4096 characters or more are refused before the grammar.
    const bool number = in_grammar(text) && text.size() < 4096;
    check(number == (st == number_status::ok || st == number_status::out_of_range), "grammar disagrees");
    if (!number)
        return;
    const double d = std::strtod(std::string(text).c_str(), nullptr);
    if (st == number_status::ok) {
        check(std::isfinite(v) && std::fabs(v) < 65536.0f, "accepted value out of range");
        // The nearest float: within half a unit in the last place (or of the
        // smallest subnormal step).
        const double tolerance = std::fmax(std::fabs(d) * 0x1p-24, 0x1p-150);
        check(std::fabs(static_cast<double>(v) - d) <= tolerance, "value is not the nearest float");
    } else {
        check(v == -7.0f, "a refused number stored a value");
        check(!(std::fabs(d) < 65535.0), "refused a number well inside the range");
    }
}

std::vector<std::string> words_of(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> words;
    std::string w;
    for (std::size_t k = 0; k < size; ++k) {
        if (is_space(data[k])) {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += static_cast<char>(data[k]);
        }
    }
    if (!w.empty())
        words.push_back(w);
    return words;
}

void check_file_tokens(const uint8_t* data, std::size_t size, const std::vector<std::string>& words)
{
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f)
        return;
    std::string text;
    float v = 0;
    bool all_read = true;
    for (const std::string& w : words) {
        if (w.size() >= 4096) {
            all_read = false;  // a token that long is cut where reading stops
            break;
        }
        const number_status st = read_number(f, v, text);
        check(st != number_status::end_of_file, "token reader ended early");
        check(text == w, "token reader split differently");
    }
    if (all_read)
        check(read_number(f, v, text) == number_status::end_of_file, "tokens after the last one");
    std::fclose(f);
}

// Bytes consumed by a reader so far: read from the descriptor minus still buffered.
std::size_t consumed(const input_reader& in)
{
    return static_cast<std::size_t>(::lseek(in.fd, 0, SEEK_CUR)) - (in.len - in.pos);
}

void check_console_reads(const uint8_t* data, std::size_t size, const std::vector<std::string>& words)
{
    const int fd = memfd_create("dialogue", 0);
    if (fd < 0)
        return;
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return;
    }

    // Integers until the first that is not one; then every read fails.
    ::lseek(fd, 0, SEEK_SET);
    input_reader numbers;
    numbers.fd = fd;
    for (;;) {
        const std::size_t from = consumed(numbers);
        int32_t value = 12345;
        const read_status st = read_integer(numbers, value);
        if (st != read_status::ok) {
            std::string word = "kept";
            check(read_word(numbers, word) == read_status::end_of_input && word == "kept",
                  "a read after a failed one did something");
            break;
        }
        const std::string text(reinterpret_cast<const char*>(data) + from, consumed(numbers) - from);
        char* end = nullptr;
        const long long expected = std::strtoll(text.c_str(), &end, 0);
        check(end == text.c_str() + text.size() && expected == value, "integer differs from strtoll");
    }

    // Words: the white-space split of the whole input.
    ::lseek(fd, 0, SEEK_SET);
    input_reader reader;
    reader.fd = fd;
    std::string word;
    for (const std::string& w : words) {
        // A word longer than any path is read whole but kept only to its limit.
        const bool cut = w.size() > max_word;
        const read_status st = read_word(reader, word);
        check(st == (cut ? read_status::too_long : read_status::ok) && word == w.substr(0, max_word),
              "word reader split differently");
    }
    check(read_word(reader, word) == read_status::end_of_input, "words after the last one");
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    check_parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> words = words_of(data, size);
    for (const std::string& w : words)
        check_parse(w);
    check_file_tokens(data, size, words);
    check_console_reads(data, size, words);
    return 0;
}
