// A configuration text looked over before the TOML library reads it, for
// what the library cannot take safely:
// - nesting: it recurses once a level while it parses and while it frees its
//   tables, and only its arrays have a depth limit, so a line of 50,000
//   dotted key parts overflows the stack;
// - a byte that is not ASCII outside a string or a comment (or just after a
//   backslash in a string): TOML allows none there, and the library's test
//   of such a character for Unicode white space reaches code it marks
//   unreachable for some (U+00A1, U+FCFF), which is undefined behaviour.
//
// A level is the depth of a node in the document's tree, the document itself
// being 0: every part of a key or of a table's name is one (a.b.c = 1 is 3;
// inside [t], 4), an element of an array one more than the array, and an
// [[array.of.tables]] one more than its name for its element table. For a
// text the library accepts the scan gives the depth of its tree; where the
// text is no TOML the scan follows it as far as it can and goes on at the
// next line, so it never counts less than the library would build.
#pragma once

#include <cstddef>
#include <string_view>

struct toml_scan {
    std::size_t depth = 0;       // the deepest level, or limit + 1 where the scan stopped
    std::size_t line = 0;        // the line (from 1) where it is first reached; 0 for an empty text
    std::size_t stray_line = 0;  // the first line with a byte that is not ASCII where none may be; 0: none
};

// The scan stops at the first level beyond `limit`.
toml_scan scan_toml(std::string_view text, std::size_t limit);
