/*
 * Reads a dump one complex word at a time from hex text, CSV, binary records, JSON lines or
 * memory, and gives each word as re, im and an unknown flag. An open function resets the stream
 * and records its kind, packing, part width and points; next_word then calls the reader for that
 * kind until it reports the end or a bad word, and close_words releases the files. The text
 * readers share next_line, and the hex ones take their tokens from next_token above it. s.words,
 * advanced by next_word after a good word, is the position that address tokens and the CSV frame
 * and bin columns are checked against, so words must come in order.
 */
#include "batch/word_stream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

// A line longer than text_input::most is no line of a dump: a binary file
// read as text cannot make the reader hold it whole. A record of
// frames.jsonl lists the butterflies that wrapped, up to 3072 at 4096 points.
constexpr std::size_t max_record_line = 1 << 20;

// Starts from a fresh text_input, so any field a caller wants to change must be set after this
// call. The file is opened in binary mode, which is why next_line deals with carriage returns
// itself.
bool open_text(text_input& t, const std::string& path, std::string& error)
{
    t = text_input{};
    t.path = path;
    t.file = std::fopen(path.c_str(), "rb");
    if (!t.file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The next line into t.text; false at the end or on a read error (message set).
bool next_line(text_input& t, std::string& message)
{
    // Callers tell the end of the file from a failure by whether message is still empty, and this
    // function never clears it, so they must clear it before the call.
    t.text.clear();
    t.at = 0;
    int c;
    // Set by the first character, newline included. An empty line is thus still a line and a last
    // line without a newline is returned, while the end of file straight after a newline yields no
    // extra one.
    bool any = false;
    while ((c = std::getc(t.file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Tested before the character is added, so a line of exactly t.most characters passes. The
        // message says t.line + 1 because the line is counted only once it is complete.
        if (t.text.size() >= t.most) {
            message = t.path + ", line " + std::to_string(t.line + 1) + ": longer than " + std::to_string(t.most) +
                      " characters: not a text file of words";
            return false;
        }
        t.text += static_cast<char>(c);
    }
    // getc returns EOF both at the end and on an error, so the error is looked for before a partly
    // read line could be returned as whole. errno may be 0 here, and EIO then gives the message a
    // cause.
    if (std::ferror(t.file)) {
        message = "cannot read " + t.path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    if (!any)
        return false;
    ++t.line;
    // Takes the carriage return off a CRLF line; is_blank does not count it as a blank, so it
    // would otherwise stick to the last token.
    if (!t.text.empty() && t.text.back() == '\r')
        t.text.pop_back();
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The next token of $readmemh text: comments (// to the end of the line,
// /* ... */ across lines) and blanks are skipped. False at the end of the
// file; on a read error `message` is set.
bool next_token(text_input& t, std::string& token, std::string& message)
{
    // The inner loop works through the line held in t.text and the outer one fetches the next when
    // it is used up. The position and the comment state live in t, so a call resumes right after
    // the previous token.
    for (;;) {
        while (t.at < t.text.size()) {
            // Tested first because inside a block comment nothing but its end counts, not even //.
            // The flag outlives the line, so a comment can run over several.
            if (t.in_block_comment) {
                const std::size_t end = t.text.find("*/", t.at);
                if (end == std::string::npos) {
                    t.at = t.text.size();
                    break;
                }
                t.in_block_comment = false;
                t.at = end + 2;
                continue;
            }
            const char c = t.text[t.at];
            if (is_blank(c)) {
                ++t.at;
                continue;
            }
            if (t.text.compare(t.at, 2, "//") == 0) {
                t.at = t.text.size();
                break;
            }
            if (t.text.compare(t.at, 2, "/*") == 0) {
                t.in_block_comment = true;
                t.at += 2;
                continue;
            }
            // A token also stops where a comment starts, so 12ab//note gives 12ab. The checks
            // above ensure at least one character is taken, so a token is never empty.
            std::size_t end = t.at;
            while (end < t.text.size() && !is_blank(t.text[end]) && t.text.compare(end, 2, "//") != 0 &&
                   t.text.compare(end, 2, "/*") != 0)
                ++end;
            token = t.text.substr(t.at, end - t.at);
            t.at = end;
            return true;
        }
        if (!next_line(t, message))
            return false;
    }
}

// Names the line last returned by next_line, which has already counted it.
std::string where(const text_input& t) { return t.path + ", line " + std::to_string(t.line); }

// Quotes input for an error message: cut to 40 characters, with bytes outside printable ASCII
// shown as question marks, so that a binary file cannot garble the output.
std::string shown(const std::string& token)
{
    std::string s = token.size() > 40 ? token.substr(0, 40) + "..." : token;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return "\"" + s + "\"";
}

// A hex word of at most `bits` bits: digits, '_' between them, and x, z or
// ? digits for bits a simulator did not know. False when it is none.
bool parse_hex_word(const std::string& token, int bits, uint64_t& value, bool& unknown)
{
    value = 0;
    unknown = false;
    std::string digits;
    for (char c : token)
        if (c != '_')
            digits += c;
    // A 0x prefix is dropped only if a digit follows it. The two characters 0x alone stay as
    // digits, the second of them unknown.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    if (digits.empty())
        return false;
    // Stops short of the last digit, so 0000 keeps one zero to parse.
    std::size_t first = 0;  // leading zeros take no room
    while (first + 1 < digits.size() && digits[first] == '0')
        ++first;
    // Allows the digits needed to cover the width, rounded up: at 17 bits five digits (20 <= 20)
    // pass and six (24) do not. It also bounds the shifts below, since at 64 bits no more than 16
    // digits get through.
    if ((digits.size() - first) * 4 > static_cast<std::size_t>(bits) + 3)
        return false;
    for (std::size_t k = first; k < digits.size(); ++k) {
        const char c = digits[k];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c == 'x' || c == 'X' || c == 'z' || c == 'Z' || c == '?') {
            // An unknown digit counts as 0, so the value means nothing once the flag is set; the
            // caller has to look at unknown first.
            unknown = true;
            d = 0;
        } else
            return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    // The digit count is only a rounded limit, so the exact width is checked here: at 17 bits
    // 1ffff passes and 20000, also five digits, fails. A shift by 64 would be undefined, hence the
    // first test.
    return bits >= 64 || value >> bits == 0;
}

// Reads the low bits of v as two's complement. The mask comes first, so unpack can hand over a
// whole word for its low part. At 17 bits 1ffff is 131071 - 131071 - 1 = -1, and 10000 gives
// -65536. The result is 32 bits wide, so bits must lie in 1 to 32.
int32_t signed_part(uint64_t v, int bits)
{
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    v &= mask;
    return static_cast<int32_t>(v >> (bits - 1) ? static_cast<int64_t>(v) - static_cast<int64_t>(mask) - 1
                                                : static_cast<int64_t>(v));
}

// Splits a packed word into its high and low parts: at 16 bits 0001ffff has high 1 and low -1,
// which is re 1, im -1 under re_im and the reverse under im_re. Whether the digits were known is
// not visible here, so callers set the flag afterwards.
word_parts unpack(uint64_t v, word_packing packing, int bits)
{
    const int32_t high = signed_part(v >> bits, bits), low = signed_part(v, bits);
    return packing == word_packing::im_re ? word_parts{low, high, false} : word_parts{high, low, false};
}

// Describes the expected word for error messages. At 17 bits and re_im it speaks of a 34-bit word
// {re[16:0], im[16:0]} of at most 9 hex digits; part names the field only when the packing is
// split.
std::string layout_of(word_packing packing, int bits, const char* part)
{
    const std::string hi = std::to_string(bits - 1);
    const int word = packing == word_packing::split ? bits : 2 * bits;
    std::string fields = packing == word_packing::re_im   ? "{re[" + hi + ":0], im[" + hi + ":0]}"
                         : packing == word_packing::im_re ? "{im[" + hi + ":0], re[" + hi + ":0]}"
                                                          : std::string(part) + "[" + hi + ":0]";
    return "a " + std::to_string(word) + "-bit word " + fields + " of at most " + std::to_string(hex_digits(word)) +
           " hex digits";
}

// The next word token of one hex file, an address token checked on the way.
word_read next_hex_token(text_input& t, uint64_t index, int bits, word_packing packing, const char* part,
                         uint64_t& value, bool& unknown, std::string& message)
{
    std::string token;
    for (;;) {
        // next_token returns false for the end and for a read error alike; clearing the message
        // first lets the next test tell them apart.
        message.clear();
        if (!next_token(t, token, message))
            return message.empty() ? word_read::end : word_read::bad;
        if (token[0] != '@')
            break;
        uint64_t address = 0;
        bool unknown_address = false;
        if (!parse_hex_word(token.substr(1), 64, address, unknown_address) || unknown_address) {
            message = where(t) + ": " + shown(token) + " is no address";
            return word_read::bad;
        }
        // An address token is accepted only if it names the word due next, so it can confirm the
        // position but never move it. The loop then goes on to the word itself, past further
        // address tokens if there are any.
        if (address != index) {
            message = where(t) + ": address " + shown(token) + " where word " + std::to_string(index) +
                      " is due: a dump holds every word in order from address 0";
            return word_read::bad;
        }
    }
    if (!parse_hex_word(token, packing == word_packing::split ? bits : 2 * bits, value, unknown)) {
        message = where(t) + ": " + shown(token) + " is not " + layout_of(packing, bits, part);
        return word_read::bad;
    }
    return word_read::word;
}

// Splits at each comma, even between quotes, then trims blanks and quotes from both ends of a
// field. The result has at least one field, and a trailing comma adds an empty one.
std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string f = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t b = f.find_first_not_of(" \t\"");
        const std::size_t e = f.find_last_not_of(" \t\"");
        fields.push_back(b == std::string::npos ? std::string() : f.substr(b, e - b + 1));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// from_chars takes a minus sign but no plus, so a leading plus is stepped over. The whole field
// must be used up and fit 64 bits: 12a and 1.5 are refused.
bool decimal(const std::string& f, int64_t& v)
{
    const char* b = f.data() + (!f.empty() && f[0] == '+');
    const auto [end, ec] = std::from_chars(b, f.data() + f.size(), v);
    return !f.empty() && ec == std::errc{} && end == f.data() + f.size();
}

// Helps tell a first row of data from a header. The width is left at 64 bits because the readers
// of the parts check the range later.
bool is_number(const std::string& f)
{
    int64_t v;
    uint64_t u;
    bool unknown;
    return decimal(f, v) || ((f.rfind("0x", 0) == 0 || f.rfind("0X", 0) == 0) && parse_hex_word(f, 64, u, unknown));
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A part of a CSV row: a signed decimal, or a 0x pattern of the part's bits;
// x or z for an unknown value.
bool csv_part(const std::string& f, int bits, int64_t& v, bool& unknown)
{
    const std::string l = lower(f);
    // The last test takes runs such as xxxx or x_z. An empty field passes it too, as there is
    // nothing to find, so the return refuses that one.
    if (l == "x" || l == "z" || l.find_first_not_of("xz_") == std::string::npos) {
        unknown = true;
        v = 0;
        return !l.empty();
    }
    int64_t d;
    if (decimal(f, d)) {
        // At 16 bits this admits -32768 to 32767. A 0x pattern is instead read as the raw bits, so
        // 0xffff is -1 while the decimal 65535 is refused.
        if (d < -(int64_t{1} << (bits - 1)) || d >= (int64_t{1} << (bits - 1)))
            return false;
        v = d;
        return true;
    }
    uint64_t u;
    bool unk = false;
    if ((l.rfind("0x", 0) == 0) && parse_hex_word(f, bits, u, unk)) {
        v = signed_part(u, bits);
        // Adds to the flag instead of replacing it: re and im of a row share one flag, and a known
        // im must not hide an unknown re.
        unknown = unknown || unk;
        return true;
    }
    return false;
}

// A scalar of a CSV row: an unsigned decimal or a 0x pattern of `bits`
// bits; x or z for an unknown value.
bool scalar_field(const std::string* f, int bits, word_parts& w)
{
    // A null field means that the row has no such column.
    if (!f)
        return false;
    const std::string l = lower(*f);
    if (!l.empty() && l.find_first_not_of("xz_") == std::string::npos) {
        w.unknown = true;
        return true;
    }
    int64_t d;
    uint64_t u;
    // The value is unsigned: at 8 bits 255 passes and 256 does not. From 63 bits on every
    // non-negative int64_t fits, and skipping the shift there avoids overflowing it. The comma
    // expression stores the value only once the range holds.
    if (decimal(*f, d))
        return d >= 0 && (bits >= 63 || d < (int64_t{1} << bits)) && (w.re = d, true);
    return l.rfind("0x", 0) == 0 && parse_hex_word(*f, bits, u, w.unknown) && (w.re = static_cast<int64_t>(u), true);
}

// Maps column names, in any letter case, to the indices used for every later row. Columns with
// other names are ignored, and if two columns match the same role the later one wins.
bool csv_header(word_stream& s, const std::vector<std::string>& fields, std::string& message)
{
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string n = lower(fields[k]);
        const int col = static_cast<int>(k);
        if (n == "re" || n == "real" || n == "rx" || n == "out_rx")
            s.csv_re = col;
        else if (n == "im" || n == "imag" || n == "ix" || n == "out_ix")
            s.csv_im = col;
        else if (n == "word" || n == "hex" || n == "value" || (!s.csv_scalar_name.empty() && n == s.csv_scalar_name))
            s.csv_word = col;
        else if (n == "frame")
            s.csv_frame = col;
        else if (n == "bin" || n == "position" || n == "address" || n == "addr" || n == "index") {
            // The name is kept as well, so that a misplaced row is reported in the file's own
            // term, such as bin or address.
            s.csv_place = col;
            s.csv_place_name = n;
        }
    }
    // A scalar has a single value, so re and im columns cannot stand in for it; the other kinds
    // accept either the pair or a word column.
    if (s.kind == word_source_kind::scalar && s.csv_word < 0) {
        message = where(s.main) + ": the header names no " + s.csv_scalar_name + " column (nor a word or value column)";
        return false;
    }
    if ((s.csv_re < 0 || s.csv_im < 0) && s.csv_word < 0) {
        message = where(s.main) + ": the header names no re and im columns and no word column";
        return false;
    }
    return true;
}

word_read next_csv_word(word_stream& s, word_parts& w, std::string& message)
{
    text_input& t = s.main;
    for (;;) {
        message.clear();
        if (!next_line(t, message))
            return message.empty() ? word_read::end : word_read::bad;
        const std::size_t b = t.text.find_first_not_of(" \t");
        if (b == std::string::npos || t.text.compare(b, 2, "//") == 0 || t.text[b] == '#')
            continue;
        const std::vector<std::string> fields = split_fields(t.text);
        if (!s.csv_started) {
            // Set before the row is examined, so only the first row that is not blank or a comment
            // can be a header. It is one as soon as a single field is neither a number nor x or z.
            s.csv_started = true;
            if (!std::all_of(fields.begin(), fields.end(), [](const std::string& f) {
                    const std::string l = lower(f);
                    return is_number(f) || l == "x" || l == "z";
                })) {
                if (!csv_header(s, fields, message))
                    return word_read::bad;
                continue;
            }
            // No header: the word alone, or re and im.
            if (fields.size() == 1)
                s.csv_word = 0;
            else if (fields.size() == 2 && s.kind != word_source_kind::scalar)
                s.csv_re = 0, s.csv_im = 1;
            else {
                message = where(t) + ": rows of " + std::to_string(fields.size()) +
                          " columns need a header row naming the re and im columns (or the word column)";
                return word_read::bad;
            }
        }
        // Gives null both for a column the header did not name and for a row too short to reach
        // it. The frame and place checks are then skipped, whereas a missing value makes the row
        // bad.
        auto field = [&](int col) -> const std::string* {
            return col >= 0 && static_cast<std::size_t>(col) < fields.size() ? &fields[static_cast<std::size_t>(col)]
                                                                             : nullptr;
        };
        // With 16 points and 35 words already read, the row due is place 3 of frame 2. A negative
        // label turns into a huge unsigned number below and so never matches.
        const uint64_t frame = s.words / s.points, place = s.words % s.points;
        int64_t label;
        if (const std::string* f = field(s.csv_frame); f && (!decimal(*f, label) || static_cast<uint64_t>(label) != frame)) {
            message = where(t) + ": frame " + shown(*f) + " where frame " + std::to_string(frame) +
                      " is due: the rows are the words in the set's order";
            return word_read::bad;
        }
        if (const std::string* f = field(s.csv_place); f && (!decimal(*f, label) || static_cast<uint64_t>(label) != place)) {
            message = where(t) + ": " + s.csv_place_name + " " + shown(*f) + " where " + std::to_string(place) +
                      " of frame " + std::to_string(frame) + " is due: the rows are the words in the set's order";
            return word_read::bad;
        }
        // Cleared for each row because csv_part only ever raises the unknown flag; without this,
        // one unknown word would mark those after it.
        w = word_parts{};
        if (s.kind == word_source_kind::scalar) {
            if (!scalar_field(field(s.csv_word), s.part_bits, w)) {
                message = where(t) + ": " + shown(t.text) + " holds no unsigned value of " +
                          std::to_string(s.part_bits) + " bits";
                return word_read::bad;
            }
        } else if (s.csv_re >= 0 && s.csv_im >= 0) {
            const std::string* re = field(s.csv_re);
            const std::string* im = field(s.csv_im);
            if (!re || !im || !csv_part(*re, s.part_bits, w.re, w.unknown) ||
                !csv_part(*im, s.part_bits, w.im, w.unknown)) {
                message = where(t) + ": " + shown(t.text) + " holds no re and im parts of " +
                          std::to_string(s.part_bits) + " bits";
                return word_read::bad;
            }
        } else {
            const std::string* word = field(s.csv_word);
            // A word column is hex even without a prefix, so 10 there is sixteen, while 10 in an
            // re column is ten. Under split packing no order of the parts in one word is defined,
            // so a word column is refused.
            uint64_t v = 0;
            bool unknown = false;
            if (!word || s.packing == word_packing::split ||
                !parse_hex_word(*word, 2 * s.part_bits, v, unknown)) {
                message = where(t) + ": " + shown(word ? *word : t.text) + " is not " +
                          layout_of(s.packing == word_packing::split ? word_packing::re_im : s.packing, s.part_bits, "");
                return word_read::bad;
            }
            w = unpack(v, s.packing, s.part_bits);
            w.unknown = unknown;
        }
        return word_read::word;
    }
}

// A record of frames.jsonl: its "wrapped" as 0 or 1.
word_read next_record_flag(word_stream& s, word_parts& w, std::string& message)
{
    text_input& t = s.main;
    message.clear();
    if (!next_line(t, message))
        return message.empty() ? word_read::end : word_read::bad;
    // With exceptions switched off a line that is not JSON gives a discarded value, which is no
    // object; it then fails the test below like a record without the field. A blank line is
    // refused the same way.
    const nlohmann::json j = nlohmann::json::parse(t.text, nullptr, false);
    const auto it = j.is_object() ? j.find("wrapped") : j.end();
    if (it == j.end() || !it->is_boolean()) {
        message = where(t) + ": no record of a frame with a \"wrapped\" of true or false";
        return word_read::bad;
    }
    w = word_parts{it->get<bool>() ? 1 : 0, 0, false};
    return word_read::word;
}

word_read next_memory_word(word_stream& s, word_parts& w)
{
    if (s.words >= s.memory_words)
        return word_read::end;
    // A null memory_im stands for purely real data. The arrays are read in place.
    w = word_parts{s.memory_re[s.words], s.memory_im ? s.memory_im[s.words] : 0, false};
    return word_read::word;
}

word_read next_binary_word(word_stream& s, word_parts& w, std::string& message)
{
    // True before the first read, when the buffer is empty, and again once a record is used up.
    // Records are read whole, both halves, though only one half is handed out.
    if (s.binary_at >= s.binary.size()) {
        s.binary.assign(s.record_bytes, '\0');
        const std::size_t got = std::fread(s.binary.data(), 1, s.binary.size(), s.main.file);
        // No bytes at all at a record's start is the proper end of the file; any other short read
        // is an error, since a record is never cut.
        if (got == 0 && !std::ferror(s.main.file))
            return word_read::end;
        if (got != s.binary.size()) {
            message = s.main.path + ": " +
                      (std::ferror(s.main.file) ? std::string("cannot be read: ") + std::strerror(errno ? errno : EIO)
                                                : "ends inside a frame's record of " + std::to_string(s.record_bytes) +
                                                      " bytes");
            return word_read::bad;
        }
        s.binary_at = s.half_offset;
    }
    // Reached when reading the inputs: at 16 points they fill bytes 0 to 127 of 256, so position
    // 128 skips the bins and the call repeats once to load the next record. For the bins the half
    // ends with the record, and the test at the top catches it.
    if (s.binary_at >= s.half_offset + uint64_t{8} * s.points) {
        s.binary_at = s.binary.size();  // the other half of the record
        return next_binary_word(s, w, message);
    }
    auto word = [&](std::size_t at) {
        uint32_t u = 0;
        // Builds the number low byte first, whatever the host's byte order. The step through
        // unsigned char keeps a byte of 0x80 or more from extending its sign over the higher bits.
        for (int b = 0; b < 4; ++b)
            u |= static_cast<uint32_t>(static_cast<unsigned char>(s.binary[at + b])) << (8 * b);
        return static_cast<int32_t>(u);
    };
    w = word_parts{word(s.binary_at), word(s.binary_at + 4), false};
    s.binary_at += 8;
    return word_read::word;
}

bool csv_named(const std::string& path)
{
    return path.size() >= 4 && lower(path.substr(path.size() - 4)) == ".csv";
}

// Whether the first line that is not blank or a comment holds a comma.
bool looks_like_csv(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text_input t;
    t.path = path;
    t.file = f;
    std::string message;
    bool csv = false;
    // Only the first line with content decides. The file is opened here separately from the
    // stream, so the real read still starts at the beginning.
    while (next_line(t, message)) {
        const std::size_t b = t.text.find_first_not_of(" \t");
        if (b == std::string::npos || t.text.compare(b, 2, "//") == 0)
            continue;
        csv = t.text.find(',') != std::string::npos;
        break;
    }
    std::fclose(f);
    return csv;
}

// A fresh stream of this kind and layout.
void start_words(word_stream& s, word_source_kind kind, word_packing packing, int part_bits, uint32_t points)
{
    // Clears the word count, CSV columns and buffer position of any earlier use, so the open
    // functions set their own fields after this call.
    s = word_stream{};
    s.kind = kind;
    s.packing = packing;
    s.part_bits = part_bits;
    s.points = points;
}

}  // namespace

bool open_hex_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error)
{
    start_words(s, word_source_kind::hex, packing, part_bits, points);
    return open_text(s.main, path, error);
}

bool open_split_words(word_stream& s, const std::string& re_path, const std::string& im_path, int part_bits,
                      uint32_t points, std::string& error)
{
    start_words(s, word_source_kind::hex_split, word_packing::split, part_bits, points);
    if (!open_text(s.main, re_path, error))
        return false;
    if (open_text(s.im, im_path, error))
        return true;
    // The first file is already open when the second fails, and it is closed here so that a failed
    // open leaves nothing for the caller to release.
    close_words(s);
    return false;
}

bool open_csv_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error)
{
    start_words(s, word_source_kind::csv, packing, part_bits, points);
    return open_text(s.main, path, error);
}

bool open_binary_words(word_stream& s, const std::string& path, uint32_t points, bool input, std::string& error)
{
    start_words(s, word_source_kind::bin, word_packing::re_im, 32, points);
    // A record: the N input samples, then the N bins, each re and im as 4 bytes.
    s.record_bytes = uint64_t{16} * points;
    // With 16 points a record is 256 bytes, the inputs from byte 0 and the bins from byte 128. The
    // 64-bit factor keeps the products from wrapping in 32 bits.
    s.half_offset = input ? 0 : uint64_t{8} * points;
    if (!open_text(s.main, path, error))
        return false;
    s.binary_at = 0;
    return true;
}

// Keeps the pointers without copying, so the arrays must outlive the reading and hold at least
// `words` values each; im may be null. With one point a frame, each word is a frame of its own.
void open_memory_words(word_stream& s, const int64_t* re, const int64_t* im, uint64_t words)
{
    start_words(s, word_source_kind::memory, word_packing::re_im, 64, 1);
    s.memory_re = re;
    s.memory_im = im;
    s.memory_words = words;
}

bool open_record_flags(word_stream& s, const std::string& path, std::string& error)
{
    start_words(s, word_source_kind::records, word_packing::split, 1, 1);
    if (!open_text(s.main, path, error))
        return false;
    // Has to follow open_text, which resets the whole text_input and with it this limit.
    s.main.most = max_record_line;
    return true;
}

bool open_scalar_words(word_stream& s, const std::string& path, int bits, const std::string& column,
                       std::string& error)
{
    start_words(s, word_source_kind::scalar, word_packing::split, bits, 1);
    s.csv_scalar_name = column;
    // The choice changes how digits are read: a plain 10 is ten in a CSV file but sixteen in a hex
    // file. Split packing, set above, makes the hex reader expect one part's width instead of two.
    s.scalar_csv = csv_named(path) || looks_like_csv(path);
    return open_text(s.main, path, error);
}

bool open_dump_words(word_stream& s, const std::string& path, const std::string& im_path, word_packing packing,
                     int part_bits, uint32_t points, std::string& error)
{
    // The content is examined only when no second file is given; with one, just the name can make
    // the first a CSV dump, and the pair is then refused because CSV rows carry both parts.
    if (csv_named(path) || (im_path.empty() && looks_like_csv(path))) {
        if (!im_path.empty()) {
            error = im_path + ": " + path + " is a CSV dump, which holds both parts: give it alone";
            return false;
        }
        return open_csv_words(s, path, packing, part_bits, points, error);
    }
    if (packing == word_packing::split) {
        if (im_path.empty()) {
            error = path + ": the set keeps re and im in files of their own (packing split): give the imaginary "
                           "parts' dump too, or one CSV dump with re and im columns";
            return false;
        }
        return open_split_words(s, path, im_path, part_bits, points, error);
    }
    if (!im_path.empty()) {
        error = im_path + ": the set packs re and im in one word (packing " + std::string(packing_name(packing)) +
                "): give its dump alone, not a second file of imaginary parts";
        return false;
    }
    return open_hex_words(s, path, packing, part_bits, points, error);
}

void close_words(word_stream& s)
{
    // Clearing the pointer makes a second call harmless, and a stream with one file or none passes
    // through the same loop.
    for (text_input* t : {&s.main, &s.im})
        if (t->file) {
            std::fclose(t->file);
            t->file = nullptr;
        }
}

word_read next_word(word_stream& s, word_parts& w, std::string& message)
{
    word_read r = word_read::end;
    switch (s.kind) {
    case word_source_kind::csv: r = next_csv_word(s, w, message); break;
    case word_source_kind::bin: r = next_binary_word(s, w, message); break;
    case word_source_kind::memory: r = next_memory_word(s, w); break;
    case word_source_kind::records: r = next_record_flag(s, w, message); break;
    case word_source_kind::scalar: {
        if (s.scalar_csv) {
            r = next_csv_word(s, w, message);
            break;
        }
        uint64_t v = 0;
        bool unknown = false;
        r = next_hex_token(s.main, s.words, s.part_bits, s.packing, "value", v, unknown, message);
        // The bits are taken as they are, without signed_part, because a scalar is unsigned: ff at
        // 8 bits is 255, not -1.
        if (r == word_read::word)
            w = word_parts{static_cast<int64_t>(v), 0, unknown};
        break;
    }
    case word_source_kind::hex: {
        uint64_t v = 0;
        bool unknown = false;
        r = next_hex_token(s.main, s.words, s.part_bits, s.packing, "", v, unknown, message);
        if (r == word_read::word) {
            w = unpack(v, s.packing, s.part_bits);
            w.unknown = unknown;
        }
        break;
    }
    case word_source_kind::hex_split: {
        uint64_t re = 0, im = 0;
        bool re_unknown = false, im_unknown = false;
        // Both files are checked against the same s.words, so an address token in either must name
        // the same word. Each part is read in turn before the pair is judged.
        const word_read a = next_hex_token(s.main, s.words, s.part_bits, s.packing, "re", re, re_unknown, message);
        if (a == word_read::bad)
            return a;
        const word_read b = next_hex_token(s.im, s.words, s.part_bits, s.packing, "im", im, im_unknown, message);
        if (b == word_read::bad)
            return b;
        // Neither is bad at this point, so a difference means that one file has ended while the
        // other still has a word.
        if (a != b) {
            message = (a == word_read::end ? s.main.path : s.im.path) + " ends after " + std::to_string(s.words) +
                      " words, " + (a == word_read::end ? s.im.path : s.main.path) +
                      " goes on: the two parts' files hold the same words";
            return word_read::bad;
        }
        r = a;
        if (r == word_read::word)
            w = word_parts{signed_part(re, s.part_bits), signed_part(im, s.part_bits), re_unknown || im_unknown};
        break;
    }
    }
    // Counted only after success, so during a read s.words is the index of the word due, and after
    // a failure it tells how many good words came before.
    if (r == word_read::word)
        ++s.words;
    return r;
}

// The range of a two's complement part: at 17 bits -65536 to 65535, for both re and im.
bool word_fits(const word_parts& w, int bits)
{
    const int64_t top = int64_t{1} << (bits - 1);
    return w.re >= -top && w.re < top && w.im >= -top && w.im < top;
}

std::string word_text(const word_parts& w, word_packing packing, int part_bits)
{
    if (w.unknown)
        return "an unknown word (x or z digits)";
    // Must come before the casts to int32_t below: the parts are held in 64 bits, and a value too
    // large would be cut to a word that looks valid.
    if (!word_fits(w, part_bits))
        return "a word whose parts do not fit " + std::to_string(part_bits) + " bits";
    static const char hex[] = "0123456789abcdef";
    // Fills from the last digit backwards, so the text has a fixed width with leading zeros.
    auto digits = [](uint64_t v, int n) {
        std::string s(static_cast<std::size_t>(n), '0');
        for (int d = n - 1; d >= 0; --d, v >>= 4)
            s[static_cast<std::size_t>(d)] = hex[v & 15u];
        return s;
    };
    // part_word masks each part to its width, so the sign bits of a negative low part cannot spill
    // into the high one. At 17 bits re 1 and im -1 give 20000 | 1ffff = 3ffff, printed under re_im
    // as 00003ffff.
    const uint64_t re = part_word(static_cast<int32_t>(w.re), part_bits),
                   im = part_word(static_cast<int32_t>(w.im), part_bits);
    switch (packing) {
    case word_packing::re_im: return digits(re << part_bits | im, hex_digits(2 * part_bits));
    case word_packing::im_re: return digits(im << part_bits | re, hex_digits(2 * part_bits));
    case word_packing::split: break;
    }
    return digits(re, hex_digits(part_bits)) + " " + digits(im, hex_digits(part_bits));
}
