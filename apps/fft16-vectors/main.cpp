// fft16-vectors: runs the bit-exact datapath silently over many frames and
// writes the vector files HDL testbenches load. This front end only parses
// the options; the run itself is run_batch (batch/run.h).
#include <CLI/CLI.hpp>
#include <csignal>
#include <string>

#include "batch/run.h"

namespace {

constexpr const char* version = "1.0.0";

volatile std::sig_atomic_t interrupted = 0;
void on_signal(int sig) { interrupted = sig; }

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Runs the bit-exact 16-point datapath over many frames and writes $readmemh vector files "
                 "(input.hex, output.hex), vectors.csv and summary.json into --out DIR.",
                 "fft16-vectors"};
    batch_options o;
    std::string stimulus, packing = "re-im";
    auto* source = app.add_option_group("source", "where the frames come from (one of)");
    source->add_option("--input", o.input_path, "file of frames: 32 decimal numbers a frame (re, im of samples 0-15)")
        ->check(CLI::ExistingFile);
    auto* stimulus_opt = source->add_option("--stimulus", stimulus, "built-in stimulus")
                             ->check(CLI::IsMember(stimulus_names()));
    source->require_option(1);
    app.add_option("--frames", o.frames, "frames of the stimulus")
        ->capture_default_str()->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40))->needs(stimulus_opt);
    app.add_option("--seed", o.seed, "seed of the stimulus generator")->capture_default_str()->needs(stimulus_opt);
    app.add_option("--amplitude", o.amplitude, "scale of the stimulus")
        ->capture_default_str()->check(CLI::Range(0.0, 16.0))->needs(stimulus_opt);
    app.add_option("--out", o.out_dir, "output directory (created if missing)")->required();
    app.add_option("--packing", packing, "re-im: {re, im} a word; im-re: {im, re}; split: input_re.hex, ...")
        ->capture_default_str()->check(CLI::IsMember({"re-im", "im-re", "split"}));
    app.add_option("--input-width", o.input_bits,
                   "bits of an input part in the hex files, 16 to 32 (default: 16, Q1.15; for a stimulus, "
                   "what its values need); a value the words cannot hold stops the run")
        ->check(CLI::Range(default_input_bits, max_input_bits));
    app.add_flag("--fail-on-wrap", o.fail_on_wrap, "exit with status 3 when any frame wrapped");
    app.add_flag("--quiet", o.quiet, "no progress bar");
    auto* report_opt = app.add_option("--report", o.report_path, "write the accuracy report page (SVG) to this file");
    auto* report_frame_opt = app.add_option("--report-frame", o.report_frame,
                                            "frame whose spectra the report shows (default: the worst)")
                                 ->needs(report_opt);
    app.add_flag("--sweep", o.sweep, "also run random frames at amplitudes 0.05, 0.10, ..., 1.00 (see summary.json)");
    app.add_option("--sweep-frames", o.sweep_frames, "frames at each amplitude of --sweep")
        ->capture_default_str()->check(CLI::Range(uint64_t{1}, uint64_t{1} << 32));
    // The per-kind medians keep every frame's figures; a vector-only batch of
    // millions of frames goes without them and streams in constant memory.
    app.add_flag("--no-accuracy", o.no_accuracy,
                 "no accuracy figures: vector files and wrap counts only, in constant memory")
        ->excludes(report_opt)
        ->excludes("--sweep");
    app.set_version_flag("--version", version);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with status 0; every usage error with 2.
        const int shown = app.exit(e);
        return shown == 0 ? batch_ok : batch_usage;
    }

    o.version = version;
    o.arguments.assign(argv, argv + argc);
    o.from_stimulus = !stimulus.empty();
    if (o.from_stimulus)
        parse_stimulus(stimulus, o.kind);
    parse_packing(packing, o.packing);
    o.report_frame_given = report_frame_opt->count() > 0;

    // Before the first temporary exists, so that an interruption always finds the handler.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    o.interrupted = &interrupted;
    return run_batch(o);
}
