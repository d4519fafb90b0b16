// The depth of the TOML library's own tree of a document, walked without
// recursion: what the scan of formats/toml_scan.h is held to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <toml++/toml.h>
#include <utility>
#include <vector>

inline std::size_t toml_tree_depth(const toml::table& doc)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const toml::node*, std::size_t>> open{{&doc, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        if (const toml::table* t = node->as_table())
            for (const auto& [key, child] : *t)
                open.emplace_back(&child, depth + 1);
        else if (const toml::array* a = node->as_array())
            for (const toml::node& child : *a)
                open.emplace_back(&child, depth + 1);
    }
    return deepest;
}
