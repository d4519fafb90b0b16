// fft-vectors (also under its earlier name fft16-vectors): runs the bit-exact
// datapath of N points silently over many frames and writes the vector files
// HDL testbenches load. This front end only parses the options; the run
// itself is run_batch (batch/run.h).
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "analysis/report.h"
#include "batch/run.h"
#include "batch/tool_options.h"
#include "fft_version.h"
#include "formats/whole_files.h"

namespace {

constexpr const char* version = FFT_VERSION;

volatile std::sig_atomic_t interrupted = 0;
void on_signal(int sig) { interrupted = sig; }

// N = 4^k from 16 to 4096, as the datapath description takes it.
const CLI::Validator point_count(
    [](std::string& s) -> std::string {
        uint64_t v = 0;
        if (!parse_whole(s, v) || v > UINT32_MAX || !is_supported_points(static_cast<uint32_t>(v)))
            return shown_value(s) + " is not a point count: N is a power of 4 from " + std::to_string(min_points) + " to " +
                   std::to_string(max_points) + " (16, 64, 256, 1024, 4096)";
        return {};
    },
    "N");

int parse_and_run(int argc, char** argv)
{
    // A file past the size limit (ulimit -f) fails its write and the run
    // removes its set; a reader gone (of the help, of the messages) is a
    // stream that cannot be written, not the end of the run.
    write_errors_instead_of_signals();
    CLI::App app{"Runs the bit-exact N-point datapath over many frames and writes a vector set into --out DIR: "
                 "$readmemh files (input.hex, output.hex), vectors.csv, frames.jsonl, the ROM files of the "
                 "phase factors, summary.json and the testbench headers vectors.svh and vectors.vh, swapped in "
                 "whole when every file is complete. fft16-vectors is the same program.",
                 set_tool};
    batch_options o;
    std::string stimulus, packing = "re-im";
    auto* source = app.add_option_group("source", "where the frames come from (one of)");
    source->add_option("--input", o.input_path,
                       "file of frames: 2 N decimal numbers a frame (re, im of samples 0 to N-1)")
        ->check(CLI::ExistingFile);
    auto* stimulus_opt = source->add_option("--stimulus", stimulus, "built-in stimulus")
                             ->check(CLI::IsMember(stimulus_names()));
    source->require_option(1);
    app.add_option("--frames", o.frames, "frames of the stimulus")
        ->capture_default_str()->check(whole_number(1, uint64_t{1} << 40))->needs(stimulus_opt);
    app.add_option("--seed", o.seed, "seed of the stimulus generator")
        ->capture_default_str()->check(whole_number(0, UINT64_MAX))->needs(stimulus_opt);
    app.add_option("--amplitude", o.amplitude, "scale of the stimulus")
        ->capture_default_str()->check(finite_number(0.0, 16.0))->needs(stimulus_opt);
    app.add_option("--out", o.out_dir,
                   "the set's own directory: created if missing, replaced as a whole; new, empty or an earlier set")
        ->required()
        ->check(not_empty);
    app.add_option("--packing", packing, "re-im: {re, im} a word; im-re: {im, re}; split: input_re.hex, ...")
        ->capture_default_str()->check(CLI::IsMember({"re-im", "im-re", "split"}));
    app.add_option("--input-width", o.input_bits,
                   "bits of an input part in the hex files, from the datapath's --input-bits (16, Q1.15, by "
                   "default) to 32 (default: the datapath's; for a stimulus, what its values need); a value the "
                   "words cannot hold stops the run")
        ->check(whole_number(min_width, max_input_bits));
    std::string formats = default_formats;
    app.add_option("--formats", formats,
                   "files of the set: any of hex (input.hex, output.hex), csv (vectors.csv), jsonl (frames.jsonl), "
                   "bin (vectors.bin, vectors.bin.json), separated by commas; the ROM files, summary.json, "
                   "vectors.svh and vectors.vh come with every set")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& s) {
                set_formats f;
                std::string error;
                return parse_formats(s, f, error) ? std::string() : error;
            },
            "LIST"));
    app.add_flag("--trace", o.formats.trace,
                 "also trace.dat (every butterfly's inputs, frame after frame) and phase.dat (its phase "
                 "factors, the same for every frame), as fft16 writes them");
    app.add_flag("--ranks", o.formats.ranks,
                 "also the words inside the transform: rank<r>.hex, the data vector after rank r in memory-address "
                 "order, and output_reversed.hex, the spectrum before its reordering");
    app.add_flag("--fail-on-wrap", o.fail_on_wrap, "exit with status 3 when any frame wrapped (or saturated)");
    app.add_flag("--force-size", o.force_size,
                 "write the set even when its estimated size is past the free space of its disk (refused by "
                 "default, with the formats and frames that would fit)");
    app.add_flag("--quiet", o.quiet, "no progress bar");
    app.add_flag("--sync", o.sync,
                 "make the commit durable: every file and the set's directory are on the disk before the set "
                 "takes its name, and the rename after it (a power loss then leaves the earlier set or the new one)");
    app.add_option("--threads", o.threads,
                   "threads that run the frames (default 0: every core); the files are the same for any number")
        ->capture_default_str()
        ->check(whole_number(0, 1024));
    auto* report_opt = app.add_option("--report", o.report_path,
                                      "write the accuracy report to this file: FILE.html the page, FILE.svg its plots alone")
                           ->check(not_empty)
                           ->check(report_name_error);
    auto* report_frame_opt =
        app.add_option("--report-frame", o.report_frame,
                       "frame whose spectra the report shows (default: the worst whose spectrum is neither flat nor one bin)")
            ->check(whole_number(0, UINT64_MAX))
            ->needs(report_opt);
    app.add_flag("--sweep", o.sweep, "also run random frames at amplitudes 0.05, 0.10, ..., 1.00 (see summary.json)");
    app.add_option("--sweep-frames", o.sweep_frames, "frames at each amplitude of --sweep")
        ->capture_default_str()->check(whole_number(1, uint64_t{1} << 32));
    // A vector-only batch goes without the figures: faster, and no temporary
    // file of the figures beside the set.
    app.add_flag("--no-accuracy", o.no_accuracy,
                 "no accuracy figures: vector files and wrap counts only, in constant memory")
        ->excludes(report_opt)
        ->excludes("--sweep");
    // The datapath: N and every other field, from --config and the options
    // over it; a set of another datapath than the default carries its
    // description (datapath.toml, summary.json, the headers).
    datapath_options dp;
    add_datapath_options(app, dp);
    dp.points_opt->check(point_count);
    app.set_version_flag("--version", version);
    add_examples(app, {{"fft-vectors --stimulus mix --frames 100 --out set",
                        "100 frames of every stimulus kind through fft16's 16-point datapath"},
                       {"fft-vectors --points 64 --input-bits 18 --rounding convergent --stimulus random --frames 1000 "
                        "--ranks --out set64",
                        "a 64-point datapath of 18-bit samples, with the words after every rank"},
                       {"fft-vectors --config my.toml --input frames.dat --out myset --report myset.html",
                        "the datapath of my.toml on frames of your own, with the accuracy report page"}});
    // 0 for --help and --version, 2 for a usage error, 1 for help unwritten.
    if (const std::optional<int> ended = parse_tool_options(app, argc, argv))
        return *ended;

    o.version = version;
    std::string error;
    if (!resolve_datapath(dp, o.datapath, error)) {
        std::fprintf(stderr, "%s: %s\n", set_tool, error.c_str());
        return batch_usage;
    }
    // The command line the set records leaves out --threads: a set is the
    // same file for file whatever the number of threads that made it.
    for (int k = 0; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--threads" && k + 1 < argc)
            ++k;
        else if (a.rfind("--threads=", 0) != 0)
            o.arguments.push_back(a);
    }
    o.from_stimulus = !stimulus.empty();
    if (o.from_stimulus)
        parse_stimulus(stimulus, o.kind);
    parse_packing(packing, o.packing);
    std::string unused;
    parse_formats(formats, o.formats, unused);
    o.report_frame_given = report_frame_opt->count() > 0;

    // Before the first temporary exists, so that an interruption always finds the handler.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    o.interrupted = &interrupted;
    return run_batch(o);
}

}  // namespace

int main(int argc, char** argv)
{
    // The one place memory running out (or any other exception, from any of
    // the run's threads) is caught: the run has unwound by now, and the set
    // it was writing has been removed on the way.
    try {
        return parse_and_run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr,
                     "%s: out of memory; no file was written, and any earlier set is as it was. Fewer --threads, "
                     "and --no-accuracy (no figures), need less\n",
                     set_tool);
        return batch_failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the run failed: %s; no file was written, and any earlier set is as it was\n",
                     set_tool, e.what());
        return batch_failed;
    }
}
