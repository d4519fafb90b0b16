/*
 * Turns a list of format words into flags, and flags plus a layout into the file names of a set.
 * One table ties each word to its flag and serves both parsing and listing, so the two agree. The
 * list of names for recognising a set is built by running the per-set list over both packings, so
 * a file added there under a format or for every set reaches it too.
 */
#include "batch/formats.h"

#include <algorithm>

#include "fft/datapath.h"
#include "fft/ranks.h"
#include "formats/coe_files.h"

namespace {

struct format_entry {
    const char* name;
    // A pointer to member, so the constant table can pick a flag in whichever set_formats is at
    // hand.
    bool set_formats::*flag;
};

constexpr format_entry formats[] = {
    {"hex", &set_formats::hex}, {"csv", &set_formats::csv}, {"jsonl", &set_formats::jsonl}, {"bin", &set_formats::bin}};

}  // namespace

bool parse_formats(const std::string& text, set_formats& f, std::string& error)
{
    // Work on a copy: f is assigned only after every word has passed, so a refused list leaves it
    // untouched.
    set_formats picked{false, false, false, false, f.trace, f.ranks};
    std::size_t start = 0;
    bool any = false;
    // With <=, an empty text or a trailing comma still yields an empty word, which is refused.
    // "hex,bin" gives "hex" with start 4, then "bin" with start 8, past the size 7.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string word = text.substr(start, comma - start);
        const auto entry = std::find_if(std::begin(formats), std::end(formats),
                                        [&](const format_entry& e) { return word == e.name; });
        if (entry == std::end(formats)) {
            error = "\"" + word + "\" is not a format: give one or more of hex, csv, jsonl, bin, separated by commas";
            return false;
        }
        picked.*(entry->flag) = true;
        any = true;
        start = comma + 1;
    }
    if (!any) {
        error = "no format: give one or more of hex, csv, jsonl, bin";
        return false;
    }
    f = picked;
    return true;
}

std::vector<std::string> format_names(const set_formats& f)
{
    std::vector<std::string> names;
    for (const format_entry& e : formats)
        if (f.*(e.flag))
            names.emplace_back(e.name);
    return names;
}

std::vector<std::string> set_file_names(const set_formats& f, const vector_layout& l)
{
    std::vector<std::string> names;
    // Assigns rather than appends, so this has to stay ahead of the other formats.
    if (f.hex)
        names = hex_file_names(l);
    if (f.csv)
        names.emplace_back(csv_file);
    if (f.jsonl)
        names.emplace_back(records_file);
    if (f.bin) {
        names.emplace_back(binary_file);
        names.emplace_back(binary_sidecar_file);
    }
    names.push_back(coe_file_name(coe_memory::cosine, l.points, l.phase_fraction_bits));
    names.push_back(coe_file_name(coe_memory::sine, l.points, l.phase_fraction_bits));
    if (f.trace) {
        names.emplace_back(trace_file);
        names.emplace_back(phase_file);
    }
    if (f.ranks)
        for (const std::string& n : inside_file_names(l))
            names.push_back(n);
    if (l.per_frame_exponent)
        names.emplace_back(exponents_file);
    if (l.described)
        names.emplace_back(datapath_file);
    names.emplace_back(svh_file);
    names.emplace_back(vh_file);
    names.emplace_back(manifest_file);
    names.emplace_back(summary_file);
    return names;
}

std::vector<std::string> every_set_file_name()
{
    // The ROM, trace and rank files are not among them: fft16 writes files of
    // those names too, and a folder of its files is no set.
    const set_formats all{true, true, true, true, false, false};
    std::vector<std::string> names;
    for (word_packing p : {word_packing::re_im, word_packing::split}) {
        vector_layout l{p, default_input_bits, default_points, rank_count(default_points)};
        l.per_frame_exponent = l.described = true;  // exponents.hex and datapath.toml too
        // These names are filtered out by exact spelling, so they must come out the same as those
        // set_file_names builds for this layout.
        const std::vector<std::string> rom = {coe_file_name(coe_memory::cosine, l.points),
                                              coe_file_name(coe_memory::sine, l.points)};
        // Both packings share many names; the first find keeps each once, in order of first
        // appearance.
        for (const std::string& name : set_file_names(all, l))
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                std::find(rom.begin(), rom.end(), name) == rom.end())
                names.push_back(name);
    }
    return names;
}
