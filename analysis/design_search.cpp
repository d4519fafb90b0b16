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

std::string padded(const std::string& s, std::size_t width, bool right)
{
    if (s.size() >= width)
        return s;
    const std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

}  // namespace

std::string mode_label(const search_mode& m)
{
    return std::string(mode_name(m.scaling)) + ", " + mode_name(m.rounding) + ", " + mode_name(m.product) + ", " +
           mode_name(m.overflow);
}

datapath_config search_config(const search_space& space, const search_mode& mode, int width)
{
    datapath_config c = space.base;
    c.input_bits = width;
    c.phase_bits = space.phase_bits != 0 ? space.phase_bits : width;
    c.adder_bits = c.multiplier_bits = 0;  // as each scaling needs at this width
    c.scaling = mode.scaling;
    c.schedule.clear();
    c.rounding = mode.rounding;
    c.product = mode.product;
    c.overflow = mode.overflow;
    return c;
}

search_result run_search(const search_space& space, const design_frames& frames, double target_db, unsigned threads,
                         std::atomic<std::size_t>* done)
{
    search_result r;
    r.space = space;
    r.target_db = target_db;
    const std::size_t modes = space.modes.size(), widths = space.widths.size();
    r.grid.assign(modes, std::vector<configuration_accuracy>(widths));
    const std::vector<std::complex<double>> exact = exact_transforms(frames, space.base.direction);

    // The widest configurations first, so that the last worker does not start
    // the slowest one alone.
    std::vector<std::size_t> order(modes * widths);
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return space.widths[a % widths] > space.widths[b % widths]; });
    for_each_parallel(order.size(), threads, [&](std::size_t k) {
        const std::size_t m = order[k] / widths, w = order[k] % widths;
        r.grid[m][w] = measure_configuration(search_config(space, space.modes[m], space.widths[w]), frames, exact);
        if (done)
            done->fetch_add(1);
    });

    r.fewest.assign(modes, -1);
    for (std::size_t m = 0; m < modes; ++m) {
        for (std::size_t w = 0; w < widths; ++w)
            if (r.grid[m][w].sqnr_db >= target_db) {
                r.fewest[m] = static_cast<int>(w);
                break;
            }
        if (r.fewest[m] < 0)
            continue;
        const auto here = static_cast<std::size_t>(r.fewest[m]);
        if (r.best_mode < 0) {
            r.best_mode = static_cast<int>(m);
            continue;
        }
        const auto best = static_cast<std::size_t>(r.best_mode), there = static_cast<std::size_t>(r.fewest[best]);
        const int bits = space.widths[here], best_bits = space.widths[there];
        if (bits < best_bits || (bits == best_bits && r.grid[m][here].sqnr_db > r.grid[best][there].sqnr_db))
            r.best_mode = static_cast<int>(m);
    }
    return r;
}

std::string search_table(const search_result& r)
{
    const search_space& s = r.space;
    std::size_t label_width = 4;
    for (const search_mode& m : s.modes)
        label_width = std::max(label_width, mode_label(m).size());
    std::string out = padded("mode", label_width, false) +
                      "  fewest bits  SQNR (dB)  adders  products  overflowed frames\n";
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        std::string row = padded(mode_label(s.modes[m]), label_width, false) + "  ";
        if (r.fewest[m] < 0) {
            const configuration_accuracy& widest = r.grid[m].back();
            row += padded("none", 11, true) + "  " + padded(decibels(widest.sqnr_db), 9, true) + "  (best, at " +
                   std::to_string(s.widths.back()) + " bits)";
        } else {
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

std::string search_svg(const search_result& r, const std::string& title)
{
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
        for (const configuration_accuracy& a : r.grid[m]) {
            // an overflowing width has a huge error, not a missing figure
            ys.push_back(std::isfinite(a.sqnr_db) ? a.sqnr_db : std::numeric_limits<double>::quiet_NaN());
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
    p.series.push_back({{"target " + decibels(r.target_db) + " dB", "#000000", marker::none, true, false, true, true},
                        {xs.front(), xs.back()},
                        {r.target_db, r.target_db}});
    p.xa = {xs.front() - 0.5, xs.back() + 0.5, "sample width (bits; phase factors " +
                                                   (s.phase_bits ? std::to_string(s.phase_bits) + " bits)"
                                                                 : std::string("as wide)"))};
    p.ya = {std::floor(lo / 10) * 10 - 5, std::ceil(hi / 10) * 10 + 5, "SQNR over every frame (dB)"};
    p.plot_height = 360;
    p.notes = {"Each point: " + std::to_string(r.grid.empty() || r.grid[0].empty() ? 0 : r.grid[0][0].frames) +
               " frames, overflowed ones included (their error counts); registers as wide as each scaling needs."};
    if (r.best_mode >= 0) {
        const auto m = static_cast<std::size_t>(r.best_mode);
        p.notes.push_back("Fewest bits reaching the target: " +
                          std::to_string(s.widths[static_cast<std::size_t>(r.fewest[m])]) + " (" +
                          mode_label(s.modes[m]) + ").");
    }
    report_page page{title, {}, {}, {plot_panel(p, 1196)}};
    return report_svg(page);
}

nlohmann::ordered_json search_json(const search_result& r, const design_frames& frames)
{
    using json = nlohmann::ordered_json;
    const search_space& s = r.space;
    json j;
    j["frames"] = frames_json(frames);
    j["target_sqnr_db"] = r.target_db;
    j["widths"] = s.widths;
    j["phase_bits"] = s.phase_bits == 0 ? json("as wide as the samples") : json(s.phase_bits);
    json modes = json::array();
    for (std::size_t m = 0; m < s.modes.size(); ++m) {
        json points = json::array();
        for (const configuration_accuracy& a : r.grid[m])
            points.push_back(json{{"input_bits", a.config.input_bits},
                                  {"phase_bits", a.config.phase_bits},
                                  {"adder_bits", a.formats.registers.adder_bits},
                                  {"multiplier_bits", a.formats.registers.multiplier_bits},
                                  {"sqnr_db", json_number(a.sqnr_db)},
                                  {"frame_sqnr_db_median", json_number(a.frame_sqnr_db.median)},
                                  {"max_error_lsb", json_number(a.max_error_lsb)},
                                  {"overflowed_frames", a.overflowed}});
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
    j["fewest"] = r.best_mode < 0 ? json(nullptr) : json(static_cast<int>(r.best_mode));
    return j;
}
