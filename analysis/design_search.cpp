/*
 * Searches a grid of modes against sample widths for the fewest bits that reach a target SQNR, and
 * sets each point's accuracy against the estimated area of a streaming core. run_search measures
 * the grid in parallel, has add_stream_area fill the area and the Pareto front from it, then picks
 * each mode's answer and the best mode. The result is indexed [mode][width] throughout; fewest
 * holds an index into the widths and best_mode one into the modes, with -1 for none. The tables,
 * the SVG page and the JSON only read that result. The widths have to be ascending and not empty,
 * since the first to reach the target counts as the fewest bits and the last as the widest.
 */
#include "analysis/design_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/configuration_report.h"
#include "analysis/datapath_json.h"
#include "analysis/figures_json.h"
#include "analysis/parallel.h"
#include "analysis/report.h"
#include "analysis/svg_plot.h"

namespace {

// NaN and the infinities are handled first, so the tables show the same text for them on every
// platform; other values get one decimal.
std::string decibels(double v)
{
    if (std::isnan(v))
        return "-";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// `right` puts the text flush right. Text longer than the width is returned whole, so a long entry
// shifts its row instead of losing characters.
std::string padded(const std::string& s, std::size_t width, bool right)
{
    if (s.size() >= width)
        return s;
    const std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

// SQNR against the streaming core's LUTs, a point per configuration and a
// colour per mode, the Pareto front ringed.
plot_spec area_plot(const search_result& r, const char* const* colours, const marker* shapes)
{
    // `colours` needs at least 12 entries and `shapes` at least 3, as the indices below wrap at
    // those counts.
    const search_space& s = r.space;
    plot_spec p;
    p.id = "area";
    p.title = "SQNR against the streaming core's LUT4s (iCE40 UP5K, estimated), the Pareto front ringed";
    // lo and hi start at the target so that the vertical axis takes it in; the LUT range 0 to 1
    // stands only when no point can be drawn.
    double lo = r.target_db, hi = r.target_db, lmin = 0, lmax = 1;
    bool any = false;
    // The front's points are gathered across all modes and appended after the modes' own series,
    // each point on the front thus appearing twice: once in its mode's colour and once as a ring.
    plot_series front{{"on the front of SQNR against multipliers and LUTs", "#000000", marker::ring, false, false},
                      {},
                      {}};
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        // Twelve is a multiple of three, so a colour and shape pair first repeats at the
        // thirteenth mode.
        plot_series points{{mode_label(s.modes[m]), colours[m % 12], shapes[m % 3], false, false}, {}, {}};
        for (std::size_t w = 0; w < s.widths.size(); ++w) {
            const double q = r.grid[m][w].sqnr_db;
            // A point needs both coordinates: a core that can be built and a finite SQNR. An
            // infinite value would also ruin the axis range.
            if (!r.area[m][w].buildable || !std::isfinite(q))
                continue;
            const double luts = r.area[m][w].lut4;
            points.xs.push_back(luts);
            points.ys.push_back(q);
            if (r.pareto[m][w]) {
                front.xs.push_back(luts);
                front.ys.push_back(q);
            }
            lo = std::min(lo, q);
            hi = std::max(hi, q);
            // The first drawn point replaces the starting range; otherwise the 0 in lmin would
            // stretch the axis down to zero.
            lmin = any ? std::min(lmin, luts) : luts;
            lmax = any ? std::max(lmax, luts) : luts;
            any = true;
        }
        if (!points.xs.empty())
            p.series.push_back(points);
    }
    if (!front.xs.empty())
        p.series.push_back(front);
    // At least one LUT, so that a single point still gets an axis of some width. For 1000 to 3000
    // LUTs the margin is 100 and the axis runs from 900 to 3100.
    const double margin = std::max(1.0, 0.05 * (lmax - lmin));
    p.xa = {lmin - margin, lmax + margin, "LUT4 of the streaming core (estimated)"};
    // Rounded outwards to tens with 5 dB more: values from 43 to 78 dB give an axis from 35 to 85.
    p.ya = {std::floor(lo / 10) * 10 - 5, std::ceil(hi / 10) * 10 + 5, "SQNR over every frame (dB)"};
    p.plot_height = 360;
    const stream_area_fit& fit = stream_area_calibration();
    char note[200];
    std::snprintf(note, sizeof note,
                  "Resources estimated from %zu synthesised configurations (rtl/stream/synth.py), worst error there "
                  "%.0f %% in LUT4s, %.0f %% in multipliers; block floating point has no streaming core.",
                  fit.configurations, 100 * fit.lut4_error, 100 * fit.multiplier_error);
    p.notes = {note};
    return p;
}

}  // namespace

// The tables, the legends and the notes all take their name for a mode from here, so that a row
// can be matched with its curve.
std::string mode_label(const search_mode& m)
{
    return std::string(mode_name(m.scaling)) + ", " + mode_name(m.rounding) + ", " + mode_name(m.product) + ", " +
           mode_name(m.overflow);
}

// The one place where a grid point becomes a configuration: the measurement and the area estimate
// both call it and so describe the same datapath. Fields not set here, such as the direction, keep
// the value of space.base.
datapath_config search_config(const search_space& space, const search_mode& mode, int width)
{
    datapath_config c = space.base;
    c.input_bits = width;
    // 0 means as wide as the samples: at width 18, phase_bits of 0 gives 18-bit factors and 16
    // gives 16-bit ones.
    c.phase_bits = space.phase_bits != 0 ? space.phase_bits : width;
    c.adder_bits = c.multiplier_bits = 0;  // as each scaling needs at this width
    c.scaling = mode.scaling;
    // A schedule in the base must not carry over into the points of the grid, whose mode and width
    // differ from it.
    c.schedule.clear();
    c.rounding = mode.rounding;
    c.product = mode.product;
    c.overflow = mode.overflow;
    return c;
}

// target_db is compared with the SQNR over every frame, overflowed ones included. `done` may be
// null; otherwise it goes up by one for each grid point measured.
search_result run_search(const search_space& space, const design_frames& frames, double target_db, unsigned threads,
                         std::atomic<std::size_t>* done)
{
    search_result r;
    r.space = space;
    r.target_db = target_db;
    const std::size_t modes = space.modes.size(), widths = space.widths.size();
    // Sized in full before the workers start: each writes its own element and no vector grows
    // meanwhile, so no lock is needed.
    r.grid.assign(modes, std::vector<configuration_accuracy>(widths));
    // Computed once and then only read by the workers. It fits every point because search_config
    // leaves the base's direction alone.
    const std::vector<std::complex<double>> exact = exact_transforms(frames, space.base.direction);

    // The widest configurations first, so that the last worker does not start
    // the slowest one alone.
    std::vector<std::size_t> order(modes * widths);
    // A job number packs both indices as m * widths + w: with 5 widths, job 13 is mode 2 and width
    // index 3.
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Jobs of equal width keep the order of their modes.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return space.widths[a % widths] > space.widths[b % widths]; });
    for_each_parallel(order.size(), threads, [&](std::size_t k) {
        const std::size_t m = order[k] / widths, w = order[k] % widths;
        r.grid[m][w] = measure_configuration(search_config(space, space.modes[m], space.widths[w]), frames, exact);
        // Counted after the result is stored, and atomically, since several workers may finish at
        // once.
        if (done)
            done->fetch_add(1);
    });

    // Has to wait for the whole grid, because the Pareto front compares the SQNR of every point
    // with that of the others.
    add_stream_area(r);
    r.fewest.assign(modes, -1);
    for (std::size_t m = 0; m < modes; ++m) {
        // Stops at the first width that reaches the target, even if a wider one falls below it
        // again. A NaN fails the comparison and so never counts as reaching it.
        for (std::size_t w = 0; w < widths; ++w)
            if (r.grid[m][w].sqnr_db >= target_db) {
                r.fewest[m] = static_cast<int>(w);
                break;
            }
        // A mode that misses the target keeps -1 and cannot become the best mode, so
        // fewest[best_mode] is a valid index whenever best_mode is not negative.
        if (r.fewest[m] < 0)
            continue;
        const auto here = static_cast<std::size_t>(r.fewest[m]);
        if (r.best_mode < 0) {
            r.best_mode = static_cast<int>(m);
            continue;
        }
        const auto best = static_cast<std::size_t>(r.best_mode), there = static_cast<std::size_t>(r.fewest[best]);
        const int bits = space.widths[here], best_bits = space.widths[there];
        // Fewer bits win, then the higher SQNR; on a full tie the earlier mode stays. With 16 bits
        // at 71 dB, 16 bits at 73 dB and 18 bits at 90 dB, the second mode wins.
        if (bits < best_bits || (bits == best_bits && r.grid[m][here].sqnr_db > r.grid[best][there].sqnr_db))
            r.best_mode = static_cast<int>(m);
    }
    return r;
}

// Needs r.space and a full r.grid. Both outputs are assigned afresh, so a repeated call replaces
// the earlier area and front. The search for the front compares every pair of points, so its time
// grows with the square of the grid's size.
void add_stream_area(search_result& r)
{
    const search_space& s = r.space;
    const std::size_t modes = s.modes.size(), widths = s.widths.size();
    r.area.assign(modes, std::vector<stream_resources>(widths));
    r.pareto.assign(modes, std::vector<bool>(widths, false));
    for (std::size_t m = 0; m < modes; ++m)
        for (std::size_t w = 0; w < widths; ++w)
            r.area[m][w] = estimate_stream_resources(search_config(s, s.modes[m], s.widths[w]));
    // Points without a core or without a figure stay off the front and cannot push others from it.
    // A NaN has to be kept out here: every comparison with it is false, so nothing would ever
    // dominate it.
    const auto candidate = [&](std::size_t m, std::size_t w) {
        return r.area[m][w].buildable && !std::isnan(r.grid[m][w].sqnr_db);
    };
    for (std::size_t m = 0; m < modes; ++m)
        for (std::size_t w = 0; w < widths; ++w) {
            if (!candidate(m, w))
                continue;
            const stream_resources& a = r.area[m][w];
            const double q = r.grid[m][w].sqnr_db;
            bool dominated = false;
            for (std::size_t m2 = 0; m2 < modes && !dominated; ++m2)
                for (std::size_t w2 = 0; w2 < widths && !dominated; ++w2) {
                    if (!candidate(m2, w2))
                        continue;
                    const stream_resources& b = r.area[m2][w2];
                    const double q2 = r.grid[m2][w2].sqnr_db;
                    // No worse in all three figures and strictly better in one. Without the second
                    // part a point would dominate itself, and equal points would remove each
                    // other. 70 dB with 4 multipliers and 2000 LUTs falls to 70 dB with 4 and
                    // 1900, but not to 75 dB with 4 and 2100.
                    dominated = q2 >= q && b.multipliers <= a.multipliers && b.lut4 <= a.lut4 &&
                                (q2 > q || b.multipliers < a.multipliers || b.lut4 < a.lut4);
                }
            r.pareto[m][w] = !dominated;
        }
}

std::string search_table(const search_result& r)
{
    const search_space& s = r.space;
    // Starts at the length of the heading "mode", so that the column is never narrower than its
    // title.
    std::size_t label_width = 4;
    for (const search_mode& m : s.modes)
        label_width = std::max(label_width, mode_label(m).size());
    // The padding widths in the rows below, 11, 9, 6, 8 and 17, are the lengths of these headings;
    // a changed heading needs its width changed too.
    std::string out = padded("mode", label_width, false) +
                      "  fewest bits  SQNR (dB)  adders  products  overflowed frames\n";
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        std::string row = padded(mode_label(s.modes[m]), label_width, false) + "  ";
        if (r.fewest[m] < 0) {
            // With no answer to show, the row gives the SQNR at the last width, which tells how
            // far the mode stays from the target.
            const configuration_accuracy& widest = r.grid[m].back();
            row += padded("none", 11, true) + "  " + padded(decibels(widest.sqnr_db), 9, true) + "  (best, at " +
                   std::to_string(s.widths.back()) + " bits)";
        } else {
            // The register widths come from a.formats because search_config leaves those in the
            // configuration at 0; the formats hold the widths the plan worked out.
            const configuration_accuracy& a = r.grid[m][static_cast<std::size_t>(r.fewest[m])];
            row += padded(std::to_string(a.config.input_bits), 11, true) + "  " +
                   padded(decibels(a.sqnr_db), 9, true) + "  " +
                   padded(std::to_string(a.formats.registers.adder_bits), 6, true) + "  " +
                   padded(std::to_string(a.formats.registers.multiplier_bits), 8, true) + "  " +
                   padded(std::to_string(a.overflowed) + " of " + std::to_string(a.frames), 17, true);
        }
        out += row + "\n";
    }
    if (r.best_mode < 0) {
        out += "no mode reaches " + decibels(r.target_db) + " dB with up to " + std::to_string(s.widths.back()) +
               "-bit samples\n";
    } else {
        const auto m = static_cast<std::size_t>(r.best_mode);
        const configuration_accuracy& a = r.grid[m][static_cast<std::size_t>(r.fewest[m])];
        out += "fewest bits: " + std::to_string(a.config.input_bits) + "-bit samples and " +
               std::to_string(a.config.phase_bits) + "-bit phase factors, " + mode_label(s.modes[m]) + ": " +
               decibels(a.sqnr_db) + " dB\n";
    }
    return out;
}

// Lists only the points on the Pareto front. It relies on add_stream_area having filled r.area and
// r.pareto.
std::string area_table(const search_result& r)
{
    const search_space& s = r.space;
    struct row {
        std::size_t m, w;
    };
    std::vector<row> front;
    for (std::size_t m = 0; m < s.modes.size(); ++m)
        for (std::size_t w = 0; w < s.widths.size(); ++w)
            if (r.pareto[m][w])
                front.push_back({m, w});
    // Cheapest in LUTs first; points with equal counts keep the order of the grid.
    std::stable_sort(front.begin(), front.end(), [&](const row& a, const row& b) {
        return r.area[a.m][a.w].lut4 < r.area[b.m][b.w].lut4;
    });
    const stream_area_fit& fit = stream_area_calibration();
    char worst[160];
    // The fit's errors are fractions, hence the factor 100: 0.07 prints as 7 %.
    std::snprintf(worst, sizeof worst, "worst error there: LUT4 %.0f %%, SB_MAC16 %.0f %%, SB_RAM40_4K %.0f %%",
                  100 * fit.lut4_error, 100 * fit.multiplier_error, 100 * fit.ram_error);
    std::string out = "accuracy against area: the streaming core (rtl/stream/) on an iCE40 UP5K, estimated from " +
                      std::to_string(fit.configurations) + " configurations synthesised (" + worst + ")\n";
    // Happens when no point is a candidate, for instance with block floating point as the only
    // scaling.
    if (front.empty())
        return out + "no point has a streaming core (it takes every scaling but block floating point)\n";
    // Measured over the front alone, so a long name of a mode that is not listed does not widen
    // the table.
    std::size_t label_width = 4;
    for (const row& p : front)
        label_width = std::max(label_width, mode_label(s.modes[p.m]).size());
    out += padded("mode", label_width, false) + "  bits  SQNR (dB)  LUT4  SB_MAC16  SB_RAM40_4K  flip-flops\n";
    for (const row& p : front) {
        const stream_resources& a = r.area[p.m][p.w];
        out += padded(mode_label(s.modes[p.m]), label_width, false) + "  " +
               padded(std::to_string(s.widths[p.w]), 4, true) + "  " +
               padded(decibels(r.grid[p.m][p.w].sqnr_db), 9, true) + "  " + padded(std::to_string(a.lut4), 4, true) +
               "  " + padded(std::to_string(a.multipliers), 8, true) + "  " + padded(std::to_string(a.ram), 11, true) +
               "  " + padded(std::to_string(a.flip_flops), 10, true) + "\n";
    }
    return out + std::to_string(front.size()) + " points on the Pareto front of SQNR against multipliers and LUTs\n";
}

// `area` adds the second panel, SQNR against LUTs, below the curves.
std::string search_svg(const search_result& r, const std::string& title, bool area)
{
    // Handed to area_plot as well, so that a mode has the same colour and shape in both panels.
    static const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                          "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#393b79", "#637939"};
    static const marker shapes[] = {marker::circle, marker::square, marker::cross};
    const search_space& s = r.space;
    plot_spec p;
    p.id = "search";
    p.title = "SQNR against sample width, one curve per mode";
    std::vector<double> xs(s.widths.begin(), s.widths.end());
    double lo = r.target_db, hi = r.target_db;
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        std::vector<double> ys;
        // A figure that is not finite goes in as NaN and is not left out: ys has to stay as long
        // as xs, or the later points would move to the wrong width.
        for (const configuration_accuracy& a : r.grid[m]) {
            // an overflowing width has a huge error, not a missing figure
            ys.push_back(std::isfinite(a.sqnr_db) ? a.sqnr_db : std::numeric_limits<double>::quiet_NaN());
            // The axis range takes finite values only, as an infinity would leave it without
            // usable ends.
            if (std::isfinite(a.sqnr_db)) {
                lo = std::min(lo, a.sqnr_db);
                hi = std::max(hi, a.sqnr_db);
            }
        }
        p.series.push_back({{mode_label(s.modes[m]), colours[m % 12], shapes[m % 3], true, false}, xs, ys});
    }
    // Each mode's answer, the fewest bits that reach the target, ringed on its curve.
    plot_series answers{{"fewest bits reaching the target", "#000000", marker::ring, false, false}, {}, {}};
    for (std::size_t m = 0; m < s.modes.size(); ++m)
        if (r.fewest[m] >= 0) {
            const auto w = static_cast<std::size_t>(r.fewest[m]);
            answers.xs.push_back(xs[w]);
            answers.ys.push_back(r.grid[m][w].sqnr_db);
        }
    if (!answers.xs.empty())
        p.series.push_back(answers);
    // Two points at the first and last width draw the target as a level line across all the
    // curves.
    p.series.push_back({{"target " + decibels(r.target_db) + " dB", "#000000", marker::none, true, false, true, true},
                        {xs.front(), xs.back()},
                        {r.target_db, r.target_db}});
    // Half a bit on either side keeps the outer points off the edge, 11.5 to 24.5 for widths 12 to
    // 24, and gives a single width an axis of some length.
    p.xa = {xs.front() - 0.5, xs.back() + 0.5, "sample width (bits; phase factors " +
                                                   (s.phase_bits ? std::to_string(s.phase_bits) + " bits)"
                                                                 : std::string("as wide)"))};
    p.ya = {std::floor(lo / 10) * 10 - 5, std::ceil(hi / 10) * 10 + 5, "SQNR over every frame (dB)"};
    p.plot_height = 360;
    // Every point ran over the same frames, so the first one's count speaks for all; an empty grid
    // gives 0.
    p.notes = {"Each point: " + std::to_string(r.grid.empty() || r.grid[0].empty() ? 0 : r.grid[0][0].frames) +
               " frames, overflowed ones included (their error counts); registers as wide as each scaling needs."};
    if (r.best_mode >= 0) {
        const auto m = static_cast<std::size_t>(r.best_mode);
        p.notes.push_back("Fewest bits reaching the target: " +
                          std::to_string(s.widths[static_cast<std::size_t>(r.fewest[m])]) + " (" +
                          mode_label(s.modes[m]) + ").");
    }
    report_page page{title, {}, {}, {plot_panel(p, 1196)}};
    if (area)
        page.panels.push_back(plot_panel(area_plot(r, colours, shapes), 1196));
    return report_svg(page);
}

namespace {

// The streaming core at point (m, w): its estimated counts and whether it is on the front.
nlohmann::ordered_json stream_core_json(const search_result& r, std::size_t m, std::size_t w)
{
    const stream_resources& a = r.area[m][w];
    // A null tells a reader that the point has no core, where zeros would read as a core that
    // costs nothing.
    if (!a.buildable)
        return nullptr;
    // An element of vector<bool> is a proxy object and not a bool; the cast hands the JSON library
    // a plain one.
    return nlohmann::ordered_json{{"lut4", a.lut4},
                                  {"flip_flops", a.flip_flops},
                                  {"sb_mac16", a.multipliers},
                                  {"sb_ram40_4k", a.ram},
                                  {"pareto", static_cast<bool>(r.pareto[m][w])}};
}

}  // namespace

nlohmann::ordered_json search_json(const search_result& r, const design_frames& frames)
{
    using json = nlohmann::ordered_json;
    const search_space& s = r.space;
    json j;
    j["frames"] = frames_json(frames);
    j["target_sqnr_db"] = r.target_db;
    j["widths"] = s.widths;
    // The entry is a string when the factors follow the samples and a number otherwise, so a
    // reader has to accept both. The width in use stands in each point.
    j["phase_bits"] = s.phase_bits == 0 ? json("as wide as the samples") : json(s.phase_bits);
    json modes = json::array();
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        json points = json::array();
        // `a` has to stay a reference: stream_core_json gets the width index from its address, as
        // the distance from the start of the row.
        for (const configuration_accuracy& a : r.grid[m])
            points.push_back(json{{"input_bits", a.config.input_bits},
                                  {"phase_bits", a.config.phase_bits},
                                  {"adder_bits", a.formats.registers.adder_bits},
                                  {"multiplier_bits", a.formats.registers.multiplier_bits},
                                  {"sqnr_db", json_number(a.sqnr_db)},
                                  {"frame_sqnr_db_median", json_number(a.frame_sqnr_db.median)},
                                  {"max_error_lsb", json_number(a.max_error_lsb)},
                                  {"overflowed_frames", a.overflowed},
                                  {"stream_core", stream_core_json(r, m, static_cast<std::size_t>(&a - r.grid[m].data()))}});
        // Stays null for a mode that misses the target; otherwise it is the full description of
        // the mode's answer.
        json answer = nullptr;
        if (r.fewest[m] >= 0)
            answer = datapath_json(r.grid[m][static_cast<std::size_t>(r.fewest[m])].config);
        modes.push_back(json{{"scaling", mode_name(s.modes[m].scaling)},
                             {"rounding", mode_name(s.modes[m].rounding)},
                             {"product", mode_name(s.modes[m].product)},
                             {"overflow", mode_name(s.modes[m].overflow)},
                             {"fewest_bits", r.fewest[m] < 0 ? json(nullptr)
                                                            : json(s.widths[static_cast<std::size_t>(r.fewest[m])])},
                             {"datapath", answer},
                             {"points", points}});
    }
    j["modes"] = modes;
    const stream_area_fit& fit = stream_area_calibration();
    // The worst errors are written as fractions here, not as the percentages of the text table and
    // the plot's note.
    j["stream_area"] = json{{"part", "iCE40 UP5K (yosys synth_ice40 -dsp)"},
                            {"estimate", "a linear fit to the synthesised configurations of rtl/stream/synth.py"},
                            {"source", fit.source},
                            {"configurations", fit.configurations},
                            {"worst_error", json{{"lut4", fit.lut4_error},
                                                 {"flip_flops", fit.flip_flop_error},
                                                 {"sb_mac16", fit.multiplier_error},
                                                 {"sb_ram40_4k", fit.ram_error}}}};
    // This is the index of the best mode in "modes", not a number of bits; the bits are in that
    // mode's "fewest_bits".
    j["fewest"] = r.best_mode < 0 ? json(nullptr) : json(static_cast<int>(r.best_mode));
    return j;
}
