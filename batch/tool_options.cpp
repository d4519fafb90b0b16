/*
 * Holds the command-line handling that the tools share, from declaring options to the exit status.
 * The add functions bind options to a caller's struct, parsing fills that struct, and the apply,
 * resolve and make functions turn it into a datapath or frames. Both the struct and the CLI::App
 * must therefore outlive the parse, and the stored option pointers are read again afterwards to
 * tell given options from defaults. Around the tool's work stand a progress loop that runs it on a
 * second thread, a final step that writes the requested files, and an outer wrapper that turns
 * exceptions into status 1.
 */
#include "batch/tool_options.h"

#include "batch/design_frames.h"
#include "batch/progress.h"
#include "formats/whole_files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "formats/datapath_file.h"

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

// The same name list feeds the help text and the check, so a mode added to mode_names shows up in
// both.
template <class Mode>
CLI::Option* mode_option(CLI::App& app, const char* name, std::string& into, const char* what)
{
    return app.add_option(name, into, std::string(what) + ": " + joined(mode_names<Mode>()))
        ->check(CLI::IsMember(mode_names<Mode>()));
}

// Changes the field only when the option was really given, so a value from the configuration file
// survives an option left at its default. The origin records which option set the field.
template <class Mode>
void set_mode(const CLI::Option* opt, const std::string& text, Mode& m, field_origins& origins, const char* field)
{
    if (opt && opt->count() > 0) {
        // The result is not looked at because the option's IsMember check has already accepted the
        // text.
        parse_mode(text, m);
        origins.of[field] = opt->get_name();
    }
}

// Layers the settings: the incoming config, then the configuration file, then each option given.
// With points 1024 in the file and --points 256 on the command line, the result is 256 with the
// origin --points. Work goes on in a copy, so config is unchanged if the file cannot be read,
// though origins may already have entries.
bool apply(const datapath_options& o, datapath_config& config, std::string& error, field_origins& origins)
{
    datapath_config c = config;
    if (o.config_opt && o.config_opt->count() > 0 && !read_datapath_file(o.config_file, c, error, &origins))
        return false;
    // Also false for a null pointer, as an option that was not registered may have.
    const auto given = [](const CLI::Option* opt) { return opt && opt->count() > 0; };
    // The comma joins two assignments into one statement, so both depend on the if; the same form
    // is used for the widths below.
    if (given(o.points_opt))
        c.points = o.points, origins.of["points"] = o.points_opt->get_name();
    if (given(o.input_opt))
        c.input_bits = o.input_bits, origins.of["input_bits"] = o.input_opt->get_name();
    if (given(o.phase_opt))
        c.phase_bits = o.phase_bits, origins.of["phase_bits"] = o.phase_opt->get_name();
    if (given(o.adder_opt))
        c.adder_bits = o.adder_bits, origins.of["adder_bits"] = o.adder_opt->get_name();
    if (given(o.multiplier_opt))
        c.multiplier_bits = o.multiplier_bits, origins.of["multiplier_bits"] = o.multiplier_opt->get_name();
    if (given(o.scaling_opt)) {
        // the option's check has parsed it once already
        std::string why;
        parse_scaling(o.scaling, c, why);
        origins.of["scaling"] = o.scaling_opt->get_name();
    }
    set_mode(o.rounding_opt, o.rounding, c.rounding, origins, "rounding");
    set_mode(o.overflow_opt, o.overflow, c.overflow, origins, "overflow");
    set_mode(o.product_opt, o.product, c.product, origins, "product");
    set_mode(o.direction_opt, o.direction, c.direction, origins, "direction");
    set_mode(o.order_opt, o.order, c.order, origins, "order");
    config = c;
    return true;
}

}  // namespace

// Each option writes into a member of o by reference, and o keeps the option pointers that apply
// reads later. Copying o before the parse would leave the copy without the parsed values.
void add_datapath_options(CLI::App& app, datapath_options& o, bool with_config)
{
    const char* group = with_config ? "Datapath (the configuration file, then these options over it)"
                                    : "Datapath (these options over every configuration file)";
    if (with_config)
        o.config_opt = app.add_option("--config", o.config_file,
                                      "configuration file: a [datapath] table in TOML, any of the fields below")
                           ->check(CLI::ExistingFile)
                           ->group(group);
    // The numbers are not range-checked at this point; resolve_datapath hands the combined result
    // to check_described, which sees file and option values together.
    o.points_opt = app.add_option("--points", o.points, "N: 16, 64, 256, 1024 or 4096 (default 16)")->group(group);
    o.input_opt = app.add_option("--input-bits", o.input_bits, "sample width, 8 to 32 (default 16: Q1.15)")->group(group);
    o.phase_opt =
        app.add_option("--phase-bits", o.phase_bits, "phase-factor width, 8 to 32 (default 16)")->group(group);
    o.adder_opt = app.add_option("--adder-bits", o.adder_bits,
                                 "adder register width; 0 (default): as wide as the scaling needs")
                      ->group(group);
    o.multiplier_opt = app.add_option("--multiplier-bits", o.multiplier_bits,
                                      "product register width; 0 (default): as wide as the scaling needs")
                           ->group(group);
    // The validator parses into a throwaway configuration just to learn whether the text is valid.
    // An empty string means accepted to CLI11, anything else is the error message.
    o.scaling_opt =
        app.add_option("--scaling", o.scaling,
                       "halve (default: every adder stage), unscaled, block-float, or a schedule of shifts, one a "
                       "rank, 0 to 2 bits each (2,2,1,0)")
            ->check(CLI::Validator(
                [](std::string& s) {
                    datapath_config c;
                    std::string why;
                    return parse_scaling(s, c, why) ? std::string() : why;
                },
                "SCALING"))
            ->group(group);
    o.rounding_opt = mode_option<rounding_mode>(app, "--rounding", o.rounding, "where bits are dropped")->group(group);
    o.overflow_opt = mode_option<overflow_mode>(app, "--overflow", o.overflow, "a register's overflow")->group(group);
    o.product_opt = mode_option<product_mode>(app, "--product", o.product, "the complex product")->group(group);
    o.direction_opt = mode_option<direction_mode>(app, "--direction", o.direction, "the transform")->group(group);
    o.order_opt = mode_option<order_mode>(app, "--order", o.order, "the order of the bins")->group(group);
}

// Only layers the settings, without check_described, and hands the origins back so that the caller
// can name the source of a field.
bool apply_datapath_options(const datapath_options& o, datapath_config& config, std::string& error,
                            field_origins& origins)
{
    return apply(o, config, error, origins);
}

// Layers and then checks. The check runs only if the layering succeeded, and config itself is not
// passed on before that.
bool resolve_datapath(const datapath_options& o, datapath_config& config, std::string& error)
{
    datapath_config c = config;
    field_origins origins;
    return apply(o, c, error, origins) && check_described(c, origins, config, error);
}

void add_frame_options(CLI::App& app, frame_options& o)
{
    const char* group = "Frames (the same for every configuration)";
    // capture_default_str takes the value o holds at this moment as the default shown in the help,
    // so o's defaults must be set before this call.
    app.add_option("--stimulus", o.stimulus, "random (every part uniform in [-a, a)), gaussian (parts of "
                                             "standard deviation a / 4, clipped at full scale) or tone (a complex "
                                             "tone of magnitude a at a random frequency and phase)")
        ->capture_default_str()
        ->check(CLI::IsMember(design_stimulus_names()))
        ->group(group);
    app.add_option("--frames", o.frames, "frames")->capture_default_str()->check(whole_number(1, 1000000))->group(group);
    app.add_option("--seed", o.seed, "seed of the generator")
        ->capture_default_str()
        ->check(whole_number(0, UINT64_MAX))
        ->group(group);
    app.add_option("--amplitude", o.amplitude, "a, as a fraction of full scale")
        ->capture_default_str()
        ->check(finite_number(0.0, 1.0))
        ->group(group);
    app.add_option("--threads", o.threads, "threads that measure (default 0: every core)")
        ->capture_default_str()
        ->check(whole_number(0, 1024));
}

design_frames make_frames(const frame_options& o, uint32_t points)
{
    design_stimulus s = design_stimulus::random;
    // The text has passed the IsMember check of --stimulus, so the result is not tested.
    parse_design_stimulus(o.stimulus, s);
    return make_design_frames(s, points, static_cast<std::size_t>(o.frames), o.seed, o.amplitude);
}

// Reads the whole of s as an unsigned number with a C-style prefix: 0x1F is 31, 017 is 15, and a
// lone 0 stays decimal. v may have been written even when the result is false, as with 12abc.
bool parse_whole(const std::string& s, uint64_t& v)
{
    int base = 10;
    std::size_t k = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        base = 16, k = 2;
    else if (s.size() > 1 && s[0] == '0')
        base = 8, k = 1;
    const auto [end, ec] = std::from_chars(s.data() + k, s.data() + s.size(), v, base);
    // Requiring the end of the text rejects trailing characters, and from_chars reports overflow
    // beyond 64 bits. A sign is refused too, so -5 does not wrap to a huge value.
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
}

// Both bounds are inclusive. The lambda captures them and the range text by value, since the
// validator lives on after this function returns.
CLI::Validator whole_number(uint64_t lo, uint64_t hi)
{
    const std::string range = "[" + std::to_string(lo) + " - " + std::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& s) -> std::string {
            uint64_t v = 0;
            if (!parse_whole(s, v))
                return shown_value(s) + " is not a whole number (decimal, 0x hexadecimal or 0 octal) in " + range;
            if (v < lo || v > hi)
                return "Value " + s + " not in range " + range;
            return {};
        },
        "UINT in " + range);
}

CLI::Validator finite_number(double lo, double hi)
{
    const std::string range = "[" + CLI::detail::to_string(lo) + " - " + CLI::detail::to_string(hi) + "]";
    return CLI::Validator(
        [lo, hi, range](std::string& s) -> std::string {
            // from_chars does not take a leading plus, so one is stepped over.
            const std::size_t k = !s.empty() && s[0] == '+';
            double v = 0;
            auto [end, ec] = std::from_chars(s.data() + k, s.data() + s.size(), v);
            // Out of range is either side: a magnitude beyond a double, or a
            // number nearer 0 than a double holds, whose nearest double the C
            // library gives.
            if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) {
                // For 1e400 strtod gives infinity and the error stands; for 1e-400 it gives a
                // value at or next to 0, the error is cleared and the range check decides.
                v = std::strtod(s.c_str() + k, nullptr);
                if (std::isfinite(v))
                    ec = std::errc{};
            }
            // The size test catches an empty text and a lone plus. The isfinite test is needed
            // because from_chars also reads inf and nan.
            if (s.size() == k || ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v))
                return shown_value(s) + " is not a finite decimal number";
            if (v < lo || v > hi)
                return "Value " + s + " not in range " + range;
            return {};
        },
        "NUMBER in " + range);
}

void add_examples(CLI::App& app, const std::vector<tool_example>& examples)
{
    std::string text = "Examples:\n";
    for (const tool_example& e : examples)
        text += std::string("  ") + e.command + "\n      " + e.what + "\n";
    app.footer(text);
}

namespace {

// The optimal string alignment distance: insertions, deletions, changes and
// exchanges of two neighbours, each 1 (the slips of a typed option name).
std::size_t edit_distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for the empty prefix.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The three candidates are dropping a character of a, adding one of b, and pairing the
            // last two, which costs nothing if they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // An exchange of neighbours costs 1 where two changes would cost 2, so tagret is at
            // distance 1 from target.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The long options of `app` (its option groups' too) closest to `word`, an
// argument it did not expect: those at the smallest edit distance, if that is
// small for the name (a letter or two off, exchanged or left out); empty when
// none is close. The names with their dashes.
std::vector<std::string> closest_options(const CLI::App& app, const std::string& word)
{
    // A word without a leading dash is a stray value, not a mistyped option, and one of dashes
    // alone has no name to compare.
    const std::size_t name_at = word.find_first_not_of('-');
    if (name_at == 0 || name_at == std::string::npos)
        return {};
    std::string typed = word.substr(name_at);
    // An attached value must not count towards the distance: --tagret=80 is compared as tagret.
    typed = typed.substr(0, typed.find('='));
    std::vector<std::string> best;
    std::size_t best_distance = 3;  // at most two slips
    for (const CLI::Option* opt : app.get_options())
        for (const std::string& name : opt->get_lnames()) {
            const std::size_t d = edit_distance(typed, name);
            // One slip in a short name, two in a name of six letters or more;
            // none but the dashes ("-frames") is a slip too.
            if (d > (name.size() >= 6 ? 2u : 1u) || d > best_distance)
                continue;
            // A closer name throws out those found so far, while an equally close one joins them,
            // so all names left share the smallest distance.
            if (d < best_distance)
                best.clear(), best_distance = d;
            best.push_back("--" + name);
        }
    return best;
}

// CLI11's message, then what each argument it did not know may have meant:
// also after another fault, so that "--tagret 80" is named beside "--target
// is required".
std::string failure_with_suggestions(const CLI::App* app, const CLI::Error& e)
{
    std::string text = e.what();
    text += "\n";
    for (const std::string& word : app->remaining()) {
        const std::vector<std::string> close = closest_options(*app, word);
        if (close.empty())
            continue;
        text += word.substr(0, word.find('=')) + ": did you mean ";
        // Two names are joined as "--a or --b", three as "--a, --b or --c".
        for (std::size_t k = 0; k < close.size(); ++k)
            text += (k == 0 ? "" : k + 1 == close.size() ? " or " : ", ") + close[k];
        text += "?\n";
    }
    return text + "Run with --help for more information.\n";
}

}  // namespace

// An empty result means the tool should go on; a number is the status to exit with at once, the
// message having been printed already.
std::optional<int> parse_tool_options(CLI::App& app, int argc, char** argv)
{
    // Must be set before the exit call below, which uses it to build the message of a usage error.
    app.failure_message(failure_with_suggestions);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with status 0; every usage error with 2.
        const int shown = app.exit(e);
        // The help or the version that did not reach its reader is no success.
        if (!std::cout.flush() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write standard output\n", app.get_name().c_str());
            return 1;
        }
        // CLI11 has a different code for each sort of error; they are all reduced to 2.
        return shown == 0 ? 0 : 2;
    }
    return std::nullopt;
}

// Runs work on a second thread while the calling thread redraws the bar from done, which work is
// expected to raise. It returns, or throws what work threw, only after work has ended.
void with_progress(std::size_t total, bool quiet, const char* unit,
                   const std::function<void(std::atomic<std::size_t>& done)>& work)
{
    std::atomic<std::size_t> done{0};
    std::atomic<bool> finished{false};
    progress_bar bar = make_progress(total, quiet);
    bar.unit = unit;
    bar.stride = 1;
    // What the work throws (memory running out, in it or in its own
    // workers) is carried here and thrown again once its thread has ended:
    // escaping the thread it would abort the process.
    std::exception_ptr failed;
    const auto run = [&] {
        try {
            work(done);
        } catch (...) {
            failed = std::current_exception();
        }
        // Set after the catch as well, or the loop below would wait forever once work had thrown.
        finished = true;
    };
    // Declared after everything that run captures, so if drawing the bar throws, the jthread is
    // joined before those variables are destroyed.
    std::optional<std::jthread> worker;
    try {
        worker.emplace(run);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // finished is already true when this call returns, so the loop below does not run.
    if (!worker)
        run();  // a system that gives no thread: the work on this one, with no bar
    while (!finished) {
        progress_tick(bar, done);
        // The loop polls, so the end of the work may be noticed up to about 50 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Joins the thread, so that failed is read only after its last write.
    worker.reset();
    // The bar is closed before the exception is thrown again, so that it ends in either case.
    progress_done(bar);
    if (failed)
        std::rethrow_exception(failed);
}

// finish_tool takes an empty path to mean that a file was not asked for, so without this check an
// explicitly empty name would be dropped in silence.
const CLI::Validator not_empty(
    [](std::string& s) { return s.empty() ? std::string("an empty name names no file") : std::string(); }, "");

// Writes the files in the order given and stops at the first failure with status 1; those already
// written stay. bytes may be null, and is added to without being reset, so the caller sets its
// starting value.
int finish_tool(const char* tool, const std::vector<requested_file>& files, uint64_t* bytes)
{
    std::string error;
    for (const requested_file& f : files) {
        if (f.path.empty())
            continue;
        // The text is built only for a file that was asked for, which spares the cost of the
        // others.
        const std::string text = f.text();
        if (!write_whole_file(f.path, text, error)) {
            std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
            return 1;
        }
        if (bytes)
            *bytes += text.size();
    }
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write standard output\n", tool);
        return 1;
    }
    return 0;
}

// Gives a tool's main its outer frame: the interrupt and signal handling is set up before run can
// create a file, and run's own status is passed through if it returns.
int tool_main(const char* tool, int argc, char** argv, int (*run)(int, char**), const char* memory_hint)
{
    // An interrupted run leaves no temporary and every file as it was; a
    // file past the size limit, or a reader gone, is a write that failed.
    remove_temporaries_on_interrupt(tool);
    write_errors_instead_of_signals();
    // Whatever the run throws ends here, from any of its threads, with the
    // file it was writing removed.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is derived from std::exception, so its handler must come first for the memory
        // hint to be printed.
        remove_temporaries();
        std::fprintf(stderr, "%s: out of memory: %s\n", tool, memory_hint);
    } catch (const std::exception& e) {
        remove_temporaries();
        std::fprintf(stderr, "%s: the run failed: %s\n", tool, e.what());
    }
    // Both handlers end here, with a status distinct from the 2 of a usage error.
    return 1;
}
