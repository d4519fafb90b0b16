/*
 * Collects the figures of a batch while its frames go by and writes them as one JSON object at the
 * end. Opening resets the writer, sizes the per-butterfly counters from the plan and adds the file
 * to the set; each frame then only raises counters, and finishing combines them with the run's
 * description. The calls must come in that order, because adding a frame indexes the sized
 * counters and finishing writes through the file pointer. A separate reader takes the file list
 * back out of an existing summary and treats unusable content as an empty list.
 */
#include "batch/summary.h"

#include "batch/formats.h"
#include "fft/ranks.h"
#include "formats/coe_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// The hexadecimal digit count is taken from the whole word, not from one part, so it matches the
// width of a packed line.
json part_format(const vector_layout& l, int part_bits, const std::string& format)
{
    return json{{"part_bits", part_bits},
                {"word_bits", word_bits(l, part_bits)},
                {"hex_digits", hex_digits(word_bits(l, part_bits))},
                {"format", format}};
}

// The members appear in the order they are assigned, since ordered_json keeps insertion order;
// moving a line here moves the member in the file.
json summary_head(const summary_writer& s, const run_description& run)
{
    const vector_layout& l = s.layout;
    json j;
    j["tool"] = set_tool;
    j["version"] = run.version;
    j["command_line"] = run.command_line;
    j["arguments"] = run.arguments;
    j["n"] = l.points;
    j["ranks"] = l.ranks;
    j["butterflies"] = s.butterfly_rank.size();
    j["frames"] = s.frames;
    if (run.from_stimulus) {
        j["source"] = "stimulus";
        j["stimulus"] = stimulus_name(run.kind);
        j["seed"] = run.seed;
        j["amplitude"] = run.amplitude;
        if (run.kind == stimulus_kind::mix) {
            json kinds = json::object();
            // The six real kinds have the values 0 to 5. A mixed run's frames are counted under
            // the kind each one took, so mix itself, value 6, is left out.
            for (int k = 0; k < 6; ++k)
                kinds[stimulus_name(static_cast<stimulus_kind>(k))] = s.frames_of_kind[k];
            j["frames_of_kind"] = kinds;
        }
    } else {
        j["source"] = "file";
        j["input_file"] = run.input_path;
    }
    j["formats"] = run.formats;
    j["files"] = run.files;
    j["packing"] = packing_name(l.packing);
    j["input"] = part_format(l, l.input_part_bits, input_format(l, l.input_part_bits));
    j["input"]["widened"] = run.input_widened;
    j["input"]["width_reason"] = run.input_width_reason;
    // A value the words cannot hold stops the run, so no part is ever cut;
    // the count stays for readers of earlier sets.
    j["input"]["parts_cut"] = 0;
    j["output"] = part_format(l, l.output_part_bits,
                              spectrum_value(l) + " in " + output_format(l) + ", " +
                                  std::to_string(l.output_part_bits) + " bits, bins in " + bin_order(l));
    // frames is 64 bits wide, so the product is too: 1000 frames of 1024 points give 1024000
    // words.
    j["words"] = s.frames * l.points;
    j["rom"] = json{{"data_width", l.phase_fraction_bits},
                    {"depth", l.points},
                    {"cos", json{{"file", coe_file_name(coe_memory::cosine, l.points, l.phase_fraction_bits)},
                                 {"component", coe_component_name(coe_memory::cosine, l.points)}}},
                    {"sin", json{{"file", coe_file_name(coe_memory::sine, l.points, l.phase_fraction_bits)},
                                 {"component", coe_component_name(coe_memory::sine, l.points)}}}};
    if (run.trace)
        j["trace"] = json{{"trace", trace_file},
                          {"phase", phase_file},
                          {"trace_lines_per_frame", 2 * trace_record_count(l.points)},
                          {"phase_lines", phase_record_count(l.points)}};
    if (run.ranks) {
        json ranks = json::array();
        for (uint32_t r = 0; r < l.ranks; ++r)
            ranks.push_back(rank_file_names(l, r));
        j["rank_vectors"] = json{{"order", "memory address"},
                                 {"ranks", ranks},
                                 {"reversed", reversed_file_names(l)},
                                 {"part_bits", l.output_part_bits},
                                 {"word_bits", word_bits(l, l.output_part_bits)},
                                 {"hex_digits", hex_digits(word_bits(l, l.output_part_bits))}};
    }

    const wrap_totals& w = s.wraps;
    json by = json::array();
    // The position b is the butterfly's place in the plan's schedule, and all three vectors share
    // that index; open_summary gave them one size.
    for (std::size_t b = 0; b < s.butterfly_rank.size(); ++b)
        by.push_back(json{{"butterfly", b},
                          {"rank", s.butterfly_rank[b]},
                          {"adder_frames", w.adder_frames[b]},
                          {"multiplier_frames", w.multiplier_frames[b]}});
    j["wraps"] = json{{"frames_wrapped", w.frames_wrapped},
                      {"frames_with_adder_wraps", w.frames_with_adder_wraps},
                      {"frames_with_multiplier_wraps", w.frames_with_multiplier_wraps},
                      {"adder_wraps", w.adder_wraps},
                      {"multiplier_wraps", w.multiplier_wraps},
                      {"fail_on_wrap", run.fail_on_wrap},
                      {"by_butterfly", by}};
    // The counts keep their names for every reader; under saturation they
    // count the registers that saturated.
    if (l.described)
        j["wraps"]["overflow"] = l.saturating ? "saturate" : "wrap";
    if (l.saturating)
        j["wraps"]["frames_saturated"] = w.frames_wrapped;
    // These come last, and a section named like a member above replaces that member's value.
    for (const auto& [name, value] : run.sections)
        j[name] = value;
    return j;
}

}  // namespace

// Discards whatever s held before, so a writer can be opened anew. Returns false when the set
// gives no file, with error left to add_set_file; s must not be finished then.
bool open_summary(summary_writer& s, output_set& set, const vector_layout& layout, const fft_plan& plan,
                  std::string& error)
{
    s = summary_writer{};
    s.layout = layout;
    for (const butterfly_site& site : plan.schedule)
        s.butterfly_rank.push_back(site.rank);
    // One zeroed counter for each butterfly, needed before the first frame because
    // add_summary_frame indexes without a bounds check.
    s.wraps.adder_frames.assign(s.butterfly_rank.size(), 0);
    s.wraps.multiplier_frames.assign(s.butterfly_rank.size(), 0);
    s.file = add_set_file(set, summary_file, error);
    return s.file != nullptr;
}

// Adds one frame to the totals. A frame with 3 adder wraps and 2 multiplier wraps raises the wrap
// totals by 3 and 2, but each of the two frame counts by 1, so those two can add up to more than
// the number of frames.
void add_summary_frame(summary_writer& s, const batch_frame& f)
{
    ++s.frames;
    // Frames read from a file have no kind and leave these counts at zero.
    if (f.from_stimulus)
        ++s.frames_of_kind[static_cast<int>(f.kind)];
    wrap_totals& w = s.wraps;
    w.adder_wraps += f.adder_wraps;
    w.multiplier_wraps += f.multiplier_wraps;
    w.frames_wrapped += frame_wrapped(f);
    w.frames_with_adder_wraps += f.adder_wraps != 0;
    w.frames_with_multiplier_wraps += f.multiplier_wraps != 0;
    // Each entry is a butterfly's schedule index and adds one however often that butterfly
    // wrapped, so the counters hold frames, not wraps.
    for (uint32_t b : f.adder_wrap_butterflies)
        ++w.adder_frames[b];
    for (uint32_t b : f.multiplier_wrap_butterflies)
        ++w.multiplier_frames[b];
}

void finish_summary(summary_writer& s, const run_description& run)
{
    // Arguments and paths may hold bytes that are not UTF-8. The replace handler writes a
    // substitute character for them, where the default handler would throw and leave no summary.
    write_text(*s.file, summary_head(s, run).dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

std::vector<std::string> files_listed_in_summary(const std::string& path)
{
    // Without exceptions: a damaged or foreign file, or no file at all,
    // lists nothing.
    std::error_code ec;
    // The error_code form does not throw, and a directory of that name is turned away as well.
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail state set without end of file, and lists
    // nothing.
    if (!in && !in.eof())
        return {};
    // With exceptions off, malformed text gives a discarded value, which the is_object test below
    // rejects.
    const json j = json::parse(text, nullptr, false);
    std::vector<std::string> names;
    // The order of the tests matters: j is const, and operator[] on a const object is undefined
    // for an absent key, so contains comes before each access. Sets written under the earlier tool
    // name are accepted too.
    if (!j.is_object() || !j.contains("tool") || !j["tool"].is_string() ||
        (j["tool"] != set_tool && j["tool"] != earlier_set_tool) || !j.contains("files") || !j["files"].is_array())
        return names;
    // Entries that are not strings are passed over, and the rest of the list still counts.
    for (const json& name : j["files"])
        if (name.is_string())
            names.push_back(name.get<std::string>());
    return names;
}
