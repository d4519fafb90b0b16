#include <gtest/gtest.h>

#include <string>
#include <toml++/toml.h>

#include "formats/toml_scan.h"
#include "tests/formats/toml_tree.h"

namespace {

const struct {
    const char* text;
    std::size_t depth, line;
} cases[] = {
    {"", 0, 0},
    {"# nothing\n\n", 0, 0},
    {"a = 1\n", 1, 1},
    {"[datapath]\npoints = 16\nscaling = [2, 2]\n", 3, 3},
    {"a.b.c = 1\n", 3, 1},
    {"[t]\na.b.c = 1\n", 4, 2},
    {"[a.b]\n[c]\nd = 1\n", 2, 1},
    {"[[a.b]]\nc = 1\n", 4, 2},
    // a table under an array of tables is in its last element, a level down
    {"[[a]]\n[a.b]\nc = 1\n", 4, 3},
    {"[[a]]\n[[a.b]]\nc = 1\n[a.d]\n", 5, 3},
    {"[['a']]\n[\"\\u0061\".b]\n[\"a\\\"\".b]\n", 3, 2},
    {"x = [[1], [[2]]]\n", 4, 1},
    {"x = []\n", 1, 1},
    {"x = {}\n", 1, 1},
    {"x = {a.b = {c = [1]}}\n", 5, 1},
    {"x = [{a = 1}, {b.c = 2}]\n", 4, 1},
    // quoted parts with dots and brackets are one part; strings hide everything
    {"\"a.b\".'c[d' = \"x.y = [[[\"\n", 2, 1},
    {"s = '''\n[[[[a.b.c]]]]\n''' \n", 1, 1},
    {"s = \"\"\"\n\\\"\"\" a.b.c.d = 1\n\"\"\"\"\"\nt.u = 1\n", 2, 4},
    {"a = [\n  1, # a comment ] {\n  [2, 3],\n]\n", 3, 3},
    {" [ a . b . c ] \n", 3, 1},
    {"\xEF\xBB\xBF[a]\nb.c = 1\n", 3, 2},
    {"a = 1979-05-27 07:32:00Z\nb.c = inf\n", 2, 2},
    {"a = \"x\"\r\nb.c = 1\r\n", 2, 2},
};

TEST(scan_toml, gives_the_depth_of_the_tree_and_its_line)
{
    for (const auto& c : cases) {
        const toml_scan n = scan_toml(c.text, 100);
        EXPECT_EQ(n.depth, c.depth) << c.text;
        EXPECT_EQ(n.line, c.line) << c.text;
        EXPECT_EQ(n.stray_line, 0u) << c.text;
        // The library's tree of the same text is as deep.
        const toml::table doc = toml::parse(c.text);
        EXPECT_EQ(toml_tree_depth(doc), c.depth) << c.text;
    }
}

TEST(scan_toml, stops_one_level_beyond_the_limit)
{
    std::string keys = "[datapath]\n";
    for (int k = 0; k < 50000; ++k)
        keys += "a.";
    keys += "b = 1\n";
    std::string header = "\n\n[";
    for (int k = 0; k < 30000; ++k)
        header += "a.";
    header += "b]\n";
    std::string inline_tables;
    for (int k = 0; k < 20000; ++k)
        inline_tables += "{a = ";
    const struct {
        std::string text;
        std::size_t line;
    } deep[] = {
        {keys, 2},
        {header, 3},
        {"x = " + std::string(100000, '[') + std::string(100000, ']') + "\n", 1},
        {"\n\nx = " + inline_tables + "\n", 3},
        {"x = {a = {b = {c = {d = 1}}}}\n", 1},
        {"[a.b.c]\nd = [[1]]\n", 2},
    };
    for (const auto& d : deep) {
        const toml_scan n = scan_toml(d.text, 4);
        EXPECT_EQ(n.depth, 5u) << d.text.substr(0, 40);
        EXPECT_EQ(n.line, d.line) << d.text.substr(0, 40);
    }
}

TEST(scan_toml, counts_on_after_what_is_no_toml)
{
    // A line the scan cannot follow is the library's to refuse; the lines
    // after it still count, so that nothing deep hides behind a fault.
    const char* texts[] = {
        "a = {x = }\nb.c.d.e.f = 1\n",
        "a = \"open\nb.c.d.e.f = 1\n",
        "= 1\nb.c.d.e.f = 1\n",
        "[a\nb.c.d.e.f = 1\n",
    };
    for (const char* t : texts) {
        const toml_scan n = scan_toml(t, 100);
        EXPECT_GE(n.depth, 5u) << t;
        EXPECT_EQ(n.line, 2u) << t;
    }
}

TEST(scan_toml, finds_the_first_byte_that_is_not_ascii_where_none_may_be)
{
    // E9 is U+00E9 (two bytes); strings and comments may hold any character,
    // keys, values and the rest of a line none but ASCII, nor the character
    // after a backslash (or after a line-ending backslash's white space).
#define E9 "\xC3\xA9"
    const struct {
        const char* text;
        std::size_t line;
    } strays[] = {
        {"a = \"" E9 "\" # " E9 "\n'" E9 "' = '" E9 "'\n", 0},
        {"[\"" E9 "\"] # " E9 "\n[[b]] # " E9 "\n", 0},
        {"a = \"\"\"\n" E9 "\\u00e9 " E9 "\"\"\"\nb = '''\\" E9 "'''\n", 0},
        {"a = [\n  1, # " E9 "\n]\n", 0},
        {"\xEF\xBB\xBF" "a = 1\n", 0},
        {"\n\n[a] x # " E9 "\n", 0},  // the library stops at the x
        {E9 " = 1\n", 1},
        {"a = 1\nb." E9 " = 1\n", 2},
        {"a = 1" E9 "\n", 1},
        {"a = \"x\"" E9 "\n", 1},
        {"a = \"x\" " E9 " # " E9 "\n", 1},
        {"[a] \xE3\x80\x80\n", 1},  // U+3000, a space in other texts, not in TOML
        {"a = \"\\" E9 "\"\n", 1},
        {"a = \"\"\"\\  \n\n  " E9 "\"\"\"\n", 3},
        {"a = [\n  1,\n  \xEF\xB3\xBF]\n", 3},  // U+FCFF
        {"x = {a = 1, " E9 " = 2}\n", 1},
    };
#undef E9
    for (const auto& c : strays)
        EXPECT_EQ(scan_toml(c.text, 100).stray_line, c.line) << c.text;
}

}  // namespace
