// The options the tools share. The datapath description: --config FILE (the
// configuration file) and one option a field, the options over the file over
// the defaults; the one mapping of the tools' options to the description,
// checked by check_datapath with its message naming the option or the file's
// line that set the field. And the frames of the design tools (fft-accuracy,
// fft-search): stimulus, frames, seed, amplitude, and the threads.
#pragma once

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/configurations.h"
#include "fft/datapath.h"
#include "formats/datapath_file.h"

struct datapath_options {
    std::string config_file;
    uint32_t points = 0;
    int input_bits = 0, phase_bits = 0, adder_bits = 0, multiplier_bits = 0;
    std::string scaling, rounding, overflow, product, direction, order;
    // the options as CLI11 holds them, to tell which were given
    CLI::Option *config_opt = nullptr, *points_opt = nullptr, *input_opt = nullptr, *phase_opt = nullptr,
                *adder_opt = nullptr, *multiplier_opt = nullptr, *scaling_opt = nullptr, *rounding_opt = nullptr,
                *overflow_opt = nullptr, *product_opt = nullptr, *direction_opt = nullptr, *order_opt = nullptr;
};

// Adds --config and the options of every field to `app` (in a group of
// their own in --help). `with_config` false leaves the files to the tool
// (fft-accuracy takes several).
void add_datapath_options(CLI::App& app, datapath_options& o, bool with_config = true);

// The description the options give over `config` (the defaults, or what the
// caller set): the file, then every option given, each field's origin noted
// in `origins`. Not yet checked.
bool apply_datapath_options(const datapath_options& o, datapath_config& config, std::string& error,
                            field_origins& origins);

// The same, then the check; false with the message naming where the faulty
// field was set ("--input-bits: ...", "cfg.toml:3: ...").
bool resolve_datapath(const datapath_options& o, datapath_config& config, std::string& error);

// The frames the design tools measure on, and how many threads measure.
struct frame_options {
    std::string stimulus = "random";
    uint64_t frames = 100;
    uint64_t seed = 1;
    double amplitude = 0.5;
    unsigned threads = 0;  // 0: every core
};
void add_frame_options(CLI::App& app, frame_options& o);
design_frames make_frames(const frame_options& o, uint32_t points);

// The tools' checks of an option's value, each with the parser's message:
// a whole number as the console program reads one (decimal, 0x hexadecimal,
// leading-0 octal; no sign, no blank, nothing past 2^64 - 1) in [lo, hi];
// a decimal number in [lo, hi] that is finite (nan, inf and a number beyond a
// double are refused; one too small for a double is its nearest double, as
// 1e-400 is 0); a name that is not empty (an empty one names nothing).
bool parse_whole(const std::string& s, uint64_t& v);
CLI::Validator whole_number(uint64_t lo, uint64_t hi);
CLI::Validator finite_number(double lo, double hi);
extern const CLI::Validator not_empty;
// The examples that end a tool's --help (and its man page's EXAMPLES, which
// packaging/man_page.cpp takes from there): each a command line as a user
// types it and what it does.
struct tool_example {
    const char* command;
    const char* what;
};
void add_examples(CLI::App& app, const std::vector<tool_example>& examples);

// Parses the command line of a tool. On --help and --version the status 0,
// on a usage error 2 (CLI11 has printed why, and for an unknown option close
// to a known one "did you mean --frames?"), 1 when the help could not be
// written; nullopt when the run is to go on.
std::optional<int> parse_tool_options(CLI::App& app, int argc, char** argv);

// Runs work on a thread of its own while a progress bar of `total` items
// (counted in `done` by the work) is drawn on standard error, when it is a
// terminal and not `quiet`. What the work throws is thrown again here.
void with_progress(std::size_t total, bool quiet, const char* unit,
                   const std::function<void(std::atomic<std::size_t>& done)>& work);

// The files a tool writes on request, each whole, and standard output
// flushed: 0, or 1 with the message on standard error.
struct requested_file {
    const std::string& path;  // empty: not requested
    std::function<std::string()> text;
};
// Writes the requested files; `bytes`, if given, gets the bytes they hold.
int finish_tool(const char* tool, const std::vector<requested_file>& files, uint64_t* bytes = nullptr);

// The main of a tool: an interruption removes its temporaries, and memory
// running out ends it with status 1 and the hint (any other exception with
// status 1 and its text), the file it was writing removed.
int tool_main(const char* tool, int argc, char** argv, int (*run)(int, char**), const char* memory_hint);
