#include "batch/run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/configurations.h"
#include "analysis/datapath_json.h"
#include "analysis/figures_json.h"
#include "analysis/frame_choice.h"
#include "analysis/parallel.h"
#include "analysis/report.h"
#include "analysis/sweep.h"
#include "batch/binary_vectors.h"
#include "batch/formats.h"
#include "batch/frame.h"
#include "batch/frame_reader.h"
#include "batch/frame_records.h"
#include "batch/output_set.h"
#include "batch/progress.h"
#include "batch/set_size.h"
#include "batch/run_paths.h"
#include "batch/set_headers.h"
#include "batch/summary.h"
#include "batch/transform_files.h"
#include "formats/datapath_file.h"
#include "formats/input_file.h"

namespace {

std::string shell_word(const std::string& a)
{
    if (!a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:+,@%") ==
                          std::string::npos)
        return a;
    std::string q = "'";
    for (char c : a)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Floats as the csv writes them: the shortest text that reads back exactly.
std::string shortest(float v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The options that make a described set again from its own datapath.toml
// (the set's file, by its name in the set): every option its files depend
// on, and none of those that only say how it is run (--threads, --quiet,
// --force-size, --sync) or where it goes (--out).
nlohmann::ordered_json remake_arguments(const batch_options& o)
{
    std::vector<std::string> a = {"--config", datapath_file};
    if (o.from_stimulus) {
        char buf[40];
        const std::string amplitude(buf, std::to_chars(buf, buf + sizeof buf, o.amplitude).ptr);
        a.insert(a.end(), {"--stimulus", stimulus_name(o.kind), "--frames", std::to_string(o.frames), "--seed",
                           std::to_string(o.seed), "--amplitude", amplitude});
    } else {
        a.insert(a.end(), {"--input", o.input_path});
    }
    std::string formats;
    for (const std::string& f : format_names(o.formats))
        formats += (formats.empty() ? "" : ",") + f;
    a.insert(a.end(), {"--packing", packing_name(o.packing), "--formats", formats});
    if (o.input_bits != 0)
        a.insert(a.end(), {"--input-width", std::to_string(o.input_bits)});
    const std::pair<bool, const char*> flags[] = {{o.formats.trace, "--trace"},
                                                  {o.formats.ranks, "--ranks"},
                                                  {o.fail_on_wrap, "--fail-on-wrap"},
                                                  {o.no_accuracy, "--no-accuracy"},
                                                  {o.sweep, "--sweep"}};
    for (const auto& [on, flag] : flags)
        if (on)
            a.emplace_back(flag);
    if (o.sweep)
        a.insert(a.end(), {"--sweep-frames", std::to_string(o.sweep_frames)});
    if (!o.report_path.empty())
        a.insert(a.end(), {"--report", o.report_path});
    if (o.report_frame_given)
        a.insert(a.end(), {"--report-frame", std::to_string(o.report_frame)});
    return a;
}

// Thrown from inside the sweep, the one loop of the run that is not its own,
// to stop it at the next frame after a signal.
struct run_interrupted {};

// The sweep's frames: the random stimulus at each amplitude of the grid, from
// the run's seed, quantised as the batch quantises; their figures wait in
// `dir`, the set's own directory. False with a message when that fails.
bool amplitude_sweep(uint64_t frames, uint64_t seed, const fft_plan& plan, const std::function<int()>& interrupted,
                     const std::string& dir, unsigned threads, std::vector<sweep_point>& sweep, std::string& error)
{
    const uint32_t points = plan.points;
    const int fraction = plan.formats.registers.fraction;
    stimulus_source random{};
    double amplitude = -1;
    std::vector<float> re(points), im(points);
    const sweep_source source = [&](double a, std::span<cmplx> frame) {
        if (interrupted())
            throw run_interrupted{};
        if (a != amplitude) {
            random = make_stimulus(stimulus_kind::random, seed, a, points);
            amplitude = a;
        }
        next_stimulus_frame(random, re.data(), im.data());
        for (std::size_t n = 0; n < frame.size(); ++n)
            frame[n] = quantised_sample(re[n], im[n], fraction);
    };
    return run_sweep_spilled(frames, plan.config, source, dir, threads, sweep, error);
}

// Where frames come from: a file through the console program's reader, a
// stimulus generator, or the caller's memory.
struct frame_source {
    bool from_stimulus;
    stimulus_source stimulus;
    uint64_t frames;
    frame_reader reader;
    std::vector<float> re, im;  // one frame's floats
    const frame_array* memory = nullptr;
    uint64_t taken = 0;  // frames taken from memory so far
};

std::string part_of_frame(uint64_t frame, int k)
{
    return "frame " + std::to_string(frame) + ", sample " + std::to_string(k / 2) +
           (k % 2 ? ", imaginary part" : ", real part");
}

// The next frame in memory, its values held to the input file's rules.
bool next_memory_frame(frame_source& src, float* re, float* im, std::string& message)
{
    const frame_array& a = *src.memory;
    if (src.taken == a.count)
        return false;
    const std::size_t n_points = src.re.size();
    const std::size_t at = static_cast<std::size_t>(src.taken) * n_points;
    for (std::size_t n = 0; n < n_points; ++n) {
        re[n] = a.re[at + n];
        im[n] = a.im[at + n];
        for (int part = 0; part < 2; ++part)
            if (const float v = part ? im[n] : re[n]; !sample_in_range(v)) {
                message = "frame " + std::to_string(src.taken) + ", " +
                          describe_bad_number(number_status::out_of_range, static_cast<uint64_t>(2 * n + part),
                                              std::isnan(v) ? "nan" : std::isinf(v) ? (v < 0 ? "-inf" : "inf")
                                                                                     : shortest(v));
                return false;
            }
    }
    ++src.taken;
    return true;
}

// The next frame's floats into f.input; false at the end or on bad data
// (then `message` is set).
bool next_frame(frame_source& src, batch_frame& f, std::string& message)
{
    if (src.from_stimulus) {
        if (src.stimulus.produced == src.frames)
            return false;
        f.index = src.stimulus.produced;
        f.from_stimulus = true;
        f.kind = next_stimulus_frame(src.stimulus, src.re.data(), src.im.data());
    } else if (src.memory) {
        f.index = src.taken;
        f.from_stimulus = false;
        if (!next_memory_frame(src, src.re.data(), src.im.data(), message))
            return false;
    } else {
        f.index = src.reader.frames;
        f.from_stimulus = false;
        if (read_frame(src.reader, src.re.data(), src.im.data(), message) != frame_read::frame)
            return false;
    }
    for (std::size_t n = 0; n < f.input.size(); ++n)
        f.input[n] = cmplx{src.re[n], src.im[n], 0, 0};
    return true;
}

// The hidden temporaries that runs before whole-set directories left in a set.
bool old_temporary(const std::string& name)
{
    const std::size_t tail = name.rfind(".tmp");
    if (name.size() < 6 || name[0] != '.' || tail != name.size() - 4)
        return false;
    const std::size_t dot = name.rfind('.', tail - 1);
    return dot != std::string::npos && dot > 0 && dot + 1 < tail &&
           name.find_first_not_of("0123456789", dot + 1) >= tail;
}

// Whether a name in the set's directory belongs to an earlier set: a file
// some run of this tool writes, one its summary lists (a report page kept in
// the set), or an old temporary. Anything else is the user's and stops the run.
struct earlier_set_names {
    std::string dir;
    std::optional<std::vector<std::string>> listed;

    bool operator()(const std::string& name)
    {
        const std::vector<std::string> known = every_set_file_name();
        if (std::find(known.begin(), known.end(), name) != known.end() || old_temporary(name))
            return true;
        if (!listed)
            listed = files_listed_in_summary(dir + "/summary.json");
        return std::find(listed->begin(), listed->end(), name) != listed->end();
    }
};


// The input words' width: the one asked for, or the datapath's sample width
// (Q1.15's 16 bits by default) widened to what the stimulus's values need,
// which its kind and amplitude bound before the first frame is made.
struct input_width {
    int bits;
    bool widened;
    std::string reason;
};

std::string q_name(const vector_layout& l) { return "Q1." + std::to_string(l.fraction_bits); }

// False, with the message, when the stimulus's values need words wider than
// any set holds, or the asked width is narrower than the datapath's samples.
bool choose_input_width(const batch_options& o, const vector_layout& l, input_width& w, std::string& error)
{
    if (o.input_bits != 0) {
        if (o.input_bits < l.input_bits) {
            error = "--input-width " + std::to_string(o.input_bits) + ": not in range [" +
                    std::to_string(l.input_bits) + " - " + std::to_string(max_input_bits) + "]: the datapath's samples are " +
                    std::to_string(l.input_bits) + " bits (" + q_name(l) + ")";
            return false;
        }
        w = {o.input_bits, false, "--input-width " + std::to_string(o.input_bits)};
        return true;
    }
    w = {l.input_bits, false, q_name(l) + ", the input format of the datapath"};
    if (!o.from_stimulus)
        return true;
    const float peak = stimulus_peak(o.kind, o.amplitude, o.frames);
    // The quantised value in 64 bits: at 32-bit samples a value beyond full
    // scale needs more than a 32-bit word.
    const int64_t top = to_fixed_input_wide(peak, l.fraction_bits), bottom = to_fixed_input_wide(-peak, l.fraction_bits);
    const int need = std::max(bits_needed_wide(top), bits_needed_wide(bottom));
    if (need > max_input_bits) {
        error = "--amplitude " + shortest(static_cast<float>(o.amplitude)) + ": the values of the stimulus reach +/-" +
                shortest(peak) + ", which in " + q_name(l) + " needs " + std::to_string(need) +
                "-bit words, and a set's words are at most " + std::to_string(max_input_bits) +
                " bits; lower the amplitude or the datapath's --input-bits";
        return false;
    }
    if (need > w.bits)
        w = {need, true,
             "widened from " + std::to_string(l.input_bits) + " bits: the values of the stimulus reach +/-" +
                 shortest(peak) + " (" + std::to_string(top) + " in " + q_name(l) + ")"};
    return true;
}

// What makes a value of `need` bits fit: wider words (`width`: how the
// caller's user asks for that width) while the widest holds it; past that,
// a smaller value or fewer fraction bits, since no set holds it.
std::string fit_advice(const vector_layout& l, int need, const std::string& width)
{
    if (need <= max_input_bits)
        return width + " (up to " + std::to_string(max_input_bits) + ") writes wider words";
    const int over = need - max_input_bits;
    const int fewer = l.input_bits - over;
    std::string advice = "no input width holds it (the widest is " + std::to_string(max_input_bits) +
                         " bits, values up to +/-" + std::to_string(uint64_t{1} << (max_input_bits - 1 - l.fraction_bits)) +
                         " at " + std::to_string(l.input_bits) + "-bit samples): scale the values down";
    if (fewer >= min_width)
        advice += ", or give --input-bits " + std::to_string(fewer) + " or fewer";
    return advice;
}

// Empty when the set's estimated size fits the free space of its disk (or
// --force-size), else the refusal. Frames from a file count only as they
// are read, and are not estimated.
std::string room_for_set(const batch_options& o, const vector_layout& layout, const output_set& set)
{
    const uint64_t frames = o.frames_in_memory ? o.frames_in_memory->count : o.from_stimulus ? o.frames : 0;
    if (o.force_size || frames == 0)
        return {};
    uint64_t free = 0;
    std::string error;
    if (!free_bytes_at(set.target, free, error))
        return error;
    const std::string refused = size_refusal(layout, o.formats, frames, !o.no_accuracy, free);
    return refused.empty() ? refused : o.out_dir + ": " + refused;
}

// The run's last line: frames, bytes written, frames that wrapped (or
// saturated), and the run's SQNR (analysis/metrics.h) with its reference.
std::string set_line(const batch_options& o, const output_set& set, uint64_t frames, uint64_t overflowed,
                     bool saturating, const accuracy_batch& accuracy)
{
    uint64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(set.target, ec))
        if (entry.is_regular_file(ec))
            bytes += entry.file_size(ec);
    std::string line = std::to_string(frames) + " frames, " + byte_size(bytes) + " written to " + o.out_dir + "; " +
                       std::to_string(overflowed) + " frames " + (saturating ? "saturated" : "wrapped") + "; ";
    return line + (o.no_accuracy ? std::string("no SQNR (--no-accuracy)")
                                 : sqnr_text(accuracy.sqnr, "the " + accuracy_reference(accuracy),
                                             saturating ? "saturate" : "wrap"));
}

// Part k of the frame does not fit its word: where it is, what it needs, and
// how to make it fit. Nothing is ever cut to fit.
std::string unfit_message(const batch_options& o, const frame_source& src, const vector_layout& l, const batch_frame& f,
                          int k)
{
    const int bits = l.input_part_bits;
    const cmplx& x = f.input[k / 2];
    const int64_t word = to_fixed_input_wide(k % 2 ? x.i : x.r, l.fraction_bits);
    const int need = bits_needed_wide(word);
    const std::string value = shortest(k % 2 ? x.i : x.r) + " is " + std::to_string(word) + " in " + q_name(l) + " and needs " +
                              std::to_string(need) + "-bit input words, but the set's input words are " +
                              std::to_string(bits) + " bits";
    if (o.frames_in_memory)
        return "the frames " + o.input_path + ", " + part_of_frame(f.index, k) + ": " + value +
               ". Sample values are fractions of full scale; " + fit_advice(l, need, "an input width of " + std::to_string(need) + " bits");
    if (!o.from_stimulus)
        return "input file " + o.input_path + ", " + where_in_file(src.reader, k) + ": " + value +
               ". Sample values are fractions of full scale (a " + q_name(l) + " integer is divided by " +
               std::to_string(uint64_t{1} << l.fraction_bits) + ": " +
               std::to_string(uint64_t{1} << (l.fraction_bits - 1)) + " is 0.5); " +
               fit_advice(l, need, "--input-width " + std::to_string(need));
    return "frame " + std::to_string(f.index) + " (" + stimulus_name(f.kind) + "), sample " + std::to_string(k / 2) +
           (k % 2 ? ", imaginary part: " : ", real part: ") + value + "; " +
           (need <= max_input_bits ? "leave out --input-width to have the words widened to what the stimulus needs, or give "
                                     "--input-width " + std::to_string(need)
                                   : fit_advice(l, need, std::string()));
}

// The writers of every file of the set, and of the report page.
struct set_writers {
    vector_writers vectors;
    record_writer records;
    binary_writer binary;
    trace_writer trace;
    summary_writer summary;
    set_file* svh = nullptr;
    set_file* vh = nullptr;
    set_file* report = nullptr;
};

bool open_set_writers(set_writers& w, output_set& set, const batch_options& o, const run_paths& paths,
                      const fft_plan& plan, const vector_layout& layout, const input_width& width,
                      run_description& run, std::string& error)
{
    if (!o.report_path.empty()) {
        const std::string name = std::filesystem::path(paths.report).filename().string();
        run.files.push_back(name);
        w.report = report_in_set(paths) ? add_set_file(set, name, error) : add_linked_file(set, name, paths.report, error);
        if (!w.report || (!paths.report_link.empty() && !hold_name(set, paths.report_link, error)))
            return false;
    }
    const set_formats& f = o.formats;
    if (!open_vector_writers(w.vectors, set, layout, {o.version, run.command_line, width.widened ? width.reason : ""},
                             {f.hex, f.csv, f.ranks}, error) ||
        (f.jsonl && !open_frame_records(w.records, set, error)) ||
        (f.bin && !open_binary_vectors(w.binary, set, plan.points, error)) || !write_rom_files(set, plan, error) ||
        (f.trace && !open_trace_files(w.trace, set, plan, error)) || !open_summary(w.summary, set, layout, plan, error))
        return false;
    if (layout.described) {
        // The description the set was made with, every field: --config reads
        // it back, and the set is made again.
        set_file* toml = add_set_file(set, datapath_file, error);
        if (!toml)
            return false;
        write_text(*toml, datapath_toml(plan.config));
    }
    w.svh = add_set_file(set, svh_file, error);
    w.vh = w.svh ? add_set_file(set, vh_file, error) : nullptr;
    return w.vh != nullptr;
}

// What a worker keeps from block to block: its datapath and room for its
// work.
struct worker_state {
    batch_datapath dp;
    std::unique_ptr<frame_record> record;  // with frames.jsonl
    std::vector<cmplx> in_order, trace_records;
    frames_room lanes;
    stimulus_source stimulus;  // with a stimulus: the run's, moved to each chunk's first frame
    std::vector<float> re, im;
};

// A block of frames on its way: read, then run and formatted by the workers,
// then summed and appended to the files.
struct block_slot {
    std::vector<batch_frame> frames;
    uint64_t first = 0;  // a stimulus's block: the index of its first frame
    std::size_t filled = 0;
    std::vector<frame_accuracy> figures;  // without --no-accuracy
    std::vector<char> shows_something;    // of each frame's exact spectrum, when it did not wrap
    std::vector<set_text> text;           // per chunk: the bytes of its frames for every file
    std::vector<std::string> unfit;       // per chunk: a part of a stimulus's frame that does not fit its word
    std::string read_unfit;               // the same of a frame read from a file or memory
};

// One frame into every file's bytes of its chunk; `figures` null without the
// accuracy figures.
void write_set_frame(const set_writers& w, const set_formats& f, const fft_plan& plan, const batch_frame& frame,
                     const frame_accuracy* figures, worker_state& worker, set_text& text)
{
    write_vector_frame(w.vectors, frame, text);
    if (f.bin)
        write_binary_frame(w.binary, frame, text);
    if (f.trace)
        write_trace_frame(w.trace, plan, frame, worker.trace_records, text);
    if (f.jsonl)
        write_frame_record(*worker.record, frame, figures, text.of(*w.records.file));
}

// What is written once the frames are done: the word counts, the binary's
// description, the summary and the two testbench headers.
void finish_set_files(set_writers& w, const batch_options& o, const fft_plan& plan, const vector_layout& layout,
                      const input_width& width, const run_description& run)
{
    finish_vector_writers(w.vectors, w.summary.frames);
    if (o.formats.bin)
        finish_binary_vectors(w.binary, w.summary.frames, layout, o.version);
    finish_summary(w.summary, run);
    const set_description described{o.version,
                                    run.command_line,
                                    w.summary.frames,
                                    layout,
                                    width.widened,
                                    width.reason,
                                    o.formats,
                                    o.from_stimulus,
                                    o.from_stimulus ? stimulus_name(o.kind) : "",
                                    o.seed,
                                    o.amplitude,
                                    o.input_path,
                                    w.summary.wraps.frames_wrapped,
                                    plan.config};
    write_text(*w.svh, set_header(described, header_language::systemverilog));
    write_text(*w.vh, set_header(described, header_language::verilog2001));
}

// The options that measure or write in the console program's forms alone:
// empty, or why the datapath cannot have them.
std::string refused_with(const batch_options& o, const fft_plan& plan)
{
    datapath_config plain;
    plain.points = plan.points;
    if (plan.config == plain)
        return {};
    // The console program's widths and arithmetic, whatever the product,
    // direction and order, fit its trace's 16-bit words.
    if (o.formats.trace && !plan.formats.default_datapath)
        return "--trace: trace.dat and phase.dat hold the console program's 16-bit words, and this datapath's "
               "widths or arithmetic are not its (" + configuration_label(plan.config) + "); --ranks writes the "
               "words inside the transform at the datapath's widths";
    return {};
}

// The spectrum in natural order for the figures: the frame's own, or put in
// order into `room` when the datapath leaves its bins digit-reversed.
const cmplx* natural_spectrum(const fft_plan& plan, const batch_frame& f, std::vector<cmplx>& room)
{
    if (plan.config.order == order_mode::natural)
        return f.spectrum.data();
    // Address a holds bin permutation[a].
    for (uint32_t a = 0; a < plan.points; ++a)
        room[plan.permutation[a]] = f.spectrum[a];
    return room.data();
}

// The frames' way through the run: blocks that take three steps at once, on
// one pool of workers kept for the whole run. While a block is read (from a
// file or memory in order, by one worker; a stimulus's frames are made by
// the chunks themselves, each chunk from its first frame's place in the
// sequence), the block before it is run through the many-frames lanes,
// measured and formatted into the bytes of every file (a worker a chunk),
// and the block before that is summed and appended to the files in frame
// order (a worker a file). So the files are the same for any number of
// threads.
struct frame_pipeline {
    const batch_options& o;
    const batch_datapath& dp;
    const vector_layout& layout;
    frame_source& src;
    set_writers& files;
    accuracy_batch& accuracy;
    frame_choice& shown;
    progress_bar& progress;  // the run's, whose later stages follow the frames

    // Empty, or the message of a part that does not fit its word (the run
    // fails); `message` is set by bad input, which ends the frames.
    std::string run(const std::function<int()>& interrupted, std::string& message);

    // Set by run.
    std::size_t chunk = 0, chunks = 0, block_size = 0;
    std::vector<worker_state> workers{};
    stimulus_source start{};  // the stimulus before its first frame
    std::vector<cmplx> in_order{};

    void read_block(block_slot& b, std::string& message);
    bool make_chunk_frames(block_slot& b, std::size_t c);
    void run_chunk(block_slot& b, std::size_t c);
    void sum_block(block_slot& b);
};

// Frames from a file or memory into the block, in order. A part that does
// not fit its word stops the run while the reader is still at its frame
// (the message names its line). A stimulus's block only takes its place in
// the sequence.
void frame_pipeline::read_block(block_slot& b, std::string& message)
{
    b.filled = 0;
    b.read_unfit.clear();
    if (src.from_stimulus) {
        b.first = src.stimulus.produced;
        b.filled = static_cast<std::size_t>(std::min<uint64_t>(block_size, src.frames - src.stimulus.produced));
        skip_stimulus_frames(src.stimulus, b.filled);
        return;
    }
    while (b.filled < block_size && next_frame(src, b.frames[b.filled], message)) {
        batch_frame& f = b.frames[b.filled];
        quantise_input(f, dp.plan.formats.registers.fraction);
        if (const int part = first_unfit_part(layout, f); part >= 0) {
            b.read_unfit = unfit_message(o, src, layout, f, part);
            return;
        }
        ++b.filled;
    }
}

// A stimulus's frames of chunk c, made where the sequence has them; false
// (with the chunk's message) at a part that does not fit its word.
bool frame_pipeline::make_chunk_frames(block_slot& b, std::size_t c)
{
    worker_state& w = workers[c];
    w.stimulus.rng = start.rng;
    w.stimulus.produced = start.produced;
    std::copy(std::begin(start.of_kind), std::end(start.of_kind), std::begin(w.stimulus.of_kind));
    skip_stimulus_frames(w.stimulus, b.first + c * chunk);
    for (std::size_t k = c * chunk; k < b.filled && k < (c + 1) * chunk; ++k) {
        batch_frame& f = b.frames[k];
        f.index = w.stimulus.produced;
        f.from_stimulus = true;
        f.kind = next_stimulus_frame(w.stimulus, w.re.data(), w.im.data());
        for (std::size_t m = 0; m < f.input.size(); ++m)
            f.input[m] = cmplx{w.re[m], w.im[m], 0, 0};
        quantise_input(f, dp.plan.formats.registers.fraction);
        if (const int part = first_unfit_part(layout, f); part >= 0) {
            b.unfit[c] = unfit_message(o, src, layout, f, part);
            return false;
        }
    }
    return true;
}

void frame_pipeline::run_chunk(block_slot& b, std::size_t c)
{
    worker_state& w = workers[c];
    const fft_plan& plan = dp.plan;
    const std::size_t first = c * chunk, last = std::min(b.filled, first + chunk);
    b.unfit[c].clear();
    if (first >= last || (src.from_stimulus && !make_chunk_frames(b, c)))
        return;
    run_frames(w.dp, b.frames.data() + first, last - first, w.lanes);
    for (std::size_t k = first; k < last; ++k) {
        batch_frame& f = b.frames[k];
        if (!o.no_accuracy) {
            const spectrum_scale scale = scale_of(plan, f.exponent);
            const exact_spectrum exact = exact_reference(f.input.data(), plan.points, scale);
            analyse_frame_into(b.figures[k], exact, natural_spectrum(plan, f, w.in_order), plan.points,
                               frame_wrapped(f), scale);
            b.shows_something[k] = !frame_wrapped(f) && spectrum_shows_something(exact);
        }
        write_set_frame(files, o.formats, plan, f, o.no_accuracy ? nullptr : &b.figures[k], w, b.text[c]);
    }
}

void frame_pipeline::sum_block(block_slot& b)
{
    const fft_plan& plan = dp.plan;
    for (std::size_t k = 0; k < b.filled; ++k) {
        const batch_frame& f = b.frames[k];
        if (!o.no_accuracy) {
            const std::string kind = f.from_stimulus ? stimulus_name(f.kind) : "file";
            add_frame(accuracy, kind, b.figures[k]);
            consider_frame(shown, f.index, kind, f.input.data(), natural_spectrum(plan, f, in_order), plan.points,
                           b.figures[k], b.shows_something[k] != 0, scale_of(plan, f.exponent));
        }
        add_summary_frame(files.summary, f);
        progress_tick(progress, files.summary.frames);
    }
}

std::string frame_pipeline::run(const std::function<int()>& interrupted, std::string& message)
{
    const fft_plan& plan = dp.plan;
    const uint32_t n = plan.points;
    worker_pool pool(o.threads);
    // A chunk fills the widest lanes (16 frames) and holds some 4 Ki
    // samples; a block two chunks a worker, at most 256 Ki samples, and no
    // more chunks than a stimulus's frames fill: the three blocks' room,
    // made before the first frame, is what a short run costs.
    constexpr std::size_t widest_lanes = 16, chunk_samples = 4096, most_samples = std::size_t{1} << 18;
    chunk = std::max<std::size_t>(widest_lanes, chunk_samples / n);
    chunks = std::clamp<std::size_t>(2 * pool.threads(), 1, std::max<std::size_t>(1, most_samples / (chunk * n)));
    if (src.from_stimulus)
        chunks = static_cast<std::size_t>(std::clamp<uint64_t>((src.frames + chunk - 1) / chunk, 1, chunks));
    block_size = chunk * chunks;
    start = src.stimulus;
    workers.resize(chunks);
    for (worker_state& w : workers) {
        w.dp = dp;
        w.in_order.resize(n);
        if (o.formats.jsonl)
            w.record = std::make_unique<frame_record>(src.from_stimulus, plan.formats.shifts_per_frame, !o.no_accuracy);
        if (src.from_stimulus) {
            w.stimulus = start;
            w.re.resize(n);
            w.im.resize(n);
        }
    }
    std::array<block_slot, 3> slots;
    for (block_slot& b : slots) {
        b.frames.assign(block_size, make_batch_frame(dp));
        // Room for every frame's figures made here, once: the workers fill it in.
        b.figures.resize(o.no_accuracy ? 0 : block_size);
        for (frame_accuracy& a : b.figures)
            a.fixed_error.resize(n), a.float_error.resize(n);
        b.shows_something.resize(block_size);
        b.text.resize(chunks);
        b.unfit.resize(chunks);
    }
    in_order.resize(n);
    std::vector<set_file*> block_files;
    bool more = true;
    for (uint64_t tick = 0;; ++tick) {
        block_slot& read = slots[tick % 3];
        block_slot& ran = slots[(tick + 2) % 3];
        block_slot& written = slots[(tick + 1) % 3];
        const bool reading = more && !interrupted();
        if (!reading && ran.filled == 0 && written.filled == 0)
            break;
        read.filled = 0;
        // A stimulus's block only takes its place here; the chunks make it.
        const bool read_item = reading && !src.from_stimulus;
        if (reading && src.from_stimulus)
            read_block(read, message);
        block_files.clear();
        for (const set_text& t : written.text)
            for (const auto& [file, bytes] : t.files)
                if (std::find(block_files.begin(), block_files.end(), file) == block_files.end())
                    block_files.push_back(file);
        const std::size_t writes = written.filled ? block_files.size() + 1 : 0;
        const std::size_t runs = ran.filled ? chunks : 0;
        pool.run(writes + runs + (read_item ? 1 : 0), [&](std::size_t j) {
            if (j >= writes + runs)
                read_block(read, message);
            else if (j >= writes)
                run_chunk(ran, j - writes);
            else if (j == block_files.size())
                sum_block(written);
            else
                for (set_text& t : written.text)
                    write_set_text(t, *block_files[j]);
        });
        written.filled = 0;
        if (ran.filled)
            for (const std::string& unfit : ran.unfit)
                if (!unfit.empty())
                    return unfit;
        if (!read.read_unfit.empty())
            return read.read_unfit;
        if (reading)
            more = src.from_stimulus ? src.stimulus.produced < src.frames : read.filled == block_size;
    }
    progress_done(progress);
    return {};
}

void say(const batch_options& o, const std::string& message)
{
    if (o.messages)
        o.messages->push_back(message);
    else
        std::fprintf(stderr, "%s: %s\n", set_tool, message.c_str());
}

}  // namespace

void describe_accuracy(accuracy_batch& accuracy, const fft_plan& plan)
{
    const vector_layout layout = layout_of(plan, word_packing::re_im, 0);
    accuracy.saturating = layout.saturating;
    if (!layout.described)
        return;
    accuracy.units = "LSB of the " + output_format(layout) + " output (2^-" + std::to_string(layout.fraction_bits) + ")";
    accuracy.reference = (layout.inverse ? std::string("inverse ") : std::string()) +
                         "DFT of the quantised input in long double, " +
                         (layout.per_frame_exponent ? "divided by 2^e, e the frame's exponent"
                          : layout.exponent < 0     ? "divided by " + std::to_string(plan.points)
                                                    : "divided by 2^" + std::to_string(layout.exponent)) +
                         (layout.digit_reversed ? ", the bins put in natural order" : "");
}

int run_batch(const batch_options& o)
{
    const auto complain = [&](const std::string& message) { say(o, message); };
    const auto fail = [&](output_set& set, const std::string& message) {
        discard_output_set(set);
        say(o, message);
        return batch_failed;
    };
    const std::function<int()> interrupted = [&] { return o.interrupted ? static_cast<int>(*o.interrupted) : 0; };
    run_description run;
    run.version = o.version;
    for (std::size_t k = 0; k < o.arguments.size(); ++k) {
        run.arguments.push_back(o.arguments[k]);
        run.command_line += (k ? " " : "") + shell_word(o.arguments[k]);
    }
    run.from_stimulus = o.from_stimulus;
    run.kind = o.kind;
    run.input_path = o.input_path;
    run.seed = o.seed;
    run.amplitude = o.amplitude;
    run.fail_on_wrap = o.fail_on_wrap;
    run.trace = o.formats.trace;
    run.ranks = o.formats.ranks;
    // N and everything that follows from it come from the plan.
    batch_datapath dp;
    if (const datapath_error e = init_batch_datapath(dp, o.datapath, o.formats.trace || o.formats.ranks)) {
        complain(e.message);
        return batch_usage;
    }
    const fft_plan& plan = dp.plan;
    if (const std::string refused = refused_with(o, plan); !refused.empty()) {
        complain(refused);
        return batch_usage;
    }
    vector_layout layout = layout_of(plan, o.packing, 0);
    input_width width;
    std::string why;
    if (!choose_input_width(o, layout, width, why)) {
        complain(why);
        return batch_usage;
    }
    layout.input_part_bits = width.bits;
    if (layout.described) {
        run.sections.emplace_back("datapath", datapath_json(plan.config));
        run.sections.emplace_back("remake", remake_arguments(o));
    }
    run.input_widened = width.widened;
    run.input_width_reason = width.reason;

    // Every name is resolved and checked before anything is opened for writing.
    output_set set;
    std::string error;
    run_paths paths;
    if (!plan_output_set(set, o.out_dir, error)) {
        complain(error);
        return batch_usage;
    }
    paths.set = set.target;
    set.version = o.version;
    set.sync = o.sync;
    set.threads = o.threads;
    paths.set_names = set_file_names(o.formats, layout);
    run.formats = format_names(o.formats);
    run.files.assign(paths.set_names.begin(), paths.set_names.end() - 1);  // all but summary.json
    if (!o.input_path.empty() && !o.frames_in_memory &&
        (paths.input = resolved_path(o.input_path, error)).empty()) {
        complain(error);
        return batch_failed;
    }
    if (!o.report_path.empty() && !resolve_report(paths, o.report_path, error)) {
        complain(error);
        return batch_failed;
    }
    if (!check_run_paths(paths, o.input_path, o.out_dir, o.report_path, error)) {
        complain(error);
        return batch_usage;
    }
    if (const std::string refused = room_for_set(o, layout, set); !refused.empty()) {
        complain(refused);
        return batch_failed;
    }

    frame_source src{run.from_stimulus, {}, o.frames, {}, std::vector<float>(plan.points), std::vector<float>(plan.points)};
    if (run.from_stimulus) {
        src.stimulus = make_stimulus(run.kind, o.seed, o.amplitude, plan.points);
    } else if (o.frames_in_memory) {
        src.memory = o.frames_in_memory;
    } else {
        src.reader = make_frame_reader(std::fopen(o.input_path.c_str(), "rb"), plan.points);
        if (!src.reader.file) {
            complain("cannot open the input file " + o.input_path);
            return batch_failed;
        }
    }
    struct input_closer {
        std::FILE*& f;
        ~input_closer()
        {
            if (f)
                std::fclose(f);
            f = nullptr;
        }
    } close_input{src.reader.file};

    set_writers files;
    if (!claim_output_set(set, earlier_set_names{set.target, {}}, error) ||
        !open_set_writers(files, set, o, paths, plan, layout, width, run, error))
        return fail(set, error);

    if (width.widened)
        complain("the input words are " + std::to_string(width.bits) + " bits, " + width.reason +
                 "; the hex headers, vectors.svh, vectors.vh and summary.json say so");

    accuracy_batch accuracy;
    accuracy.points = plan.points;
    accuracy.threads = o.threads;
    describe_accuracy(accuracy, plan);
    // The figures of every frame wait for the medians in the set's own
    // directory, on the set's disk, not in memory.
    if (!o.no_accuracy && !spill_figures(accuracy, set.staging, error))
        return fail(set, error);
    frame_choice shown = choose_frame(o.report_frame_given, o.report_frame);
    std::string message;
    progress_bar progress = make_progress(src.from_stimulus ? src.frames : 0, o.quiet);
    progress.stage = "frames:";
    {
        frame_pipeline pipe{o, dp, layout, src, files, accuracy, shown, progress};
        if (const std::string unfit = pipe.run(interrupted, message); !unfit.empty())
            return fail(set, unfit);
    }
    auto stop = [&](int sig) {
        fail(set, "interrupted: no file written; any earlier set is as it was");
        return 128 + sig;
    };
    if (const int sig = interrupted())
        return stop(sig);
    if (!message.empty())
        return fail(set, (o.frames_in_memory ? "bad frames " : "bad input file ") + o.input_path +
                             (message.rfind("line ", 0) == 0 ? ", " : ": ") + message);

    if (const std::string e = figures_error(accuracy); !e.empty())
        return fail(set, e);
    if (!o.report_path.empty() && !shown.found)
        return fail(set, shown.asked ? "--report-frame " + std::to_string(o.report_frame) + ": the batch has only " +
                                           std::to_string(files.summary.frames) + " frames"
                                     : "--report: the batch has no frames");
    std::vector<sweep_point> sweep;
    if (o.sweep) {
        const std::string what = std::to_string(sweep_amplitudes().size()) + " amplitudes of " + std::to_string(o.sweep_frames) +
                                 " random frames";
        progress_stage(progress, "sweep:", 0, what.c_str());
        try {
            const bool swept = amplitude_sweep(o.sweep_frames, o.seed, plan, interrupted, set.staging, o.threads, sweep,
                                               error);
            progress_done(progress);
            if (!swept)
                return fail(set, error);
        } catch (const run_interrupted&) {
            progress_done(progress);
            return stop(interrupted());
        }
    }
    if (!o.no_accuracy) {
        const std::string what = "the spreads of " + std::to_string(files.summary.frames) + " frames";
        progress_stage(progress, "figures:", 0, what.c_str());
        run.sections.emplace_back("accuracy", accuracy_json(accuracy, o.sweep ? &sweep : nullptr));
        progress_done(progress);
    }

    finish_set_files(files, o, plan, layout, width, run);
    if (!o.report_path.empty()) {
        const shown_frame page_frame{shown.index, shown.kind, plan.points, shown.input.data(), shown.output.data(),
                                     choice_reason(shown, accuracy.saturating ? "saturated" : "wrapped"), shown.scale};
        const std::string title =
            "Accuracy against the exact transform: " +
            (run.from_stimulus ? std::string("stimulus ") + stimulus_name(o.kind) + ", " +
                                     std::to_string(files.summary.frames) + " frames, seed " + std::to_string(o.seed)
                               : o.input_path + ", " + std::to_string(files.summary.frames) + " frames");
        const report_page page = accuracy_report({title, run.command_line, std::string(set_tool) + " " + o.version}, accuracy,
                                                 page_frame, o.sweep ? &sweep : nullptr);
        write_text(*files.report, report_text(page, o.report_path));
    }
    if (const std::string e = figures_error(accuracy); !e.empty())
        return fail(set, e);
    // The last moment a signal can stop the run: after the commit the set is
    // complete and in place, and the status says so.
    if (const int sig = interrupted())
        return stop(sig);
    if (!commit_output_set(set, error))
        return fail(set, error);
    const bool failed_on_wrap = o.fail_on_wrap && files.summary.wraps.frames_wrapped > 0;
    if (failed_on_wrap)
        complain(std::to_string(files.summary.wraps.frames_wrapped) + " of " + std::to_string(files.summary.frames) +
                 " frames " + (layout.saturating ? "saturated" : "wrapped") + " (see " + o.out_dir + "/summary.json)");
    if (!o.quiet && !o.messages)
        progress_done(progress, std::string(set_tool) + ": " +
                                    set_line(o, set, files.summary.frames, files.summary.wraps.frames_wrapped,
                                             layout.saturating, accuracy));
    return failed_on_wrap ? batch_wrapped : batch_ok;
}
