#include "formats/toml_scan.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Characters that end a bare key. Any other byte is taken as part of one, a
// superset of what the library accepts, so that no key it reads is missed.
bool ends_bare_key(char c)
{
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '.': case '=': case '[': case ']':
    case '{': case '}': case '"': case '\'': case '#': case ',':
        return true;
    default:
        return false;
    }
}

bool ends_scalar(char c) { return c == ',' || c == ']' || c == '}' || c == '#' || c == '\n' || c == '\r'; }

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void append_utf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A key part as the library names it: a bare key or a literal string as it
// stands, a basic string with its escapes replaced. An escape the library
// refuses is kept as written (the library stops there anyway).
std::string key_name(std::string_view part)
{
    if (part.size() < 2 || (part[0] != '"' && part[0] != '\''))
        return std::string(part);
    const std::string_view inside = part.substr(1, part.size() - 2);
    if (part[0] == '\'')
        return std::string(inside);
    std::string out;
    for (std::size_t k = 0; k < inside.size(); ++k) {
        if (inside[k] != '\\' || k + 1 == inside.size()) {
            out += inside[k];
            continue;
        }
        const char e = inside[++k];
        switch (e) {
        case 'b': out += '\b'; continue;
        case 't': out += '\t'; continue;
        case 'n': out += '\n'; continue;
        case 'f': out += '\f'; continue;
        case 'r': out += '\r'; continue;
        case '"': out += '"'; continue;
        case '\\': out += '\\'; continue;
        default: break;
        }
        const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
        uint32_t c = 0;
        bool hex = digits > 0;
        for (std::size_t d = 1; d <= digits && hex; ++d) {
            const char h = k + d < inside.size() ? inside[k + d] : 'x';
            hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
            c = c * 16 + static_cast<uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (hex && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            append_utf8(out, c);
            k += digits;
        } else {
            out += '\\';
            out += e;
        }
    }
    return out;
}

class scanner {
public:
    scanner(std::string_view text, std::size_t limit) : t_(text), limit_(limit) {}

    toml_scan run()
    {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;
        std::size_t table = 0;  // the level of the last table header's table
        while (!at_end() && !too_deep()) {
            blanks();
            if (peek() == '[') {
                const bool array = peek(1) == '[';
                i_ += array ? 2 : 1;
                std::vector<std::string> names;
                if (key(0, &names)) {
                    table = header_level(names, array);
                    reach(table);
                    blanks();
                    for (int k = 0; k < (array ? 2 : 1) && peek() == ']'; ++k)
                        ++i_;
                }
            } else if (peek() != '#' && peek() != '\n' && peek() != '\r') {
                if (const std::size_t parts = key(table)) {
                    reach(table + parts);
                    blanks();
                    if (!too_deep() && peek() == '=') {
                        ++i_;
                        value(table + parts);
                    }
                }
            }
            line_end();
        }
        return found_;
    }

private:
    bool at_end() const { return i_ >= t_.size(); }
    char peek(std::size_t k = 0) const { return i_ + k < t_.size() ? t_[i_ + k] : '\0'; }
    void step()
    {
        line_ += t_[i_] == '\n';
        ++i_;
    }
    bool too_deep() const { return found_.depth > limit_; }
    void reach(std::size_t depth)
    {
        if (depth > found_.depth)
            found_.depth = depth, found_.line = line_;
    }
    // The byte at the scan is one where the text must be ASCII.
    void ascii_here()
    {
        if (!at_end() && static_cast<unsigned char>(peek()) >= 0x80 && found_.stray_line == 0)
            found_.stray_line = line_;
    }

    void blanks()
    {
        while (peek() == ' ' || peek() == '\t')
            ++i_;
    }

    void comment()
    {
        while (!at_end() && peek() != '\n')
            ++i_;
    }

    // The rest of a line: blanks and a comment, or what the scan could not
    // follow. The library stops at the latter with its message (after it
    // tests its first character for white space: so ASCII up to a comment),
    // and the next line is as good a place as any to go on counting.
    void line_end()
    {
        blanks();
        while (!at_end() && peek() != '\n' && peek() != '#') {
            ascii_here();
            ++i_;
        }
        comment();
        if (!at_end())
            step();
    }

    // Blanks, comments and line ends, as an array may hold between its values.
    void space()
    {
        for (;;) {
            blanks();
            if (peek() == '#')
                comment();
            if (at_end() || (peek() != '\n' && peek() != '\r'))
                return;
            step();
        }
    }

    // After a backslash of a basic string: the escaped character, or the
    // white space and line ends of a line-ending backslash and the first
    // character after them, ASCII.
    void escape(bool multi_line)
    {
        ++i_;
        if (multi_line && is_white(peek())) {
            while (is_white(peek()))
                step();
            ascii_here();
            return;
        }
        ascii_here();
        if (!at_end() && peek() != '\n')
            ++i_;
    }

    // A string of any of the four kinds; false where it does not end.
    bool string()
    {
        const char quote = peek();
        const bool escapes = quote == '"';
        if (peek(1) == quote && peek(2) == quote) {
            i_ += 3;
            while (!at_end()) {
                if (escapes && peek() == '\\') {
                    escape(true);
                } else if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                    i_ += 3;
                    // """a"""" ends with a quote inside: at most two more
                    for (int k = 0; k < 2 && peek() == quote; ++k)
                        ++i_;
                    return true;
                } else {
                    step();
                }
            }
            return false;
        }
        ++i_;
        while (!at_end() && peek() != '\n') {
            if (escapes && peek() == '\\')
                escape(false);
            else if (peek() == quote)
                return ++i_, true;
            else
                ++i_;
        }
        return false;
    }

    // The level of the table a header names. A table on its path that is an
    // array of tables ([[a]] before [a.b]) holds the rest in its last
    // element, one level further down; so does the array a [[header]] names.
    std::size_t header_level(const std::vector<std::string>& names, bool array)
    {
        std::size_t level = 0;
        std::string path;  // each part as its length and its name: no two paths alike
        for (std::size_t k = 0; k < names.size(); ++k) {
            path += std::to_string(names[k].size()) + ":" + names[k];
            const bool last = k + 1 == names.size();
            level += 1 + ((last && array) || (!last && arrays_.count(path)) ? 1 : 0);
        }
        if (array)
            arrays_.insert(path);
        return level;
    }

    // The parts of a dotted key (or a table's name) below `depth`, their
    // names into `names` when asked; 0 where none stands. It stops at a
    // part beyond the limit.
    std::size_t key(std::size_t depth, std::vector<std::string>* names = nullptr)
    {
        std::size_t parts = 0;
        while (depth + parts <= limit_) {
            blanks();
            const std::size_t start = i_;
            if (peek() == '"' || peek() == '\'') {
                if (!string())
                    return 0;
            } else {
                for (; !at_end() && !ends_bare_key(peek()); ++i_)
                    ascii_here();
                if (i_ == start)
                    return 0;
            }
            if (names)
                names->push_back(key_name(t_.substr(start, i_ - start)));
            ++parts;
            blanks();
            if (peek() != '.')
                return parts;
            ++i_;
        }
        return parts;
    }

    // The items of an array or an inline table up to its `close`, each read
    // by `item`, commas between them (and one after the last: the library
    // judges that).
    template <class Item>
    bool items(char close, Item item)
    {
        ++i_;
        for (;;) {
            space();
            if (peek() == close)
                return ++i_, true;
            if (!item())
                return false;
            space();
            if (peek() == ',')
                ++i_;
            else if (peek() == close)
                return ++i_, true;
            else
                return false;
        }
    }

    // A value whose node is at `depth`; false where the scan cannot follow
    // it. The recursion ends at the limit.
    bool value(std::size_t depth)
    {
        reach(depth);
        if (too_deep())
            return false;
        blanks();
        if (peek() == '"' || peek() == '\'')
            return string();
        if (peek() == '[')
            return items(']', [&] { return value(depth + 1); });
        // An inline table is one line; across lines the scan only counts,
        // and the library refuses it.
        if (peek() == '{')
            return items('}', [&] {
                const std::size_t parts = key(depth);
                if (parts == 0)
                    return false;
                reach(depth + parts);
                blanks();
                if (too_deep() || peek() != '=')
                    return false;
                ++i_;
                return value(depth + parts);
            });
        // A number, a date, a boolean: whatever stands up to the value's end.
        const std::size_t start = i_;
        for (; !at_end() && !ends_scalar(peek()); ++i_)
            ascii_here();
        return i_ > start;
    }

    std::string_view t_;
    std::size_t limit_;
    std::set<std::string> arrays_;  // the paths of the arrays of tables so far
    std::size_t i_ = 0;
    std::size_t line_ = 1;
    toml_scan found_;
};

}  // namespace

toml_scan scan_toml(std::string_view text, std::size_t limit) { return scanner(text, limit).run(); }
