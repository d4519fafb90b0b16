// fft-accuracy: datapath configurations compared on the same frames. Each
// configuration is a configuration file (or the default datapath); the
// options apply to every one over its file. The figures go to standard
// output as a table, and on request to a report page and a JSON file.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis/configuration_report.h"
#include "analysis/report.h"
#include "batch/set_size.h"
#include "batch/tool_options.h"
#include "fft_version.h"
#include "formats/whole_files.h"

namespace {

// "default" for the default datapath, else what the options and the
// default made of it: "64 points, 18-bit samples, 16-bit phase factors, convergent".
std::string configuration_name(const datapath_config& c)
{
    // The point count comes first and only when it is not default_points; the other differences
    // follow from configuration_label. A datapath that differs in its points alone, say 64, gives
    // "64 points", since a label of "default" is dropped.
    std::string name = c.points != default_points ? std::to_string(c.points) + " points" : std::string();
    if (const std::string label = configuration_label(c); label != "default")
        name += (name.empty() ? "" : ", ") + label;
    // Empty here means that neither part found a difference.
    return name.empty() ? "default" : name;
}

// The run's last line: frames, bytes written, and each configuration's
// overflowed frames and SQNR (analysis/metrics.h), with its reference.
std::string run_line(const design_frames& f, const std::vector<compared_configuration>& configs,
                     const std::vector<configuration_accuracy>& results, uint64_t written)
{
    // results[k] must belong to configs[k]: the two lists are joined by position alone, in the
    // order the configurations were given.
    std::string line = std::to_string(f.frames) + " frames, " + byte_size(written) + " written";
    for (std::size_t k = 0; k < configs.size(); ++k) {
        const configuration_accuracy& a = results[k];
        const bool saturating = a.config.overflow == overflow_mode::saturate;
        char db[32];
        std::snprintf(db, sizeof db, std::isfinite(a.clean_sqnr_db) ? "%.1f dB" : "%g dB", a.clean_sqnr_db);
        // With 3 of 100 frames wrapped this reads "3 frames wrapped, SQNR ... dB over the other
        // 97". When every frame overflowed there is no frame left to average, so "none" replaces
        // the number.
        line += "; " + configs[k].name + ": " + std::to_string(a.overflowed) + " frames " +
                (saturating ? "saturated" : "wrapped") + ", SQNR " +
                (a.overflowed == a.frames ? std::string("none") : std::string(db)) + " over the other " +
                std::to_string(a.frames - a.overflowed);
    }
    return line + " (against the exact DFT of the sample values, before the input quantiser)";
}

constexpr int status_usage = 2;  // 0 and 1 come from finish_tool

// Standard error keeps messages apart from the table, so standard output can be piped or saved.
void complain(const std::string& message) { std::fprintf(stderr, "fft-accuracy: %s\n", message.c_str()); }

// Arguments are joined by single spaces as they stand, without quoting, and the text ends up in
// the report as a record of the run.
std::string command_line(int argc, char** argv)
{
    std::string s;
    for (int k = 0; k < argc; ++k)
        s += (k ? " " : "") + std::string(argv[k]);
    return s;
}

// Every configuration is read, completed and checked before the first frame is made, so a mistake
// in the last one costs no computing. Anything wrong up to that point returns status_usage;
// afterwards the status is finish_tool's.
int run(int argc, char** argv)
{
    CLI::App app{"Compares datapath configurations on the same frames: SQNR, largest error, bias and gain error, "
                 "the rate of frames that overflowed, and the error of every bin, against the exact DFT of the "
                 "frames' sample values. Each CONFIG is a configuration file (a [datapath] table in TOML) or the "
                 "word default; the datapath options apply to every configuration, over its file. The figures "
                 "are printed as a table; --report writes them as a page, --json as JSON.",
                 "fft-accuracy"};
    std::vector<std::string> names;
    app.add_option("CONFIG", names, "configuration files, or default for the default datapath")->required();
    datapath_options datapath;
    add_datapath_options(app, datapath, false);
    frame_options frames;
    add_frame_options(app, frames);
    // Both paths stay empty unless their option is given. The second check on --report is a CLI11
    // validator: the string it returns is the error shown to the user, and an empty one accepts
    // the name.
    std::string report_path, json_path;
    app.add_option("--report", report_path, "the report: FILE.html the page, FILE.svg its plots and table")
        ->check(not_empty)
        ->check(CLI::Validator([](std::string& s) { return report_name_error(s); }, "FILE"));
    app.add_option("--json", json_path, "the figures of every configuration as JSON")->check(not_empty);
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no progress bar (one is drawn on standard error when it is a terminal)");
    app.set_version_flag("--version", FFT_VERSION);
    add_examples(app, {{"fft-accuracy --points 64 default my.toml",
                        "the datapath of my.toml beside the default one, on 100 random frames of 64 points"},
                       {"fft-accuracy --points 1024 --frames 200 default --rounding convergent",
                        "every configuration with convergent rounding over its file: here the default datapath"},
                       {"fft-accuracy --points 256 --stimulus tone --amplitude 0.9 default my.toml --report compare.html "
                        "--json compare.json",
                        "on tones near full scale, with the page and every figure as JSON"}});
    if (const std::optional<int> status = parse_tool_options(app, argc, argv))
        return *status;

    // The configuration, its origins and the error text are fresh for each name, so nothing from
    // one file carries over into the next.
    std::vector<compared_configuration> configs;
    for (const std::string& name : names) {
        datapath_config c;
        field_origins origins;
        std::string error;
        // The word default reads no file and leaves c at its initial values. A file that is itself
        // called default can still be named as ./default, because the comparison is on the exact
        // word.
        if (name != "default" && !read_datapath_file(name, c, error, &origins)) {
            complain(error);
            return status_usage;
        }
        // This must follow the file's reading, or the file would overwrite the options. The check
        // below then judges the combined values, whichever of the two a value came from.
        if (!apply_datapath_options(datapath, c, error, origins)) {
            complain(error);
            return status_usage;
        }
        if (const datapath_error e = check_datapath(c)) {
            // the file's name in front unless the message begins with it
            const std::string message = fault_message(e, origins);
            // For my.toml, a message that already starts with "my.toml:" is printed as it is, and
            // another gets "my.toml: " in front. rfind with position 0 matches only at the start,
            // so a name later in the message does not count.
            complain(name == "default" || message.rfind(name + ":", 0) == 0 ? message : name + ": " + message);
            return status_usage;
        }
        // A file keeps its path as its name, while the default is named after what the options
        // changed: "--points 64 default my.toml" compares "64 points" with "my.toml".
        configs.push_back({name == "default" ? configuration_name(c) : name, c});
    }
    // One set of frames: every configuration has the same N.
    for (const compared_configuration& c : configs)
        if (c.config.points != configs.front().config.points) {
            // Comparing with the first configuration is enough, since all that equal it equal each
            // other. CONFIG is required, so front() exists.
            complain(c.name + " has " + std::to_string(c.config.points) + " points and " + configs.front().name +
                     " " + std::to_string(configs.front().config.points) +
                     ": configurations are compared on the same frames; give --points");
            return status_usage;
        }
    // Made once and shared, so that differences in the figures come from the datapaths and not
    // from the samples.
    const design_frames f = make_frames(frames, configs.front().config.points);

    std::vector<configuration_accuracy> results;
    // The bar's total is the number of configurations, and compare_configurations gets the counter
    // to advance it. The results are assigned through the captured reference, because all the
    // output below reads them.
    with_progress(configs.size(), quiet, "configurations", [&](std::atomic<std::size_t>& done) {
        results = compare_configurations(configs, f, frames.threads, &done);
    });

    // The table is printed before the files are written, so a report that cannot be written does
    // not lose the figures.
    std::fputs(("fft-accuracy: " + frames_description(f) + "\n" + comparison_table(configs, results)).c_str(),
               stdout);
    const report_run run{"Datapath configurations on the same frames: " + frames_description(f),
                         command_line(argc, argv), std::string("fft-accuracy ") + FFT_VERSION};
    uint64_t written = 0;
    // Each entry pairs a path with a function that makes its text. The functions hold references
    // to f, configs, results and run, which therefore have to outlive this call. The newline is
    // added because dump() ends without one, and report_text takes the path because its ending
    // decides between page and plots.
    const int status =
        finish_tool("fft-accuracy",
                    {{json_path, [&] { return comparison_json(f, configs, results).dump(2) + "\n"; }},
                     {report_path, [&] { return report_text(comparison_report(run, f, configs, results), report_path); }}},
                    &written);
    // Only a successful run gets this line, as it reports the bytes written. It goes to standard
    // error to leave the table alone on standard output, and --quiet drops it along with the
    // progress bar.
    if (status == 0 && !quiet)
        std::fprintf(stderr, "fft-accuracy: %s\n", run_line(f, configs, results, written).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    return tool_main("fft-accuracy", argc, argv, run,
                     "fewer --frames need less (each configuration keeps every frame's words)");
}
