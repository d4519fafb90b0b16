// fft-search: the design-space search. For N and a stimulus, which sample
// widths and modes reach an SQNR with the fewest bits: every mode at every
// width on the same frames, on every core, with the answer as a table and
// SQNR against width as a plot.
#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "analysis/configuration_report.h"
#include "analysis/design_search.h"
#include "analysis/report.h"
#include "batch/tool_options.h"
#include "fft_version.h"
#include "formats/whole_files.h"

namespace {

// Returned by run itself for a fault found only after the options have parsed: a --widths text
// that parse_widths refuses, or a mode and width that check_datapath refuses.
constexpr int status_usage = 2;  // 0 and 1 come from finish_tool

void complain(const std::string& message) { std::fprintf(stderr, "fft-search: %s\n", message.c_str()); }

// Empty pieces are kept: "12,,16" gives "12", "" and "16", and an empty text gives one empty
// piece. A stray comma in --widths therefore reaches the number check and is refused, not skipped.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = s.find(',', at);
        // For the last piece comma is npos, so the count is larger than what is left, and substr
        // stops at the end of the text.
        parts.push_back(s.substr(at, comma - at));
        if (comma == std::string::npos)
            return parts;
        at = comma + 1;
    }
}

// "12-20" or "12,14,16": sample widths, each 8 to 32.
std::string parse_widths(const std::string& text, std::vector<int>& widths)
{
    // An empty return means success, anything else is the message. After a failure widths may hold
    // the numbers read before the bad one, so the caller must not use it then.
    widths.clear();
    // from_chars takes no leading space or plus sign and stops at the first character it can't
    // use, so the test on end is what refuses "12x" or "12 ". The range test is part of the same
    // answer.
    const auto number = [](const std::string& s, int& v) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && v >= min_width && v <= max_width;
    };
    // A dash anywhere selects the range form, and the two forms don't mix: "12-16,20" splits into
    // "12" and "16,20", and the second is no whole number. "8-24" gives 17 widths, both ends
    // included.
    const std::size_t dash = text.find('-');
    if (dash != std::string::npos) {
        int lo = 0, hi = 0;
        if (!number(text.substr(0, dash), lo) || !number(text.substr(dash + 1), hi) || lo > hi)
            return shown_value(text) + ": a range LO-HI of sample widths, 8 to 32 bits";
        for (int w = lo; w <= hi; ++w)
            widths.push_back(w);
        return {};
    }
    for (const std::string& part : split(text)) {
        int w = 0;
        if (!number(part, w))
            return shown_value(part) + " is no sample width (8 to 32 bits)";
        widths.push_back(w);
    }
    // A list may come in any order and repeat itself: "16,12,16" becomes 12, 16. Without this a
    // width would be run twice, and the widths would not rise as they do in the range form.
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    return {};
}

template <class Mode>
CLI::Validator mode_list()
{
    // Runs while the command line is parsed and refuses the whole list at the first name
    // parse_mode doesn't know, naming that piece and the names that would do. modes_of relies on
    // this having happened.
    return CLI::Validator(
        [](std::string& s) -> std::string {
            for (const std::string& part : split(s)) {
                Mode m;
                if (!parse_mode(part, m)) {
                    std::string all;
                    for (const std::string& n : mode_names<Mode>())
                        all += (all.empty() ? "" : ", ") + n;
                    return shown_value(part) + " is not one of " + all;
                }
            }
            return {};
        },
        "LIST");
}

template <class Mode>
std::vector<Mode> modes_of(const std::string& text)
{
    std::vector<Mode> out;
    for (const std::string& part : split(text)) {
        Mode m;
        // The result can be ignored because mode_list has already refused a command line with an
        // unknown name in it. A caller with unchecked text would have to test it.
        parse_mode(part, m);
        // A repeated name is dropped and the order given is kept: "wrap,saturate,wrap" gives wrap,
        // saturate. A mode kept twice would double its configurations in the search.
        if (std::find(out.begin(), out.end(), m) == out.end())
            out.push_back(m);
    }
    return out;
}

int run(int argc, char** argv)
{
    CLI::App app{"The design-space search: for N and a stimulus, which sample widths and modes reach an SQNR of "
                 "--target dB with the fewest bits. Every mode (each scaling, rounding, product and overflow "
                 "given) runs at every sample width of --widths on the same frames, on every core, in registers "
                 "as wide as its scaling needs, and is measured against the exact DFT of the frames' sample values; "
                 "the SQNR counts every frame, overflowed ones too. The answer is printed as a table; --plot draws "
                 "SQNR against width, one curve per mode.",
                 "fft-search"};
    double target = 0;
    app.add_option("--target", target, "the SQNR to reach, in dB")->required()->check(finite_number(0.0, 400.0));
    // The options write N straight into this description; direction and order follow after
    // parsing. Fields that no option here sets keep the defaults of datapath_config.
    datapath_config base;
    app.add_option("--points", base.points, "N: 16, 64, 256, 1024 or 4096")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& s) {
                uint32_t n = 0;
                const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                return ec == std::errc{} && end == s.data() + s.size() && is_supported_points(n)
                           ? std::string()
                           : "points: " + s + " is not a power of 4 from 16 to 4096";
            },
            "N"));
    std::string widths_text = "8-24", scalings = "halve,block-float", roundings = "truncate,convergent",
                products = "3-multiply,4-multiply", overflows = "wrap", direction = "forward", order = "natural";
    // This option has no validator: its text is checked by parse_widths once parsing is over,
    // which is why the message gets its "--widths: " there.
    app.add_option("--widths", widths_text, "sample widths to try: LO-HI or a list (12,16,20)")->capture_default_str();
    // Zero stands for "not given" and can't be confused with a value, since the range check
    // refuses a 0 on the command line.
    int phase_bits = 0;
    app.add_option("--phase-bits", phase_bits, "phase-factor width, 8 to 32 (default: as wide as the samples)")
        ->check(CLI::Range(min_width, max_width));
    app.add_option("--scalings", scalings, "scalings to try: halve, unscaled, block-float")
        ->capture_default_str()
        ->check(mode_list<scaling_mode>());
    app.add_option("--roundings", roundings, "roundings to try: truncate, half-up, convergent")
        ->capture_default_str()
        ->check(mode_list<rounding_mode>());
    app.add_option("--products", products, "complex products to try: 3-multiply, 4-multiply")
        ->capture_default_str()
        ->check(mode_list<product_mode>());
    app.add_option("--overflows", overflows, "overflows to try: wrap, saturate")
        ->capture_default_str()
        ->check(mode_list<overflow_mode>());
    app.add_option("--direction", direction, "forward or inverse")
        ->capture_default_str()
        ->check(CLI::IsMember(mode_names<direction_mode>()));
    app.add_option("--order", order, "natural or digit-reversed")
        ->capture_default_str()
        ->check(CLI::IsMember(mode_names<order_mode>()));
    frame_options frames;
    add_frame_options(app, frames);
    std::string plot_path, json_path;
    app.add_option("--plot", plot_path, "SQNR against sample width, one curve per mode, as FILE.svg")->check(not_empty);
    app.add_option("--json", json_path, "every point of the search and each mode's answer as JSON")->check(not_empty);
    // The flag reaches only area_table and search_svg. run_search and search_json are called the
    // same way with or without it.
    bool area = false;
    app.add_flag("--area", area,
                 "also the streaming core's resources (iCE40 UP5K, estimated) of every point and the Pareto front of "
                 "SQNR against its multipliers and LUTs: a table, and with --plot a second plot");
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no progress bar (one is drawn on standard error when it is a terminal)");
    app.set_version_flag("--version", FFT_VERSION);
    add_examples(app, {{"fft-search --points 1024 --target 80 --widths 10-24",
                        "the fewest bits for 80 dB at 1024 points, over every scaling, rounding and product"},
                       {"fft-search --points 64 --target 70 --widths 12-20 --roundings convergent --overflows "
                        "wrap,saturate --plot search.svg",
                        "convergent rounding only, wrapping or saturating, with the plot of SQNR against width"},
                       {"fft-search --points 256 --target 60 --widths 10-18 --scalings halve,unscaled --area",
                        "the streaming core's area beside each point's SQNR, and the points on the Pareto front"}});
    // A status here means that parsing has ended the run, as for --help or a usage error, so
    // nothing after it may start.
    if (const std::optional<int> status = parse_tool_options(app, argc, argv))
        return *status;

    search_space space;
    if (const std::string why = parse_widths(widths_text, space.widths); !why.empty()) {
        complain("--widths: " + why);
        return status_usage;
    }
    // These two results are ignored because IsMember has limited both texts to the names of their
    // modes.
    parse_mode(direction, base.direction);
    parse_mode(order, base.order);
    // base must be complete by now: N comes from the parse, direction and order from the two lines
    // above.
    space.base = base;
    space.phase_bits = phase_bits;
    // The modes are the full product of the four lists. With the defaults that is 2 scalings x 2
    // roundings x 2 products x 1 overflow = 8 modes, and at the 17 widths of 8-24 it makes 136
    // configurations.
    for (scaling_mode s : modes_of<scaling_mode>(scalings))
        for (rounding_mode r : modes_of<rounding_mode>(roundings))
            for (product_mode p : modes_of<product_mode>(products))
                for (overflow_mode o : modes_of<overflow_mode>(overflows))
                    space.modes.push_back({s, r, p, o});
    // Every point must be a datapath the model builds (unscaled 32-bit
    // samples at 4096 points are; nothing here is refused, but say so if so).
    for (const search_mode& m : space.modes)
        for (int w : space.widths)
            if (const datapath_error e = check_datapath(search_config(space, m, w))) {
                // The first refused combination ends the run, before any frame has been made or
                // any configuration has been run.
                complain(e.message);
                return status_usage;
            }
    // The frames are made once and shared by the whole search, so differences in SQNR come from
    // the configurations and not from the stimulus.
    const design_frames f = make_frames(frames, base.points);

    search_result result;
    // The total given to the progress bar is the number of modes times the number of widths, and
    // the counter it hands out goes to run_search. The result leaves the lambda through the
    // captured reference.
    with_progress(space.modes.size() * space.widths.size(), quiet, "configurations",
                  [&](std::atomic<std::size_t>& done) { result = run_search(space, f, target, frames.threads, &done); });

    // %g drops trailing zeros, so a target of 80 reads "80" and 72.5 reads "72.5". The same text
    // serves the table's heading and the plot's title.
    char head[64];
    std::snprintf(head, sizeof head, "%g", target);
    std::fputs(("fft-search: the fewest bits for " + std::string(head) + " dB SQNR, " + frames_description(f) +
                "\n" + search_table(result) + (area ? "\n" + area_table(result) : std::string()))
                   .c_str(),
               stdout);
    const std::string title = "Design-space search: " + frames_description(f) + ", target " + head + " dB";
    // An empty path means that the option was not given, as not_empty refuses an empty one on the
    // command line. The texts are passed as functions that refer to result, title and f, so they
    // may be called only while these locals live.
    return finish_tool("fft-search", {{plot_path, [&] { return search_svg(result, title, area); }},
                                      {json_path, [&] { return search_json(result, f).dump(2) + "\n"; }}});
}

}  // namespace

int main(int argc, char** argv) { return tool_main("fft-search", argc, argv, run, "fewer --frames need less"); }
