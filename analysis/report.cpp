/*
 * Turns the figures of an accuracy run into a report, as an HTML page or as one SVG drawing.
 * accuracy_report does the analysis side: it takes the batch, one chosen frame and perhaps a
 * sweep, and fills a report_page with description rows, a table and finished panels. report_html
 * and report_svg then only lay that page out, so both show the same figures. report_text picks
 * between them by the ending of the path and gives HTML for whatever is not .svg, so a path should
 * pass report_name_error first. The functions here keep no state of their own between calls.
 */
#include "analysis/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// What a frame whose registers overflowed did: the datapath's overflow.
const char* overflowed(const accuracy_batch& batch) { return batch.saturating ? "saturated" : "wrapped"; }

// Two panels abreast fill a page 1200 pixels wide.
constexpr double panel_width = 590, panel_gap = 16;

// Prints a figure with `decimals` places for notes and table cells: fixed2(84.253, 1) gives
// "84.3". The values that are no ordinary number become UTF-8 symbols, which both writers can
// carry since each declares its output as UTF-8.
std::string fixed2(double v, int decimals)
{
    if (std::isnan(v))
        return "\xe2\x80\x93";  // en dash: no figure
    // An infinite SQNR is an ordinary result here: sqnr_histogram counts the frames that have one
    // as error-free.
    if (std::isinf(v))
        return v > 0 ? "\xe2\x88\x9e" : "\xe2\x88\x92\xe2\x88\x9e";  // infinity, minus infinity
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The x values 0, 1 .. n - 1 of a plot with one point a bin; empty for n = 0.
std::vector<double> bins(std::size_t n)
{
    std::vector<double> x;
    for (std::size_t k = 0; k < n; ++k)
        x.push_back(static_cast<double>(k));
    return x;
}

// Markers on every bin while they stay apart; lines alone beyond 64 bins.
marker bin_marker(std::size_t n, marker m) { return n <= 64 ? m : marker::none; }

// Panel (a): the exact, float and fixed-point spectra of one frame, with the fixed-point error.
// The frame needs `points` samples in both input and output, and `points` must be a power of two
// up to 2^16, since exact_reference looks its tables up by that exponent. The frame's own scale
// goes to the reference and its fraction to the float image, which puts all three spectra in the
// same LSB units before they are compared.
panel spectrum_panel(const shown_frame& frame)
{
    const uint32_t n = frame.points;
    const exact_spectrum exact = exact_reference(frame.input, n, frame.scale);
    const measured_spectrum fixed = fixed_spectrum(frame.output, n),
                            flt = float_spectrum(frame.output, n, frame.scale.fraction);
    // magnitudes in dB re 1 LSB, with a floor so that empty bins stay on the page
    static constexpr double floor_db = -20;
    // A magnitude of 1 LSB gives 0 dB and 0.1 LSB gives -20; 0.01 LSB would be -40 and is held at
    // -20. Zero is caught before the logarithm, which would give minus infinity.
    auto db = [](double m) { return m > 0 ? std::max(floor_db, 20 * std::log10(m)) : floor_db; };
    std::vector<double> e, f, x, err;
    double high = 0;
    for (uint32_t k = 0; k < n; ++k) {
        e.push_back(db(static_cast<double>(std::abs(exact[k]))));
        f.push_back(db(std::abs(flt[k])));
        x.push_back(db(std::abs(fixed[k])));
        // the error on the same scale shows how far below the signal it lies
        err.push_back(db(static_cast<double>(std::abs(std::complex<long double>(fixed[k].real(), fixed[k].imag()) - exact[k]))));
        high = std::max({high, e.back(), x.back()});
    }
    // Measured on the spectra themselves, not on the decibel values, so the floor of the drawing
    // doesn't touch the figures in the note.
    const error_figures m = measure(exact, fixed);
    plot_spec p;
    p.id = "spectrum";
    p.title = "(a) frame " + std::to_string(frame.index) + " (" + frame.kind + "): spectrum magnitude";
    p.xa = {-0.5, static_cast<double>(n) - 0.5, "bin"};
    // The top is the next multiple of 10 at least 1 dB above the highest value: 84.3 gives 90,
    // while 89.5 gives 100. `high` starts at 0, so the axis reaches 10 dB even when every bin is
    // at or below 1 LSB.
    p.ya = {floor_db, std::ceil((high + 1) / 10) * 10, "magnitude (dB re 1 LSB)"};
    // Up to 64 bins the float and fixed-point images are markers without a line; beyond that
    // bin_marker gives none and the line takes over. The two must switch together, or these series
    // would have neither.
    const bool lines = bin_marker(n, marker::circle) == marker::none;
    p.series = {{{"exact (long double)", "#222222", marker::none, true, false}, bins(n), e},
                {{"float image", "#1f77b4", bin_marker(n, marker::circle), lines, false}, bins(n), f},
                {{"fixed-point", "#d62728", bin_marker(n, marker::cross), lines, false}, bins(n), x},
                {{"fixed-point error", "#ff7f0e", bin_marker(n, marker::square), true, false}, bins(n), err}};
    p.notes = {"fixed-point: SQNR " + fixed2(m.sqnr_db, 1) + " dB, largest error " + fixed2(m.max_error_lsb, 2) +
                   " LSB; magnitudes below -20 dB drawn at -20.",
               "Shown: " + frame.reason + "."};
    return plot_panel(p, panel_width);
}

// Panel (b): for each bin, how the error spreads over the batch's frames. The bin count comes from
// the fixed-point spread, and the float spread is read with the same index, so both must cover the
// same bins.
panel bin_error_panel(const accuracy_batch& batch)
{
    const bin_spread b = bin_errors_of(batch, image::fixed);
    const bin_spread fl = bin_errors_of(batch, image::flt);
    const std::size_t n = b.max_abs.size();
    double lo = 0, hi = 0;
    // Only the means can be negative, so they alone set the lower end. The largest |error| bounds
    // the rms and the means from above, so the upper end needs no look at those.
    for (std::size_t k = 0; k < n; ++k) {
        lo = std::min({lo, b.mean_re[k], b.mean_im[k]});
        hi = std::max({hi, b.max_abs[k], fl.max_abs[k]});
    }
    plot_spec p;
    p.id = "bin_error";
    p.title = "(b) error per bin over " + std::to_string(b.frames) + " frames";
    p.xa = {-0.5, static_cast<double>(n) - 0.5, "bin"};
    // Both ends go outwards to a multiple of 0.5, and the 0.01 pushes a value already on such a
    // step to the next one: 1.5 gives 2, and a lowest value of 0 gives -0.5. The axis therefore
    // has a height even when every error is zero.
    p.ya = {std::floor(lo * 2 - 0.01) / 2, std::ceil(hi * 2 + 0.01) / 2, "error (LSB)"};
    p.series = {{{"fixed: largest |error|", "#d62728", bin_marker(n, marker::cross), true, false}, bins(n), b.max_abs},
                {{"fixed: rms error", "#ff7f0e", bin_marker(n, marker::square), true, false}, bins(n), b.rms},
                {{"fixed: mean error, real", "#2ca02c", bin_marker(n, marker::circle), true, false}, bins(n), b.mean_re},
                {{"fixed: mean error, imag", "#9467bd", bin_marker(n, marker::square), true, false}, bins(n), b.mean_im},
                {{"float: largest |error|", "#1f77b4", bin_marker(n, marker::circle), true, false}, bins(n), fl.max_abs}};
    p.notes = {batch.units.empty() ? std::string("Frames that wrapped are left out; 1 LSB = 2^-15.")
                                   : "Frames that " + std::string(overflowed(batch)) + " are left out; errors in " +
                                         batch.units + "."};
    return plot_panel(p, panel_width);
}

// Panel (c): how the SQNR of the frames is distributed. It must also stand when sqnr_histogram
// found no finite value and returned no edges and no counts.
panel histogram_panel(const accuracy_batch& batch)
{
    const histogram h = sqnr_histogram(batch);
    // The empty case is taken apart because max_element would return the end, which must not be
    // read; front() and back() of the edges need the same care.
    const double highest = h.counts.empty() ? 1 : *std::max_element(h.counts.begin(), h.counts.end());
    const double lo = h.edges.empty() ? 0 : h.edges.front(), hi = h.edges.empty() ? 1 : h.edges.back();
    plot_spec p;
    p.id = "sqnr_histogram";
    p.title = "(c) per-frame SQNR";
    p.xa = {lo, hi, "fixed-point SQNR of the frame (dB)"};
    p.ya = {0, std::max(1.0, highest * 1.1), "frames"};
    p.series = {{{"frames per bin", "#1f77b4", marker::none, false, false}, h.edges, h.counts, true}};
    p.legend = false;  // one series, named by the axes
    // The last summary is read as the one over the whole batch, here and in accuracy_report, so
    // summarise has to give at least one and keep the total at the end.
    const kind_summary all = summarise(batch).back();
    p.notes = {"Median " + fixed2(all.fixed.sqnr_db.median, 1) + " dB over " + std::to_string(all.frames - all.wrapped) +
               " frames; " + std::to_string(all.wrapped) + " " + overflowed(batch) + " (left out), " + std::to_string(h.error_free) +
               " error-free (not drawn)."};
    return plot_panel(p, panel_width);
}

// Panel (d): SQNR and the share of overflowed frames against input amplitude. `overflowed` is the
// word for the batch's overflow, and hides the function of that name in here.
panel sweep_panel(const std::vector<sweep_point>& sweep, const char* overflowed)
{
    std::vector<double> amp, median, minimum, wrapped;
    // Started the wrong way round, so that lo > hi after the loop means no finite SQNR was seen.
    // Infinite values and NaN go into the series but not into the range, which they would spoil.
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
    // Nothing finite, or an empty sweep: 0 to 100 stands in, which the rounding below widens to
    // -10 to 110.
    if (lo > hi)
        lo = 0, hi = 100;
    plot_spec p;
    p.id = "sweep";
    p.title = "(d) uniform random frames against amplitude";
    p.xa = {0, 1, "input amplitude (fraction of full scale)"};
    // Rounded outwards to tens with a further 10 dB each side: values from 43 to 78 give an axis
    // from 30 to 90.
    p.ya = {std::floor(lo / 10) * 10 - 10, std::ceil(hi / 10) * 10 + 10, "fixed-point SQNR (dB)"};
    p.right = {0, 1, std::string("fraction of frames that ") + overflowed};
    // The first letter tells the two words of overflowed() apart, "saturated" from "wrapped"; a
    // change of those words must keep this test true.
    p.series = {{{"median SQNR", "#d62728", marker::cross, true, false}, amp, median},
                {{"lowest SQNR", "#ff7f0e", marker::square, true, false}, amp, minimum},
                {{std::string(overflowed[0] == 's' ? "saturation" : "wrap") + " fraction (right axis)", "#1f77b4",
                  marker::circle, true, true},
                 amp, wrapped}};
    // The count of the first point speaks for the whole sweep, so every amplitude is taken to have
    // the same number of frames.
    const std::size_t per_point = sweep.empty() ? 0 : sweep.front().frames;
    p.notes = {std::to_string(per_point) + " frames per amplitude; no frame " + overflowed + " up to amplitude " +
               fixed2(largest_clean_amplitude(sweep), 2) + "."};
    return plot_panel(p, panel_width);
}

// One row for each entry of summarise, the total included as the last. The cells are matched to
// the heads by position alone, so a column added to one list has to be added at the same place in
// the other.
table_spec kind_table(const accuracy_batch& batch)
{
    table_spec t{"kinds",
                 "Figures per stimulus kind",
                 {"kind", "frames", overflowed(batch), "SQNR min / median / mean (dB)", "largest error, median (LSB)",
                  "bias re / im, mean (LSB)", "gain, mean", "float SQNR, median (dB)", "ideal SQNR, median (dB)"},
                 {},
                 {"Fixed-point image unless named; " + std::string(overflowed(batch)) +
                  " frames are counted and left out of every figure. Ideal: the exact result rounded once to whole "
                  "LSBs."}};
    for (const kind_summary& s : summarise(batch)) {
        const figure_spreads& f = s.fixed;
        t.rows.push_back({s.kind, std::to_string(s.frames), std::to_string(s.wrapped),
                          fixed2(f.sqnr_db.min, 1) + " / " + fixed2(f.sqnr_db.median, 1) + " / " +
                              fixed2(f.sqnr_db.mean, 1),
                          fixed2(f.max_error_lsb.median, 2), fixed2(f.bias_re.mean, 3) + " / " + fixed2(f.bias_im.mean, 3),
                          fixed2(f.gain.mean, 6), fixed2(s.flt.sqnr_db.median, 1), fixed2(s.ideal.sqnr_db.median, 1)});
    }
    return t;
}

// Serves text between tags and the quoted id attribute alike, so the escaping must suit both.
std::string html_escape(const std::string& text) { return svg_escape(text); }

std::string html_table(const table_spec& t)
{
    std::string out = "<section class=\"table\" id=\"" + html_escape(t.id) + "\">\n<h2>" + html_escape(t.title) +
                      "</h2>\n<table>\n<thead><tr>";
    for (const std::string& h : t.heads)
        out += "<th>" + html_escape(h) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const auto& row : t.rows) {
        out += "<tr>";
        for (const std::string& cell : row)
            out += "<td>" + html_escape(cell) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    for (const std::string& n : t.notes)
        out += "<p class=\"note\">" + html_escape(n) + "</p>\n";
    return out + "</section>\n";
}

// Every style is here: the page loads nothing.
constexpr const char* page_style = R"(body { font-family: "DejaVu Sans", Arial, sans-serif; color: #222; margin: 24px; max-width: 1212px; }
h1 { font-size: 20px; margin: 0 0 12px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
dl.run { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; margin: 0; font-size: 14px; }
dt { font-weight: bold; }
dd { margin: 0; overflow-wrap: anywhere; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 13px; }
table { border-collapse: collapse; font-size: 13px; }
th, td { padding: 4px 10px; text-align: right; border-bottom: 1px solid #ddd; }
th { border-bottom: 1px solid #999; vertical-align: bottom; }
th:first-child, td:first-child { text-align: left; }
p.note { font-size: 13px; color: #555; margin: 6px 0; }
.panels { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
svg.panel { display: block; }
)";

}  // namespace

// Counts the clean frames by SQNR in bins of equal width, at most 60 of them. The edges are one
// more than the counts; both stay empty when no frame has a finite SQNR, though error_free may
// still be above zero then.
histogram sqnr_histogram(const accuracy_batch& batch)
{
    histogram h{{}, {}, 0};
    // Two passes over the figures: the range of the finite values, then the counts.
    bool any = false;
    double lo = 0, hi = 0;
    for_each_clean_frame(batch, [&](std::size_t, const error_figures& f, const error_figures&, const error_figures&) {
        // Plus infinity is an error-free frame and has no place on a finite axis. Minus infinity
        // and NaN match neither branch and are not counted at all.
        if (std::isinf(f.sqnr_db) && f.sqnr_db > 0)
            ++h.error_free;
        else if (std::isfinite(f.sqnr_db)) {
            lo = any ? std::min(lo, f.sqnr_db) : f.sqnr_db;
            hi = any ? std::max(hi, f.sqnr_db) : f.sqnr_db;
            any = true;
        }
    });
    // Without a finite value lo and hi mean nothing, and no bins can be laid out.
    if (!any)
        return h;
    double width = 1;
    // The width doubles from 1 dB until the bins number 60 or fewer. For 40.3 to 171.8 dB, width 1
    // needs 132 bins and width 2 needs 66, so width 4 is taken with 33.
    while ((std::floor(hi / width) - std::floor(lo / width) + 1) > 60)
        width *= 2;
    // The first edge is a multiple of the width, at or below lo, so no index below is negative. In
    // the same example it is 40, and the 34 edges run up to 172.
    const double first = std::floor(lo / width) * width;
    const std::size_t count = static_cast<std::size_t>(std::floor(hi / width) - first / width) + 1;
    h.counts.assign(count, 0);
    for (std::size_t k = 0; k <= count; ++k)
        h.edges.push_back(first + width * static_cast<double>(k));
    for_each_clean_frame(batch, [&](std::size_t, const error_figures& f, const error_figures&, const error_figures&) {
        // The test must match the one of the first pass: converting an infinity or NaN to an index
        // is undefined. The min keeps a quotient that comes out as `count` in the last bin.
        if (std::isfinite(f.sqnr_db))
            h.counts[std::min(count - 1, static_cast<std::size_t>((f.sqnr_db - first) / width))] += 1;
    });
    return h;
}

// Gathers everything the two writers show. `sweep` may be null, which drops both its description
// row and panel (d); a sweep that is present but empty keeps both.
report_page accuracy_report(const report_run& run, const accuracy_batch& batch, const shown_frame& frame,
                            const std::vector<sweep_point>* sweep)
{
    report_page page{run.title, {}, {}, {}};
    const kind_summary all = summarise(batch).back();
    // An empty batch.reference selects the default wording, for a transform divided by its point
    // count: with 1024 points, log2 is 10, which makes 5 ranks that each divide by 4, and 4^5 =
    // 1024.
    page.description = {
        {"command", run.command_line, true},
        {"tool", run.tool, false},
        {"frames", std::to_string(all.frames) + ", of which " + std::to_string(all.wrapped) + " " + overflowed(batch) +
                       (batch.saturating ? " (a register met its limit and held it: counted, and left out of every figure)"
                                         : " (a register left its width: counted, and left out of every figure)"),
         false},
        {"reference",
         batch.reference.empty()
             ? "the DFT of each frame's quantised input, summed in long double and divided by " +
                   std::to_string(frame.points) + " (each of the " +
                   std::to_string(ilog2(static_cast<int32_t>(frame.points)) / 2) +
                   " ranks halves twice); errors in LSB of the Q2.15 spectrum, 1 LSB = 2^-15"
             : "the " + batch.reference + "; errors in " + batch.units,
         false},
        {"frame in (a)", "frame " + std::to_string(frame.index) + " (" + frame.kind + "): " + frame.reason, false}};
    if (sweep)
        page.description.push_back(
            {"sweep (d)",
             "uniform random frames at " + std::to_string(sweep->size()) + " amplitudes, " +
                 std::to_string(sweep->empty() ? 0 : sweep->front().frames) + " frames each, not in the vector files",
             false});
    page.tables.push_back(kind_table(batch));
    // The order carries meaning: the titles are lettered (a) to (c), the description refers to
    // (a), and the writers place the panels as listed. The sweep is appended last to come out as
    // (d).
    page.panels = {spectrum_panel(frame), bin_error_panel(batch), histogram_panel(batch)};
    if (sweep)
        page.panels.push_back(sweep_panel(*sweep, overflowed(batch)));
    return page;
}

// Writes the title, the description list, the tables and then the panels as inline SVG. Text of
// the page goes through html_escape, while page_style goes in as it stands and so must hold no
// character that XML would read as markup.
std::string report_html(const report_page& page)
{
    // Well-formed XML as well as HTML, so that a test or a script can parse it.
    std::string out = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
                      "<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" content=\"width=device-width\"/>\n<title>" +
                      html_escape(page.title) + "</title>\n<style>\n" + page_style + "</style>\n</head>\n<body>\n<h1>" +
                      html_escape(page.title) + "</h1>\n<dl class=\"run\">\n";
    for (const description_row& d : page.description)
        out += "<dt>" + html_escape(d.term) + "</dt><dd>" + (d.code ? "<code>" : "") + html_escape(d.text) +
               (d.code ? "</code>" : "") + "</dd>\n";
    out += "</dl>\n";
    for (const table_spec& t : page.tables)
        out += html_table(t);
    out += "<section id=\"plots\">\n<h2>Plots</h2>\n<div class=\"panels\">\n";
    for (const panel& p : page.panels)
        out += panel_svg(p);
    return out + "</div>\n</section>\n</body>\n</html>\n";
}

// Draws the page as one SVG: the title, the panels, then the tables turned into panels. The
// description rows are not drawn. Positions are worked out here, since SVG has no flow layout to
// do it.
std::string report_svg(const report_page& page)
{
    // Two panels, the gap between them and a margin each side: 2 * 590 + 16 + 2 * 16 = 1228, which
    // leaves 1196 for the title and the tables.
    const double width = 2 * panel_width + panel_gap + 2 * panel_gap;
    std::vector<panel> panels = page.panels;
    for (const table_spec& t : page.tables)
        panels.push_back(table_panel(t, width - 2 * panel_gap));
    std::string body;
    double y = panel_gap;
    for (const std::string& line : wrap_text(page.title, 18, true, width - 2 * panel_gap)) {
        body += svg_text(panel_gap, y + 18, line, "class=\"title\" font-size=\"18\" font-weight=\"bold\"");
        y += 24;
    }
    y += 8;
    // in rows from the left, each as high as its highest panel
    double x = panel_gap, row_height = 0;
    for (const panel& p : panels) {
        // A second panel 590 wide starts at 622 and ends at 1212, exactly the right limit; the
        // 0.01 keeps rounding from sending it to a new row. The first panel of a row is placed
        // whatever its width, so a wide one leaves no empty row before it.
        if (x > panel_gap && x + p.width > width - panel_gap + 0.01) {
            x = panel_gap;
            y += row_height + panel_gap;
            row_height = 0;
        }
        body += panel_svg(p, x, y);
        x += p.width + panel_gap;
        row_height = std::max(row_height, p.height);
    }
    // The loop adds a row's height to y only when the next row starts, so the last row is added
    // here. Rounding up keeps the whole-pixel height from cutting the bottom margin.
    const double height = std::ceil(y + row_height + panel_gap);
    char size[96];
    std::snprintf(size, sizeof size, "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"", width, height, width,
                  height);
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ") + size +
           " font-family=\"" + svg_font_family + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body +
           "</svg>\n";
}

namespace {

// Compares without regard to case by folding the ASCII capitals of the path, so "RUN.HTML" ends
// with ".html". `ending` itself is not folded and must be given in lower case.
bool ends_with(const std::string& path, const std::string& ending)
{
    if (path.size() < ending.size())
        return false;
    for (std::size_t k = 0; k < ending.size(); ++k) {
        char c = path[path.size() - ending.size() + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[k])
            return false;
    }
    return true;
}

}  // namespace

// Empty when the name will do, otherwise the message to show. Its endings have to stay in step
// with the choice in report_text.
std::string report_name_error(const std::string& path)
{
    if (ends_with(path, ".html") || ends_with(path, ".htm") || ends_with(path, ".svg"))
        return "";
    return "the report is FILE.html (the page) or FILE.svg (its plots alone), not " + path;
}

// Only .svg is tested; .html and .htm both fall to the page, and so would any ending that
// report_name_error turns down.
std::string report_text(const report_page& page, const std::string& path)
{
    return ends_with(path, ".svg") ? report_svg(page) : report_html(page);
}
