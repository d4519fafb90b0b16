#include "batch/formats.h"

#include <algorithm>

namespace {

struct format_entry {
    const char* name;
    bool set_formats::*flag;
};

constexpr format_entry formats[] = {
    {"hex", &set_formats::hex}, {"csv", &set_formats::csv}, {"jsonl", &set_formats::jsonl}, {"bin", &set_formats::bin}};

}  // namespace

bool parse_formats(const std::string& text, set_formats& f, std::string& error)
{
    set_formats picked{false, false, false, false};
    std::size_t start = 0;
    bool any = false;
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
    names.emplace_back(svh_file);
    names.emplace_back(vh_file);
    names.emplace_back(summary_file);
    return names;
}

std::vector<std::string> every_set_file_name()
{
    const set_formats all{true, true, true, true};
    std::vector<std::string> names = set_file_names(all, vector_layout{word_packing::re_im, default_input_bits});
    for (const std::string& n : hex_file_names(vector_layout{word_packing::split, default_input_bits}))
        names.push_back(n);
    return names;
}
