#include "analysis/report.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/svg_plot.h"

namespace {

constexpr double panel_w = 600, panel_h = 450, top = 50;

plot_frame panel(int column, int row)
{
    // room for the title above, tick labels and axis titles around
    return plot_frame{column * panel_w + 80, top + row * panel_h + 50, panel_w - 160, panel_h - 130, {}, {}, {}};
}

std::string fixed2(double v, int decimals)
{
    if (std::isnan(v))
        return "-";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::vector<double> bins()
{
    std::vector<double> x;
    for (int k = 0; k < spectrum_bins; ++k)
        x.push_back(k);
    return x;
}

const series_style exact_style{"exact (long double)", "#222222", marker::none, true, false};
const series_style float_style{"float image", "#1f77b4", marker::circle, false, false};
const series_style fixed_style{"fixed-point", "#d62728", marker::cross, false, false};

void spectrum_plot(svg_doc& doc, const shown_frame& frame)
{
    const exact_spectrum exact = exact_reference(frame.input);
    const measured_spectrum fixed = fixed_spectrum(frame.output), flt = float_spectrum(frame.output);
    // magnitudes in dB re 1 LSB, with a floor so that empty bins stay on the page
    static constexpr double floor_db = -20;
    auto db = [](double m) { return m > 0 ? std::max(floor_db, 20 * std::log10(m)) : floor_db; };
    std::vector<double> e, f, x, err;
    double high = 0;
    for (int k = 0; k < spectrum_bins; ++k) {
        e.push_back(db(static_cast<double>(std::abs(exact[k]))));
        f.push_back(db(std::abs(flt[k])));
        x.push_back(db(std::abs(fixed[k])));
        // the error on the same scale shows how far below the signal it lies
        err.push_back(db(static_cast<double>(std::abs(std::complex<long double>(fixed[k].real(), fixed[k].imag()) - exact[k]))));
        high = std::max({high, e.back(), x.back()});
    }
    plot_frame p = panel(0, 0);
    p.xa = {-0.5, 15.5, "bin"};
    p.ya = {floor_db, std::ceil((high + 1) / 10) * 10, "magnitude (dB re 1 LSB)"};
    begin_plot(doc, "spectrum", "(a) frame " + std::to_string(frame.index) + " (" + frame.kind + "): spectrum magnitude", p);
    point_series(doc, p, exact_style, bins(), e);
    point_series(doc, p, float_style, bins(), f);
    point_series(doc, p, fixed_style, bins(), x);
    const series_style error_style{"fixed-point error", "#ff7f0e", marker::square, true, false};
    point_series(doc, p, error_style, bins(), err);
    end_plot(doc);
    legend(doc, p.x + p.w - 150, p.y + p.h / 2 - 60, {exact_style, float_style, fixed_style, error_style});
    const error_figures m = measure(exact, fixed);
    svg_text(doc, p.x, p.y + p.h + 58,
             "fixed-point: SQNR " + fixed2(m.sqnr_db, 1) + " dB, largest error " + fixed2(m.max_error_lsb, 2) +
                 " LSB; magnitudes below -20 dB drawn at -20",
             "font-size=\"11\" fill=\"#555\"");
}

void bin_error_plot(svg_doc& doc, const accuracy_batch& batch)
{
    const bin_spread b = bin_errors_of(batch, image::fixed);
    const bin_spread fl = bin_errors_of(batch, image::flt);
    double lo = 0, hi = 0;
    for (int k = 0; k < spectrum_bins; ++k) {
        lo = std::min({lo, b.mean_re[k], b.mean_im[k]});
        hi = std::max({hi, b.max_abs[k]});
    }
    plot_frame p = panel(1, 0);
    p.xa = {-0.5, 15.5, "bin"};
    // headroom above the data for the legend
    p.ya = {std::floor(lo * 2 - 0.01) / 2, std::ceil((hi + (hi - lo) * 0.8) * 2 + 0.01) / 2, "error (LSB)"};
    begin_plot(doc, "bin_error", "(b) error per bin over " + std::to_string(b.frames) + " frames", p);
    const series_style largest{"fixed: largest |error|", "#d62728", marker::cross, true, false};
    const series_style rms{"fixed: rms error", "#ff7f0e", marker::square, true, false};
    const series_style mean_re{"fixed: mean error, real", "#2ca02c", marker::circle, true, false};
    const series_style mean_im{"fixed: mean error, imag", "#9467bd", marker::square, true, false};
    const series_style float_largest{"float: largest |error|", "#1f77b4", marker::circle, true, false};
    point_series(doc, p, largest, bins(), {b.max_abs.begin(), b.max_abs.end()});
    point_series(doc, p, rms, bins(), {b.rms.begin(), b.rms.end()});
    point_series(doc, p, mean_re, bins(), {b.mean_re.begin(), b.mean_re.end()});
    point_series(doc, p, mean_im, bins(), {b.mean_im.begin(), b.mean_im.end()});
    point_series(doc, p, float_largest, bins(), {fl.max_abs.begin(), fl.max_abs.end()});
    end_plot(doc);
    legend(doc, p.x + 8, p.y + 8, {largest, rms, mean_re, mean_im, float_largest});
    svg_text(doc, p.x, p.y + p.h + 58, "frames that wrapped are left out; 1 LSB = 2^-15",
             "font-size=\"11\" fill=\"#555\"");
}

void histogram_plot(svg_doc& doc, const accuracy_batch& batch)
{
    const histogram h = sqnr_histogram(batch);
    plot_frame p = panel(0, 1);
    const double highest = h.counts.empty() ? 1 : *std::max_element(h.counts.begin(), h.counts.end());
    const double lo = h.edges.empty() ? 0 : h.edges.front(), hi = h.edges.empty() ? 1 : h.edges.back();
    p.xa = {lo, hi, "fixed-point SQNR of the frame (dB)"};
    p.ya = {0, std::max(1.0, highest * 1.1), "frames"};
    begin_plot(doc, "sqnr_histogram", "(c) per-frame SQNR", p);
    const series_style bars{"frames per bin", "#1f77b4", marker::none, false, false};
    bar_series(doc, p, bars, h.edges, h.counts);
    end_plot(doc);
    const kind_summary all = summarise(batch).back();
    svg_text(doc, p.x, p.y + p.h + 58,
             "median " + fixed2(all.fixed.sqnr_db.median, 1) + " dB over " + std::to_string(all.frames - all.wrapped) +
                 " frames; " + std::to_string(all.wrapped) + " wrapped (left out), " + std::to_string(h.error_free) +
                 " error-free (not drawn)",
             "font-size=\"11\" fill=\"#555\"");
}

void sweep_plot(svg_doc& doc, const std::vector<sweep_point>& sweep)
{
    std::vector<double> amp, median, minimum, wrapped;
    double lo = 1e9, hi = -1e9;
    for (const sweep_point& s : sweep) {
        amp.push_back(s.amplitude);
        median.push_back(s.fixed_sqnr_db.median);
        minimum.push_back(s.fixed_sqnr_db.min);
        wrapped.push_back(wrap_fraction(s));
        for (double v : {s.fixed_sqnr_db.median, s.fixed_sqnr_db.min})
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    }
    if (lo > hi)
        lo = 0, hi = 100;
    plot_frame p = panel(1, 1);
    p.xa = {0, 1, "input amplitude (fraction of full scale)"};
    p.ya = {std::floor(lo / 10) * 10 - 10, std::ceil(hi / 10) * 10 + 10, "fixed-point SQNR (dB)"};
    p.right = {0, 1, "fraction of frames that wrapped"};
    begin_plot(doc, "sweep", "(d) uniform random frames against amplitude", p);
    const series_style med{"median SQNR", "#d62728", marker::cross, true, false};
    const series_style low{"lowest SQNR", "#ff7f0e", marker::square, true, false};
    const series_style wrap{"wrap fraction (right axis)", "#1f77b4", marker::circle, true, true};
    point_series(doc, p, med, amp, median);
    point_series(doc, p, low, amp, minimum);
    point_series(doc, p, wrap, amp, wrapped);
    end_plot(doc);
    legend(doc, p.x + 8, p.y + 8, {med, low, wrap});
    const std::size_t per_point = sweep.empty() ? 0 : sweep.front().frames;
    svg_text(doc, p.x, p.y + p.h + 58,
             std::to_string(per_point) + " frames per amplitude; no frame wrapped up to amplitude " +
                 fixed2(largest_clean_amplitude(sweep), 2),
             "font-size=\"11\" fill=\"#555\"");
}

void kind_table(svg_doc& doc, const accuracy_batch& batch)
{
    const plot_frame p = panel(1, 1);
    svg_text(doc, p.x + p.w / 2, p.y - 14, "(d) per stimulus kind (fixed-point)",
             "font-size=\"14\" font-weight=\"bold\" text-anchor=\"middle\"");
    const double cols[] = {p.x - 40, p.x + 50, p.x + 120, p.x + 200, p.x + 290, p.x + 380};
    const char* heads[] = {"kind", "frames", "wrapped", "median dB", "largest LSB", "bias re LSB"};
    double y = p.y + 10;
    for (int c = 0; c < 6; ++c)
        svg_text(doc, cols[c], y, heads[c], "font-size=\"12\" font-weight=\"bold\"");
    for (const kind_summary& s : summarise(batch)) {
        y += 20;
        const std::string cells[] = {s.kind, std::to_string(s.frames), std::to_string(s.wrapped),
                                     fixed2(s.fixed.sqnr_db.median, 1), fixed2(s.fixed.max_error_lsb.median, 2),
                                     fixed2(s.fixed.bias_re.mean, 3)};
        for (int c = 0; c < 6; ++c)
            svg_text(doc, cols[c], y, cells[c], "font-size=\"12\"");
    }
}

}  // namespace

histogram sqnr_histogram(const accuracy_batch& batch)
{
    histogram h{{}, {}, 0};
    std::vector<double> values;
    for (const frame_entry& f : batch.frames) {
        if (f.wrapped)
            continue;
        if (std::isinf(f.fixed.sqnr_db) && f.fixed.sqnr_db > 0)
            ++h.error_free;
        else if (std::isfinite(f.fixed.sqnr_db))
            values.push_back(f.fixed.sqnr_db);
    }
    if (values.empty())
        return h;
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    double width = 1;
    while ((std::floor(*hi_it / width) - std::floor(*lo_it / width) + 1) > 60)
        width *= 2;
    const double first = std::floor(*lo_it / width) * width;
    const std::size_t count = static_cast<std::size_t>(std::floor(*hi_it / width) - first / width) + 1;
    h.counts.assign(count, 0);
    for (std::size_t k = 0; k <= count; ++k)
        h.edges.push_back(first + width * static_cast<double>(k));
    for (double v : values)
        h.counts[std::min(count - 1, static_cast<std::size_t>((v - first) / width))] += 1;
    return h;
}

std::string accuracy_report_svg(const std::string& title, const accuracy_batch& batch, const shown_frame& frame,
                                const std::vector<sweep_point>* sweep)
{
    svg_doc doc{2 * panel_w, top + 2 * panel_h, ""};
    svg_text(doc, 24, 32, title, "font-size=\"18\" font-weight=\"bold\"");
    spectrum_plot(doc, frame);
    bin_error_plot(doc, batch);
    histogram_plot(doc, batch);
    if (sweep)
        sweep_plot(doc, *sweep);
    else
        kind_table(doc, batch);
    return svg_page(doc);
}

bool save_report(const std::string& path, const std::string& text, std::string& error)
{
    const std::string temp = path + ".partial";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot create the report " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !written) {
        error = "cannot write the report " + path + ": " + std::strerror(written ? errno : write_errno);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write the report " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
