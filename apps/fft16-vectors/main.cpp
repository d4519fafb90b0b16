// fft16-vectors: runs the bit-exact datapath silently over many frames and
// writes the vector files HDL testbenches load. The frames come from an input
// file or from built-in stimuli; every frame goes through the model library.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/figures_json.h"
#include "analysis/frame_choice.h"
#include "analysis/report.h"
#include "analysis/sweep.h"
#include "batch/frame.h"
#include "batch/frame_reader.h"
#include "batch/output_set.h"
#include "batch/progress.h"
#include "batch/stimuli.h"
#include "batch/summary.h"
#include "batch/vector_files.h"
#include "fft_version.h"

namespace {

constexpr const char* version = FFT_VERSION;

// An interrupted run returns none of these but 128 plus the signal number.
constexpr int status_ok = 0, status_failed = 1, status_usage = 2, status_wrapped = 3;

// The handler does no more than store the signal number here, the one kind of write a signal
// handler may portably make. The frame loop polls it between frames, and the exit status is
// derived from it.
volatile std::sig_atomic_t interrupted = 0;
void on_signal(int sig) { interrupted = sig; }

// Quotes one argument for a POSIX shell, so that the recorded command line can be pasted back. An
// empty argument becomes '' because it would vanish otherwise.
std::string shell_word(const std::string& a)
{
    if (!a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:+,@%") ==
                          std::string::npos)
        return a;
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // \' and reopens it: it's becomes 'it'\''s'.
    for (char c : a)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct options {
    std::string input_path, out_dir = "", stimulus = "", packing = "re-im";
    uint64_t frames = 16, seed = 1;
    double amplitude = 1.0;
    int input_bits = 16;
    bool fail_on_wrap = false, quiet = false;
    std::string report_path;
    uint64_t report_frame = 0;
    bool sweep = false;
    uint64_t sweep_frames = 10000;
    bool no_accuracy = false;
};

// The sweep's frames: the random stimulus at each amplitude of the grid, from
// the run's seed, quantised as the batch quantises.
std::vector<sweep_point> amplitude_sweep(uint64_t frames, uint64_t seed)
{
    // The lambda keeps this generator between calls, so successive frames at one amplitude
    // continue one random sequence.
    stimulus_source random{};
    double amplitude = -1;
    return run_sweep(frames, [&](double a, cmplx* frame) {
        // A new amplitude restarts the generator from the same seed. The initial -1 equals no
        // amplitude of the grid, so the first call builds the generator too. This counts on the
        // frames of one amplitude arriving together.
        if (a != amplitude) {
            random = make_stimulus(stimulus_kind::random, seed, a);
            amplitude = a;
        }
        float re[frame_points], im[frame_points];
        next_stimulus_frame(random, re, im);
        for (int n = 0; n < frame_points; ++n)
            frame[n] = cmplx{re[n], im[n], to_fixed_input(re[n], input_fbits), to_fixed_input(im[n], input_fbits)};
    });
}

// Where frames come from: a file through the console program's reader, or a
// stimulus generator.
struct frame_source {
    // Selects which members count: stimulus and frames when true, reader when false.
    bool from_stimulus;
    stimulus_source stimulus;
    uint64_t frames;
    frame_reader reader;
};

// The next frame's floats into f.input; false at the end or on bad data
// (then `message` is set).
bool next_frame(frame_source& src, batch_frame& f, std::string& message)
{
    float re[frame_points], im[frame_points];
    if (src.from_stimulus) {
        // A stimulus ends by count, with message left empty. The count also serves as the frame
        // index and is read before the draw, so 16 frames carry indices 0 to 15.
        if (src.stimulus.produced == src.frames)
            return false;
        f.index = src.stimulus.produced;
        f.from_stimulus = true;
        f.kind = next_stimulus_frame(src.stimulus, re, im);
    } else {
        f.index = src.reader.frames;
        f.from_stimulus = false;
        // The end of the file and bad data both return false here; the caller tells them apart by
        // whether message is empty.
        if (read_frame(src.reader, re, im, message) != frame_read::frame)
            return false;
    }
    for (int n = 0; n < frame_points; ++n)
        f.input[n] = cmplx{re[n], im[n], 0, 0};
    return true;
}

void complain(const std::string& message) { std::fprintf(stderr, "fft16-vectors: %s\n", message.c_str()); }

// Drops the unfinished set before reporting, and returns the failure status so that a caller can
// clean up, complain and leave in one statement.
int fail(output_set& set, const std::string& message)
{
    discard_output_set(set);
    complain(message);
    return status_failed;
}

}  // namespace

// Parses the options, opens the source and then the output set, and passes each frame through the
// datapath to the writers, the summary and the accuracy figures. The summary and the report need
// the whole batch, so they follow the loop, and the set is committed last; until then every
// failure goes through fail, which discards it.
int main(int argc, char** argv)
{
    CLI::App app{"Runs the bit-exact 16-point datapath over many frames and writes $readmemh vector files "
                 "(input.hex, output.hex), vectors.csv and summary.json into --out DIR.",
                 "fft16-vectors"};
    options o;
    auto* source = app.add_option_group("source", "where the frames come from (one of)");
    auto* input_opt = source->add_option("--input", o.input_path,
                                         "file of frames: 32 decimal numbers a frame (re, im of samples 0-15)")
                          ->check(CLI::ExistingFile);
    auto* stimulus_opt = source->add_option("--stimulus", o.stimulus, "built-in stimulus")
                             ->check(CLI::IsMember(stimulus_names()));
    // Exactly one of the two must be given, so an empty o.stimulus later means that the frames
    // come from a file.
    source->require_option(1);
    // Because of needs, this option together with --input is a usage error instead of being
    // silently ignored. The same holds for --seed and --amplitude.
    app.add_option("--frames", o.frames, "frames of the stimulus")
        ->capture_default_str()->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40))->needs(stimulus_opt);
    app.add_option("--seed", o.seed, "seed of the stimulus generator")->capture_default_str()->needs(stimulus_opt);
    app.add_option("--amplitude", o.amplitude, "scale of the stimulus")
        ->capture_default_str()->check(CLI::Range(0.0, 16.0))->needs(stimulus_opt);
    app.add_option("--out", o.out_dir, "output directory (created if missing)")->required();
    app.add_option("--packing", o.packing, "re-im: {re, im} a word; im-re: {im, re}; split: input_re.hex, ...")
        ->capture_default_str()->check(CLI::IsMember({"re-im", "im-re", "split"}));
    app.add_option("--input-width", o.input_bits, "bits of an input part in the hex files (16: Q1.15)")
        ->capture_default_str()->check(CLI::IsMember({16, 17}));
    app.add_flag("--fail-on-wrap", o.fail_on_wrap, "exit with status 3 when any frame wrapped");
    app.add_flag("--quiet", o.quiet, "no progress bar");
    auto* report_opt = app.add_option("--report", o.report_path,
                                      "write the accuracy report to this file: FILE.html the page, FILE.svg its plots alone")
                           ->check(report_name_error);
    auto* report_frame_opt =
        app.add_option("--report-frame", o.report_frame,
                       "frame whose spectra the report shows (default: the worst whose spectrum is neither flat nor one bin)")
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
    (void)input_opt;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with status 0; every usage error with 2.
        const int shown = app.exit(e);
        // CLI11 has its own nonzero code for each kind of parse error; all of them become 2 here,
        // which keeps 3 free for wrapped frames.
        return shown == 0 ? status_ok : status_usage;
    }

    run_description run;
    run.version = version;
    for (int k = 0; k < argc; ++k) {
        // The arguments are kept twice: raw, one by one, and as a single shell-quoted line for the
        // file headers and the report.
        run.arguments.emplace_back(argv[k]);
        run.command_line += (k ? " " : "") + shell_word(argv[k]);
    }
    run.from_stimulus = !o.stimulus.empty();
    run.input_path = o.input_path;
    run.seed = o.seed;
    run.amplitude = o.amplitude;
    run.fail_on_wrap = o.fail_on_wrap;
    vector_layout layout{word_packing::re_im, o.input_bits};
    // The option's check has already limited the name to the three packings, so the result is not
    // tested.
    parse_packing(o.packing, layout.packing);

    // The reader starts with a null file and keeps it for a stimulus, which is how the fclose
    // after the loop knows whether there is anything to close.
    frame_source src{run.from_stimulus, {}, o.frames, {nullptr, 0, {}}};
    if (run.from_stimulus) {
        parse_stimulus(o.stimulus, run.kind);
        src.stimulus = make_stimulus(run.kind, o.seed, o.amplitude);
    } else {
        // The input is opened before the output set exists, so a failure here has nothing to
        // discard and returns without fail.
        src.reader.file = std::fopen(o.input_path.c_str(), "rb");
        if (!src.reader.file) {
            complain("cannot open the input file " + o.input_path);
            return status_failed;
        }
    }

    // Before the first temporary exists, so that an interruption always finds the handler.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);

    output_set set;
    vector_writers vectors;
    summary_writer summary;
    std::string error;
    // The order matters: the writers and the summary add their files to the set, so it must be
    // open first. The first failure skips the rest and leaves its text in error.
    if (!open_output_set(set, o.out_dir, error) ||
        !open_vector_writers(vectors, set, layout, version, run.command_line, error) ||
        !open_summary(summary, set, layout, error))
        return fail(set, error);

    batch_datapath dp;
    init_batch_datapath(dp);
    // The number of frames in an input file is not known in advance, so the total is passed as 0.
    progress_bar progress = make_progress(run.from_stimulus ? o.frames : 0, o.quiet);
    batch_frame f;
    std::string message;
    accuracy_batch accuracy;
    frame_choice shown = choose_frame(report_frame_opt->count() > 0, o.report_frame);
    // One pass per frame: the datapath, then every consumer of its results.
    while (!interrupted && next_frame(src, f, message)) {
        // This must come first, as the writers, the wrap check and the analysis below all read the
        // results it leaves in f.
        run_frame(dp, f);
        write_vector_frame(vectors, f);
        // Without accuracy nothing is kept per frame: the batch figures and the choice of a report
        // frame are both skipped, and the summary gets an empty extra field.
        if (o.no_accuracy) {
            add_summary_frame(summary, f, "");
        } else {
            const frame_accuracy a = analyse_frame(f.input, f.spectrum, frame_wrapped(f));
            const std::string kind = f.from_stimulus ? stimulus_name(f.kind) : "file";
            add_frame(accuracy, kind, a);
            consider_frame(shown, f.index, kind, f.input, f.spectrum, a);
            add_summary_frame(summary, f, "\"accuracy\":" + frame_figures_json(a).dump());
        }
        progress_tick(progress, summary.frames);
    }
    progress_done(progress);
    if (src.reader.file)
        std::fclose(src.reader.file);
    // Tested before message, so an interruption decides the status. The value from fail is dropped
    // for the shell convention: SIGINT is 2, which gives 130.
    if (interrupted) {
        fail(set, "interrupted: no vector files written");
        return 128 + interrupted;
    }
    if (!message.empty())
        return fail(set, "bad input file " + o.input_path + ": " + message);

    // Checked before the sweep, so that a report that cannot be made fails early. Indices start at
    // 0: with 16 frames, --report-frame 16 finds nothing and 15 is the last valid choice.
    if (!o.report_path.empty() && !shown.found)
        return fail(set, shown.asked ? "--report-frame " + std::to_string(o.report_frame) + ": the batch has only " +
                                           std::to_string(summary.frames) + " frames"
                                     : "--report: the batch has no frames");
    // The sweep can outweigh the batch itself: the default 10000 frames at each of 20 amplitudes
    // make 200000 frames.
    const std::vector<sweep_point> sweep = o.sweep ? amplitude_sweep(o.sweep_frames, o.seed) : std::vector<sweep_point>{};
    // The section has to be in run before finish_summary receives it.
    if (!o.no_accuracy)
        run.sections.emplace_back("accuracy", accuracy_json(accuracy, o.sweep ? &sweep : nullptr));

    finish_vector_writers(vectors);
    finish_summary(summary, run);
    if (!o.report_path.empty()) {
        // page_frame points into the arrays held by shown, so shown must stay alive and unchanged
        // until the report text is built.
        const shown_frame page_frame{shown.index, shown.kind, shown.input.data(), shown.output.data(),
                                     choice_reason(shown)};
        const std::string title =
            "Accuracy against the exact transform: " +
            (run.from_stimulus ? "stimulus " + o.stimulus + ", " + std::to_string(summary.frames) + " frames, seed " +
                                     std::to_string(o.seed)
                               : o.input_path + ", " + std::to_string(summary.frames) + " frames");
        const report_page page = accuracy_report({title, run.command_line, std::string("fft16-vectors ") + version},
                                                 accuracy, page_frame, o.sweep ? &sweep : nullptr);
        if (!save_report(o.report_path, report_text(page, o.report_path), error))
            return fail(set, error);
    }
    // Committing after the report is saved means a failed report leaves no new set. The report is
    // not covered by discarding the set, so a failed commit has to remove it separately.
    if (!commit_output_set(set, error)) {
        if (!o.report_path.empty())
            std::remove(o.report_path.c_str());
        return fail(set, error);
    }
    // Wrapping is judged after the commit: status 3 still leaves the complete set in place, with
    // the summary that the message refers to.
    if (o.fail_on_wrap && summary.wraps.frames_wrapped > 0) {
        complain(std::to_string(summary.wraps.frames_wrapped) + " of " + std::to_string(summary.frames) +
                 " frames wrapped (see " + o.out_dir + "/summary.json)");
        return status_wrapped;
    }
    return status_ok;
}
