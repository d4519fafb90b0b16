// How deeply a TOML text nests, found by a scan of the text alone. The TOML
// library recurses once a level while it parses and while it frees its
// tables, and only its arrays have a depth limit: a line of 50,000 dotted key
// parts overflows the stack. So a configuration text is scanned first and
// refused when it nests beyond a limit, before the library reads it.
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

struct toml_nesting {
    std::size_t depth = 0;  // the deepest level, or limit + 1 where the scan stopped
    std::size_t line = 0;   // the line (from 1) where it is first reached; 0 for an empty text
};

// The scan stops at the first level beyond `limit`.
toml_nesting scan_toml_nesting(std::string_view text, std::size_t limit);
