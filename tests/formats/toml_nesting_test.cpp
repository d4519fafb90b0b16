/*
 * Holds scan_toml_nesting, which finds how deep a TOML text nests and on which line, to the tree
 * toml++ builds from the same text. Short texts are checked against both hand-written figures and
 * that tree; very deep and malformed ones go to the scan alone. The scan's second argument is the
 * depth limit, set to 100 where the full depth is wanted and to 4 where the scan has to stop
 * early.
 */
#include <gtest/gtest.h>

#include <string>
#include <toml++/toml.h>
#include <utility>
#include <vector>

#include "formats/toml_nesting.h"

namespace {

// The depth of the library's own tree of a text, walked without recursion.
std::size_t tree_depth(const toml::table& doc)
{
    std::size_t deepest = 0;
    // The document itself is depth 0, so a top-level key is at 1.
    std::vector<std::pair<const toml::node*, std::size_t>> open{{&doc, 0}};
    while (!open.empty()) {
        // Taken as a copy, since pop_back destroys the entry and the emplace_back calls below may
        // move the vector's storage.
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        // Values that are neither table nor array add nothing, nor do empty ones: x = {} stays at
        // 1.
        if (const toml::table* t = node->as_table())
            for (const auto& [key, child] : *t)
                open.emplace_back(&child, depth + 1);
        else if (const toml::array* a = node->as_array())
            for (const toml::node& child : *a)
                open.emplace_back(&child, depth + 1);
    }
    return deepest;
}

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

TEST(scan_toml_nesting, gives_the_depth_of_the_tree_and_its_line)
{
    for (const auto& c : cases) {
        const toml_nesting n = scan_toml_nesting(c.text, 100);
        EXPECT_EQ(n.depth, c.depth) << c.text;
        EXPECT_EQ(n.line, c.line) << c.text;
        // The library's tree of the same text is as deep.
        const toml::table doc = toml::parse(c.text);
        // Guards the hand-written depths too: a wrong figure in the table fails here.
        EXPECT_EQ(tree_depth(doc), c.depth) << c.text;
    }
}

TEST(scan_toml_nesting, stops_one_level_beyond_the_limit)
{
    std::string keys = "[datapath]\n";
    for (int k = 0; k < 50000; ++k)
        keys += "a.";
    keys += "b = 1\n";
    std::string header = "\n\n[";
    for (int k = 0; k < 30000; ++k)
        header += "a.";
    header += "b]\n";
    // These braces are never closed, so the scan has to answer from the opening ones.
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
        const toml_nesting n = scan_toml_nesting(d.text, 4);
        EXPECT_EQ(n.depth, 5u) << d.text.substr(0, 40);
        EXPECT_EQ(n.line, d.line) << d.text.substr(0, 40);
    }
}

TEST(scan_toml_nesting, counts_on_after_what_is_no_toml)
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
        const toml_nesting n = scan_toml_nesting(t, 100);
        // Only a lower bound: b.c.d.e.f has five parts, and a broken first line such as [a may
        // leave a level open above them.
        EXPECT_GE(n.depth, 5u) << t;
        EXPECT_EQ(n.line, 2u) << t;
    }
}

}  // namespace
