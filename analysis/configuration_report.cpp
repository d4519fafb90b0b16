/*
 * Measures several datapath configurations on the same frames and presents the results as JSON, as
 * a report page with a table and two plots, and as a plain text table. compare_configurations does
 * the measuring, in parallel, against exact transforms made once for each direction in use. The
 * other functions only format what it returns and pair results[k] with configs[k] by position, so
 * both vectors have to be passed on in the same order. The two tables share the number formatting
 * below, while the JSON passes its measured figures through json_number.
 */
#include "analysis/configuration_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/datapath_json.h"
#include "analysis/parallel.h"
#include "analysis/svg_plot.h"

namespace {

using json = figures_json_value;

// NaN prints as a dash and an infinity as its symbol, where printf would write nan and inf. These
// are multi-byte characters, which is why comparison_table measures its cells in characters.
std::string figure(double v, int decimals)
{
    if (std::isnan(v))
        return "\xe2\x80\x93";
    if (std::isinf(v))
        return v > 0 ? "\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Takes a fraction, not a percentage: 0.125 gives 12.5 %.
std::string percent(double fraction)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", 100 * fraction);
    return buf;
}

json numbers(const std::vector<double>& v)
{
    json a = json::array();
    for (double x : v)
        a.push_back(json_number(x));
    return a;
}

// comparison_report picks a colour by k % 10 and a shape by k % 3, with the sizes written out as
// numbers, so a change of length here has to be made there too. A pair of colour and shape comes
// back after 30 configurations.
const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                               "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
const marker shapes[] = {marker::circle, marker::square, marker::cross};

}  // namespace

// The result has its full size before the work starts and each task writes only its own entry, so
// no lock is needed and the order is that of configs, whichever finishes first. done is optional
// and goes up by one for each finished configuration, so that another thread can follow the
// progress.
std::vector<configuration_accuracy> compare_configurations(const std::vector<compared_configuration>& configs,
                                                           const design_frames& frames, unsigned threads,
                                                           std::atomic<std::size_t>* done)
{
    std::vector<configuration_accuracy> out(configs.size());
    // One exact transform a direction, shared by every configuration.
    std::vector<std::complex<double>> forward, inverse;
    // Indexed by whether the direction is inverse: 0 forward, 1 inverse. A direction that no
    // configuration uses costs no transform, and its vector stays empty.
    bool need[2] = {false, false};
    for (const compared_configuration& c : configs)
        need[c.config.direction == direction_mode::inverse] = true;
    if (need[0])
        forward = exact_transforms(frames, direction_mode::forward);
    if (need[1])
        inverse = exact_transforms(frames, direction_mode::inverse);
    for_each_parallel(configs.size(), threads, [&](std::size_t k) {
        const datapath_config& c = configs[k].config;
        out[k] = measure_configuration(c, frames, c.direction == direction_mode::forward ? forward : inverse);
        if (done)
            done->fetch_add(1);
    });
    return out;
}

// %g keeps the amplitude short: 0.5 prints as 0.5, where std::to_string would give 0.500000.
std::string frames_description(const design_frames& f)
{
    char amplitude[32];
    std::snprintf(amplitude, sizeof amplitude, "%g", f.amplitude);
    return std::to_string(f.frames) + " frames of " + std::to_string(f.points) + " points, stimulus " +
           stimulus_name(f.stimulus) + " at amplitude " + amplitude + ", seed " + std::to_string(f.seed);
}

json frames_json(const design_frames& frames)
{
    return json{{"points", frames.points},
                {"frames", frames.frames},
                {"stimulus", stimulus_name(frames.stimulus)},
                {"amplitude", frames.amplitude},
                {"seed", frames.seed}};
}

// Only the names come from configs, everything else from results, so configs must be at least as
// long.
json comparison_json(const design_frames& frames, const std::vector<compared_configuration>& configs,
                     const std::vector<configuration_accuracy>& results)
{
    json j;
    j["frames"] = frames_json(frames);
    j["reference"] = "the exact DFT of each frame's sample values (before any input quantiser), in long double; "
                     "errors in LSB of each configuration's output word";
    json list = json::array();
    for (std::size_t k = 0; k < results.size(); ++k) {
        const configuration_accuracy& a = results[k];
        list.push_back(json{{"name", configs[k].name},
                            {"datapath", datapath_json(a.config)},
                            {"frames", a.frames},
                            {"overflowed_frames", a.overflowed},
                            {"overflow_rate", json_number(overflow_rate(a))},
                            {"sqnr_db", json_number(a.sqnr_db)},
                            // the same figure as every tool's sqnr_db (analysis/metrics.h); sqnr_db
                            // here is every_frame_sqnr_db, under its old name
                            {"every_frame_sqnr_db", json_number(a.sqnr_db)},
                            {"clean_sqnr_db", json_number(a.clean_sqnr_db)},
                            {"frame_sqnr_db",
                             json{{"min", json_number(a.frame_sqnr_db.min)},
                                  {"median", json_number(a.frame_sqnr_db.median)},
                                  {"mean", json_number(a.frame_sqnr_db.mean)}}},
                            {"max_error_lsb", json_number(a.max_error_lsb)},
                            {"bias_re_lsb", json_number(a.bias_re_lsb)},
                            {"bias_im_lsb", json_number(a.bias_im_lsb)},
                            {"gain_error", json_number(a.gain_error)},
                            {"mean_exponent", json_number(a.mean_exponent)},
                            {"bins",
                             json{{"mean_re_lsb", numbers(a.bin_mean_re_lsb)},
                                  {"mean_im_lsb", numbers(a.bin_mean_im_lsb)},
                                  {"rms_lsb", numbers(a.bin_rms_lsb)},
                                  {"snr_db", numbers(a.bin_snr_db)}}}});
    }
    j["configurations"] = list;
    return j;
}

// Fills the page in order: description, table, then the two panels. The table shows infinite and
// missing figures as symbols; the plots turn both into NaN and scale their axes to the finite
// values alone.
report_page comparison_report(const report_run& run, const design_frames& frames,
                              const std::vector<compared_configuration>& configs,
                              const std::vector<configuration_accuracy>& results)
{
    report_page page{run.title, {}, {}, {}};
    page.description = {
        {"command", run.command_line, true},
        {"tool", run.tool, false},
        {"frames", frames_description(frames), false},
        {"reference", "the exact DFT of each frame's sample values, before any input quantiser, summed in long "
                      "double: every configuration's input width counts; errors in LSB of each configuration's own "
                      "output word (2^(exponent - F) of the sample scale)",
         false}};
    table_spec t{"configurations",
                 "The configurations on the same frames",
                 {"configuration", "registers (adder / product)", "overflowed frames", "SQNR, all frames (dB)",
                  "SQNR min / median (dB)", "largest error (LSB)", "bias re / im (LSB)", "gain error"},
                 {},
                 {"SQNR over all frames: every frame's signal and error energy together, overflowed frames "
                  "included. The other figures leave overflowed frames out."}};
    for (std::size_t k = 0; k < results.size(); ++k) {
        const configuration_accuracy& a = results[k];
        // The cells follow the order of the column titles above; only their position ties them
        // together.
        t.rows.push_back({configs[k].name + ": " + configuration_label(a.config),
                          std::to_string(a.formats.registers.adder_bits) + " / " +
                              std::to_string(a.formats.registers.multiplier_bits) + " bits",
                          std::to_string(a.overflowed) + " (" + percent(overflow_rate(a)) + ")",
                          figure(a.sqnr_db, 1),
                          figure(a.frame_sqnr_db.min, 1) + " / " + figure(a.frame_sqnr_db.median, 1),
                          figure(a.max_error_lsb, 2),
                          figure(a.bias_re_lsb, 3) + " / " + figure(a.bias_im_lsb, 3), figure(a.gain_error, 7)});
    }
    page.tables.push_back(t);

    // The error per bin, against the mean signal a bin: where the noise sits.
    plot_spec bins;
    bins.id = "bin_snr";
    bins.title = "Error per bin: mean signal energy a bin over the bin's error energy";
    std::vector<double> xs;
    for (uint32_t k = 0; k < frames.points; ++k)
        xs.push_back(k);
    // The limits start the wrong way round, so that the first finite value sets both.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t k = 0; k < results.size(); ++k) {
        std::vector<double> ys;
        for (double v : results[k].bin_snr_db) {
            // An infinite SNR would leave the axis without a usable end. It is replaced rather
            // than skipped, so that the later values stay at their own bins.
            ys.push_back(std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN());
            if (std::isfinite(v))
                lo = std::min(lo, v), hi = std::max(hi, v);
        }
        bins.series.push_back({{configs[k].name, colours[k % 10], frames.points > 64 ? marker::none : shapes[k % 3],
                                true, false},
                               xs,
                               ys});
    }
    // lo is still above hi when no finite value was seen; the axis then runs over a fixed range,
    // as rounding the infinities would give no limits.
    if (!(lo <= hi))
        lo = 0, hi = 100;
    // Half a bin of room on either side: 8 bins run from -0.5 to 7.5.
    bins.xa = {-0.5, frames.points - 0.5, "bin"};
    // Goes out to a multiple of 10 and 5 dB further, so that no point lies on the edge: values
    // from 43 to 78 give an axis from 35 to 85.
    bins.ya = {std::floor(lo / 10) * 10 - 5, std::ceil(hi / 10) * 10 + 5, "SNR of the bin (dB)"};
    bins.notes = {"Frames with an overflow are left out."};
    page.panels.push_back(plot_panel(bins, 1196));

    // The spread of the per-frame SQNR: lowest, median, mean.
    plot_spec spread_plot;
    spread_plot.id = "frame_sqnr";
    spread_plot.title = "Per-frame SQNR of each configuration";
    std::vector<double> index, lows, medians, means;
    // The same two variables serve the second plot and have to start afresh, or the bins' limits
    // would carry over.
    lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t k = 0; k < results.size(); ++k) {
        // Configurations are numbered from 1 here and in the axis names below; the two must agree
        // for a name to stand at its own points.
        index.push_back(static_cast<double>(k + 1));
        const spread& s = results[k].frame_sqnr_db;
        for (double v : {s.min, s.median, s.mean})
            if (std::isfinite(v))
                lo = std::min(lo, v), hi = std::max(hi, v);
        // Each of the three is checked by itself: one error-free frame makes the mean infinite,
        // but the lowest value can still be finite and is then kept.
        lows.push_back(std::isfinite(s.min) ? s.min : std::numeric_limits<double>::quiet_NaN());
        medians.push_back(std::isfinite(s.median) ? s.median : std::numeric_limits<double>::quiet_NaN());
        means.push_back(std::isfinite(s.mean) ? s.mean : std::numeric_limits<double>::quiet_NaN());
    }
    if (!(lo <= hi))
        lo = 0, hi = 100;
    spread_plot.xa = {0.5, static_cast<double>(results.size()) + 0.5, "configuration", {}};
    for (std::size_t k = 0; k < results.size(); ++k)
        spread_plot.xa.names.emplace_back(static_cast<double>(k + 1), configs[k].name);
    spread_plot.ya = {std::floor(lo / 10) * 10 - 5, std::ceil(hi / 10) * 10 + 5, "SQNR of a frame (dB)"};
    spread_plot.series = {{{"lowest", "#d62728", marker::cross, false, false}, index, lows},
                          {{"median", "#1f77b4", marker::circle, false, false}, index, medians},
                          {{"mean", "#2ca02c", marker::square, false, false}, index, means}};
    spread_plot.notes = {"Frames with an overflow are left out; an error-free frame has an infinite SQNR."};
    page.panels.push_back(plot_panel(spread_plot, 590));
    return page;
}

// Builds all the rows before any output, since a column's width is known only after its last cell.
std::string comparison_table(const std::vector<compared_configuration>& configs,
                             const std::vector<configuration_accuracy>& results)
{
    std::vector<std::vector<std::string>> rows = {{"configuration", "registers", "overflowed", "SQNR (dB)",
                                                   "frame SQNR min / median", "largest error (LSB)",
                                                   "bias re / im (LSB)", "gain error"}};
    for (std::size_t k = 0; k < results.size(); ++k) {
        const configuration_accuracy& a = results[k];
        rows.push_back({configs[k].name,
                        std::to_string(a.formats.registers.adder_bits) + "/" +
                            std::to_string(a.formats.registers.multiplier_bits),
                        std::to_string(a.overflowed) + " of " + std::to_string(a.frames), figure(a.sqnr_db, 1),
                        figure(a.frame_sqnr_db.min, 1) + " / " + figure(a.frame_sqnr_db.median, 1),
                        figure(a.max_error_lsb, 2), figure(a.bias_re_lsb, 3) + " / " + figure(a.bias_im_lsb, 3),
                        figure(a.gain_error, 7)});
    }
    // columns as wide as their widest text (in characters: the figures here
    // are plain ASCII but for the dash and infinity, one column each)
    const auto width = [](const std::string& s) {
        // Skips UTF-8 continuation bytes, which have the form 10xxxxxx. The infinity sign is the
        // three bytes 0xe2 0x88 0x9e and counts as 1, where size() would give 3 and push the
        // column out of line.
        std::size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xc0) != 0x80;
        return n;
    };
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c)
            widths[c] = std::max(widths[c], width(r[c]));
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            // The subtraction cannot wrap, as widths[c] is the largest width in the column.
            const std::string pad(widths[c] - width(r[c]), ' ');
            // Names line up on the left and figures on the right, so that those with equally many
            // decimals have their points below each other.
            line += (c ? "  " : "") + (c == 0 ? r[c] + pad : pad + r[c]);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}
