// Arbitrary bytes as a configuration file's text, through the model's reader
// of it (formats/datapath_file.h): it must refuse what it cannot take with a
// message, never crash. Checked against the TOML library's own reading of the
// same bytes: where the scan (formats/toml_scan.h) lets a text through and
// the library parses it, the library's tree is exactly as deep as the scan
// said; a text the scan refuses is refused; and a description the reader
// accepts is written back (datapath_toml) and read again as itself. The
// library itself is compiled in here, under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <toml++/toml.h>

#include "fft/datapath.h"
#include "formats/datapath_file.h"
#include "formats/toml_scan.h"
#include "tests/formats/toml_tree.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "datapath_toml_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const toml_scan n = scan_toml(text, max_datapath_nesting);

    datapath_config c;
    c.points = 64;
    const datapath_config before = c;
    std::string error;
    field_origins origins;
    const bool read = read_datapath_toml(text, "fuzz.toml", c, error, &origins);
    check(read || !error.empty(), "a refusal without a message");
    check(read || c == before, "a refused text changed the description");

    if (n.depth > max_datapath_nesting) {
        check(!read && error.find("nests deeper than") != std::string::npos, "a text too deep was read");
        return 0;
    }
    if (n.stray_line) {
        check(!read, "a text with a stray byte was read");
        return 0;
    }
    // Only now may the library read the text itself: its tree must be as
    // deep as the scan found.
    try {
        const toml::table doc = toml::parse(text);
        check(toml_tree_depth(doc) == n.depth, "the scan's depth is not the tree's");
    } catch (const toml::parse_error&) {
        check(!read, "a text the library refuses was read");
    }

    if (read && !check_datapath(c)) {
        datapath_config back;
        back.points = 1024;
        std::string why;
        check(read_datapath_toml(datapath_toml(c), "back.toml", back, why) && back == c,
              "a description written back reads differently");
    }
    return 0;
}
