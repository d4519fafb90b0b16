#include "batch/summary.h"

#include "batch/formats.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

json part_format(const vector_layout& l, int part_bits, const std::string& format)
{
    return json{{"part_bits", part_bits},
                {"word_bits", word_bits(l, part_bits)},
                {"hex_digits", hex_digits(word_bits(l, part_bits))},
                {"format", format}};
}

json summary_head(const summary_writer& s, const run_description& run)
{
    const vector_layout& l = s.layout;
    json j;
    j["tool"] = "fft16-vectors";
    j["version"] = run.version;
    j["command_line"] = run.command_line;
    j["arguments"] = run.arguments;
    j["n"] = frame_points;
    j["frames"] = s.frames;
    if (run.from_stimulus) {
        j["source"] = "stimulus";
        j["stimulus"] = stimulus_name(run.kind);
        j["seed"] = run.seed;
        j["amplitude"] = run.amplitude;
        if (run.kind == stimulus_kind::mix) {
            json kinds = json::object();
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
    j["input"] = part_format(l, l.input_part_bits, input_format(l.input_part_bits));
    j["input"]["widened"] = run.input_widened;
    j["input"]["width_reason"] = run.input_width_reason;
    // A value the words cannot hold stops the run, so no part is ever cut;
    // the count stays for readers of earlier sets.
    j["input"]["parts_cut"] = 0;
    j["output"] = part_format(l, output_part_bits,
                              "DFT / " + std::to_string(frame_points) + " in Q2.15, " +
                                  std::to_string(output_part_bits) + " bits, bins in natural order");
    j["words"] = s.frames * frame_points;

    const wrap_totals& w = s.wraps;
    json by = json::array();
    for (int b = 0; b < butterflies; ++b)
        by.push_back(json{{"butterfly", b},
                          {"rank", b / 4},
                          {"adder_frames", w.adder_frames[b]},
                          {"multiplier_frames", w.multiplier_frames[b]}});
    j["wraps"] = json{{"frames_wrapped", w.frames_wrapped},
                      {"frames_with_adder_wraps", w.frames_with_adder_wraps},
                      {"frames_with_multiplier_wraps", w.frames_with_multiplier_wraps},
                      {"adder_wraps", w.adder_wraps},
                      {"multiplier_wraps", w.multiplier_wraps},
                      {"fail_on_wrap", run.fail_on_wrap},
                      {"by_butterfly", by}};
    for (const auto& [name, value] : run.sections)
        j[name] = value;
    return j;
}

}  // namespace

bool open_summary(summary_writer& s, output_set& set, const vector_layout& layout, std::string& error)
{
    s = summary_writer{};
    s.layout = layout;
    s.file = add_set_file(set, summary_file, error);
    return s.file != nullptr;
}

void add_summary_frame(summary_writer& s, const batch_frame& f)
{
    ++s.frames;
    if (f.from_stimulus)
        ++s.frames_of_kind[static_cast<int>(f.kind)];
    wrap_totals& w = s.wraps;
    w.adder_wraps += f.adder_wraps;
    w.multiplier_wraps += f.multiplier_wraps;
    w.frames_wrapped += frame_wrapped(f);
    w.frames_with_adder_wraps += f.adder_wraps != 0;
    w.frames_with_multiplier_wraps += f.multiplier_wraps != 0;
    for (int b = 0; b < butterflies; ++b) {
        w.adder_frames[b] += (f.adder_wrap_butterflies >> b) & 1u;
        w.multiplier_frames[b] += (f.multiplier_wrap_butterflies >> b) & 1u;
    }
}

void finish_summary(summary_writer& s, const run_description& run)
{
    write_text(*s.file, summary_head(s, run).dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

std::vector<std::string> files_listed_in_summary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Without exceptions: a damaged or foreign file lists nothing.
    const json j = json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (!j.is_object() || j.value("tool", "") != "fft16-vectors" || !j.contains("files") || !j["files"].is_array())
        return names;
    for (const json& name : j["files"])
        if (name.is_string())
            names.push_back(name.get<std::string>());
    return names;
}
