#include "formats/toml_nesting.h"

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

class scanner {
public:
    scanner(std::string_view text, std::size_t limit) : t_(text), limit_(limit) {}

    toml_nesting run()
    {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;
        std::size_t table = 0;  // the level of the last table header's table
        while (!at_end() && !too_deep()) {
            blanks();
            if (peek() == '[') {
                const bool array = peek(1) == '[';
                i_ += array ? 2 : 1;
                if (const std::size_t parts = key(0)) {
                    table = parts + (array ? 1 : 0);
                    reach(table);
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
            // A comment, or what the scan could not follow: the library
            // stops there with its message, so the next line is as good a
            // place as any to go on counting.
            while (!at_end() && peek() != '\n')
                ++i_;
            if (!at_end())
                step();
        }
        return deepest_;
    }

private:
    bool at_end() const { return i_ >= t_.size(); }
    char peek(std::size_t k = 0) const { return i_ + k < t_.size() ? t_[i_ + k] : '\0'; }
    void step()
    {
        line_ += t_[i_] == '\n';
        ++i_;
    }
    bool too_deep() const { return deepest_.depth > limit_; }
    void reach(std::size_t depth)
    {
        if (depth > deepest_.depth)
            deepest_ = {depth, line_};
    }

    void blanks()
    {
        while (peek() == ' ' || peek() == '\t')
            ++i_;
    }

    // Blanks, comments and line ends, as an array may hold between its values.
    void space()
    {
        for (;;) {
            blanks();
            if (peek() == '#')
                while (!at_end() && peek() != '\n')
                    ++i_;
            if (at_end() || (peek() != '\n' && peek() != '\r'))
                return;
            step();
        }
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
                    step();
                    if (!at_end())
                        step();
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
            if (escapes && peek() == '\\' && peek(1) != '\n')
                i_ += 2;
            else if (peek() == quote)
                return ++i_, true;
            else
                ++i_;
        }
        return false;
    }

    // The parts of a dotted key (or a table's name) below `depth`; 0 where
    // none stands. It stops at a part beyond the limit.
    std::size_t key(std::size_t depth)
    {
        std::size_t parts = 0;
        while (depth + parts <= limit_) {
            blanks();
            if (peek() == '"' || peek() == '\'') {
                if (!string())
                    return 0;
            } else {
                const std::size_t start = i_;
                while (!at_end() && !ends_bare_key(peek()))
                    ++i_;
                if (i_ == start)
                    return 0;
            }
            ++parts;
            blanks();
            if (peek() != '.')
                return parts;
            ++i_;
        }
        return parts;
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
        if (peek() == '[') {
            ++i_;
            for (;;) {
                space();
                if (peek() == ']')
                    return ++i_, true;
                if (!value(depth + 1))
                    return false;
                space();
                if (peek() == ',')
                    ++i_;
                else if (peek() == ']')
                    return ++i_, true;
                else
                    return false;
            }
        }
        if (peek() == '{') {
            ++i_;
            for (;;) {
                // An inline table is one line; across lines the scan only
                // counts, and the library refuses it.
                space();
                if (peek() == '}')
                    return ++i_, true;
                const std::size_t parts = key(depth);
                if (parts == 0)
                    return false;
                reach(depth + parts);
                blanks();
                if (too_deep() || peek() != '=')
                    return false;
                ++i_;
                if (!value(depth + parts))
                    return false;
                space();
                if (peek() == ',')
                    ++i_;
                else if (peek() == '}')
                    return ++i_, true;
                else
                    return false;
            }
        }
        // A number, a date, a boolean: whatever stands up to the value's end.
        const std::size_t start = i_;
        while (!at_end() && !ends_scalar(peek()))
            ++i_;
        return i_ > start;
    }

    std::string_view t_;
    std::size_t limit_;
    std::size_t i_ = 0;
    std::size_t line_ = 1;
    toml_nesting deepest_;
};

}  // namespace

toml_nesting scan_toml_nesting(std::string_view text, std::size_t limit) { return scanner(text, limit).run(); }
