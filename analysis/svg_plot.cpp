/*
 * Turns plots and tables given as plain data into SVG markup, with the layout worked out here
 * instead of in a browser: text widths are estimated from built-in tables, and they decide
 * margins, wrapping, tick counts and font sizes. plot_panel and table_panel work from top to
 * bottom, appending to the panel's body while a running y says how far down they have come, so the
 * panel's height is known only at the end. panel_svg then wraps a finished body in an svg element
 * of that size, which lets coordinates inside a body count from the panel's own corner. The
 * constant tables are the only state shared.
 */
#include "analysis/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The first family is the one whose advances are tabulated below; text_width is only an
// approximation for the fallbacks, so a new first family needs new tables.
const char* const svg_font_family = "DejaVu Sans, Arial, sans-serif";

namespace {

// Advance widths of ' ' to '~' in DejaVu Sans and DejaVu Sans Bold, in
// units of 1/2048 em.
constexpr short regular_advance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
// Both tables are indexed by character code minus 0x20, so their order and their 95 entries must
// stay as they are.
constexpr short bold_advance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};

// The vertical extent of a line of text about its baseline, as a browser
// measures it (DejaVu Sans: ascent 0.93 em, descent 0.24 em), a little
// generous.
constexpr double ascent = 0.95, descent = 0.25, line_spacing = 1.3;

constexpr double pad = 12;  // between the panel's edge and anything in it
// Font sizes in pixels. The tick labels and axis labels also write 11 and 12 as literals in their
// attributes, so a change to tick_size or label_size must be made there too, or the measured
// widths no longer match the drawn text.
constexpr double title_size = 14, label_size = 12, tick_size = 11, note_size = 11, legend_size = 11;
constexpr double tick_length = 5;

// Pixel coordinates, to a hundredth of a pixel. SVG needs a point as the decimal separator, so
// this relies on a numeric locale that prints one.
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Nine significant digits instead of two decimals: a value such as 1.5e-07 keeps its digits here,
// where num would print 0.00.
std::string data_value(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string tick_label(double v, double step)
{
    // Enough decimals to tell neighbouring ticks apart: a step of 0.05 gives -log10 = 1.30,
    // rounded up to 2. The 1e-9 keeps a step of 0.1, whose logarithm may come out a hair above 1,
    // from getting a second decimal.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char buf[32];
    // Ticks are reached by repeated addition, so the one at zero may be a tiny remainder, perhaps
    // negative; it is printed as plain 0 and not as "-0.0".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
    return buf;
}

// Length of the UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t utf8_length(const std::string& text, std::size_t i)
{
    // char may be signed; without the cast, bytes from 0x80 up would compare as negative numbers
    // and miss every range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
    // Lead bytes 0x80 to 0xc1 match no branch and end in the final else: they are continuation
    // bytes, or 0xc0 and 0xc1, which could only start overlong forms.
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0)
            lo = 0xa0;  // no overlong forms
        if (c == 0xed)
            hi = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0)
            lo = 0x90;
        if (c == 0xf4)
            hi = 0x8f;  // nothing beyond U+10FFFF
    } else
        return 0;
    // The length is tested first, so that a sequence cut off at the end of the text is turned down
    // before its missing bytes are looked at.
    if (i + n > text.size() || byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf)
            return 0;
    // U+FFFE and U+FFFF are no characters of XML
    if (n == 3 && c == 0xef && byte(i + 1) == 0xbf && byte(i + 2) >= 0xbe)
        return 0;
    return n;
}

// Where the character after the one at i starts (a byte that is no UTF-8
// sequence counts as one character).
std::size_t next_char(const std::string& text, std::size_t i) { return i + std::max<std::size_t>(1, utf8_length(text, i)); }

double line_height(double size) { return size * line_spacing; }

// The data area of a plot in panel pixels.
struct area {
    double x, y, w, h;
};

// Maps a value linearly onto the pixels from `from` to `from + length`, holding values outside the
// axis at its nearer end. With an axis of 0 to 10, from 100 and length 200, the value 2.5 lands on
// 150 and 12 lands on 300. The ends must differ, or the division is by zero: pass axes through
// usable first.
double to_px(const axis& a, double v, double from, double length)
{
    const double t = (std::clamp(v, std::min(a.lo, a.hi), std::max(a.lo, a.hi)) - a.lo) / (a.hi - a.lo);
    return from + t * length;
}

double px_x(const area& f, const axis& a, double v) { return to_px(a, v, f.x, f.w); }
// SVG's y grows downwards, so the mapping starts at the bottom edge and runs a negative length:
// for y 20 and h 100, the axis's low end lands on 120 and its high end on 20.
double px_y(const area& f, const axis& a, double v) { return to_px(a, v, f.y + f.h, -f.h); }

// An axis that can be drawn: finite ends, lo below hi.
axis usable(axis a)
{
    // One end that is not finite discards both, since the other alone gives no scale.
    if (!std::isfinite(a.lo) || !std::isfinite(a.hi))
        a.lo = 0, a.hi = 1;
    if (a.hi < a.lo)
        std::swap(a.lo, a.hi);
    // A single value gets a unit of room centred on it, 5 to 5 becoming 4.5 to 5.5, so that to_px
    // has a span to divide by.
    if (!(a.hi > a.lo))
        a.lo -= 0.5, a.hi += 0.5;
    return a;
}

// `at` and `labels` run in parallel, one label a position. `widest` is measured for number labels
// only; named ticks leave it 0 and are measured after wrapping.
struct ticks {
    std::vector<double> at;
    std::vector<std::string> labels;
    double widest = 0;  // pixels
};

ticks ticks_of(const std::vector<double>& at)
{
    ticks t{at, {}, 0};
    // The spacing of the first two ticks stands for all of them, so the positions must be evenly
    // spaced. A lone tick counts as step 1 and is labelled without decimals.
    const double step = at.size() > 1 ? at[1] - at[0] : 1;
    for (double v : at) {
        t.labels.push_back(tick_label(v, step));
        t.widest = std::max(t.widest, text_width(t.labels.back(), tick_size));
    }
    return t;
}

// As many ticks as fit along `length` pixels with their labels apart: on a
// horizontal axis the labels sit side by side, on a vertical one above each other.
ticks fitting_ticks(const axis& a, double length, bool horizontal)
{
    ticks t;
    // Starts with the most ticks and asks for one fewer until the labels fit. A vertical axis of 0
    // to 100 over 60 pixels needs 18.3 pixels a label: asking for 6 or 5 gives steps of 20, only
    // 12 pixels apart, while 4 gives steps of 50, 30 pixels apart. If even one is too tight, the
    // last attempt is used.
    for (int wanted = horizontal ? 8 : 6; wanted >= 1; --wanted) {
        t = ticks_of(nice_ticks(a.lo, a.hi, wanted));
        if (t.at.size() < 2)
            return t;
        const double spacing = length * (t.at[1] - t.at[0]) / (a.hi - a.lo);
        if (spacing >= (horizontal ? t.widest + 10 : line_height(tick_size) + 4))
            return t;
    }
    return t;
}

// The ticks of an axis of names: one a name, at its position.
ticks named_ticks(const axis& a)
{
    ticks t;
    for (const auto& [at, name] : a.names) {
        t.at.push_back(at);
        t.labels.push_back(name);
    }
    return t;
}

// Each tick's label in lines: a number on one line; a name broken at its
// spaces into lines no wider than the room between two ticks.
std::vector<std::vector<std::string>> tick_lines(const ticks& t, const area& f, const axis& a, bool names)
{
    // The closest pair of neighbours sets the room for every label, and a single name may use the
    // whole width. Names need not come in rising order, hence the absolute distance.
    double room = f.w;
    for (std::size_t k = 1; k < t.at.size(); ++k)
        room = std::min(room, std::fabs(px_x(f, a, t.at[k]) - px_x(f, a, t.at[k - 1])));
    std::vector<std::vector<std::string>> lines;
    for (const std::string& label : t.labels)
        lines.push_back(names ? wrap_text(label, tick_size, false, std::max(room - 8, 24.0))
                              : std::vector<std::string>{label});
    return lines;
}

double widest(const std::vector<std::string>& lines, double size)
{
    double w = 0;
    for (const std::string& l : lines)
        w = std::max(w, text_width(l, size));
    return w;
}

void line(std::string& out, double x1, double y1, double x2, double y2, const std::string& stroke,
          const std::string& extra = "")
{
    out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
           "\" stroke=\"" + stroke + "\"" + extra + "/>\n";
}

// in_series: a data point, marked with its class and its values in data
// units (data-x, data-y) so that a reader can take the numbers back out.
void draw_marker(std::string& out, marker shape, double x, double y, const std::string& colour, bool in_series,
                 double data_x = 0, double data_y = 0)
{
    // Legend samples are drawn without the class and the data attributes, so that whoever collects
    // the points finds only data.
    const std::string cls =
        in_series ? " class=\"point\" data-x=\"" + data_value(data_x) + "\" data-y=\"" + data_value(data_y) + "\"" : "";
    switch (shape) {
    case marker::circle:
        out += "<circle" + cls + " cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4.5\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"1.6\"/>\n";
        break;
    case marker::square:
        out += "<rect" + cls + " x=\"" + num(x - 2.5) + "\" y=\"" + num(y - 2.5) + "\" width=\"5\" height=\"5\" fill=\"" +
               colour + "\"/>\n";
        break;
    case marker::ring:
        out += "<circle" + cls + " cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"8\" fill=\"none\" stroke=\"" +
               colour + "\" stroke-width=\"2.2\"/>\n";
        break;
    case marker::cross:
        out += "<path" + cls + " d=\"M" + num(x - 4) + " " + num(y - 4) + "L" + num(x + 4) + " " + num(y + 4) + "M" +
               num(x - 4) + " " + num(y + 4) + "L" + num(x + 4) + " " + num(y - 4) + "\" stroke=\"" + colour +
               "\" stroke-width=\"1.8\"/>\n";
        break;
    case marker::none:
        // an invisible point keeps the count of points true for a bare line
        out += "<circle" + cls + " cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"0\"/>\n";
        break;
    }
}

std::string dash(const series_style& s) { return s.dashed ? " stroke-dasharray=\"7 4\"" : ""; }

// The series' name at the left end of its line, above it, or below it where
// the line runs too close to the top of the data area. (A search's curves
// rise to the right, so the left end of a level line is the clear one.)
void draw_line_label(std::string& out, const area& f, const axis& xa, const axis& ya, const plot_series& s)
{
    // The label hangs on the first point that has a value; a series without one gets no label.
    std::size_t first = 0;
    const std::size_t n = std::min(s.xs.size(), s.ys.size());
    while (first < n && std::isnan(s.ys[first]))
        ++first;
    if (first == n)
        return;
    const double size = tick_size;
    // Six pixels right of the first point, then pulled left if the name would otherwise end less
    // than 4 pixels from the right edge.
    const double x = std::min(std::max(px_x(f, xa, s.xs[first]), f.x) + 6, f.x + f.w - text_width(s.style.name, size) - 4);
    const double y = px_y(f, ya, s.ys[first]);
    // Above the line only if the text's top stays 2 pixels inside the data area. At size 11 the
    // point must lie at least 20.2 pixels below the top edge; otherwise the name goes underneath.
    const double baseline = y - 5 - descent * size >= f.y + ascent * size + 2 ? y - 5 - descent * size
                                                                             : y + 5 + ascent * size;
    out += svg_text(x, baseline, s.style.name,
                    "class=\"line-label\" font-size=\"" + num(size) + "\" fill=\"" + s.style.colour + "\"");
}

void draw_series(std::string& out, const area& f, const axis& xa, const axis& ya, const plot_series& s)
{
    out += "<g class=\"series\" data-name=\"" + svg_escape(s.style.name) + "\">\n";
    if (s.bars) {
        // For bars xs holds edges and ys heights, so n bars need n + 1 edges; the loop stops at
        // whichever runs out first.
        for (std::size_t k = 0; k < s.ys.size() && k + 1 < s.xs.size(); ++k) {
            const double x0 = px_x(f, xa, s.xs[k]), x1 = px_x(f, xa, s.xs[k + 1]);
            // Bars stand on the axis's low end, not on zero. As px_y clamps to the axis, a value
            // below it gives a bar of height 0 and not a negative height.
            const double top = px_y(f, ya, s.ys[k]), base = px_y(f, ya, ya.lo);
            // Half a pixel is left between neighbouring bars; the max keeps bars narrower than
            // that from getting a negative width, which SVG does not allow.
            out += "<rect class=\"point bar\" data-x=\"" + data_value(s.xs[k]) + "\" data-y=\"" + data_value(s.ys[k]) +
                   "\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" + num(std::max(0.0, x1 - x0 - 0.5)) +
                   "\" height=\"" + num(base - top) + "\" fill=\"" + s.style.colour + "\"/>\n";
        }
    } else {
        std::string path;
        // Points without a value are left out of one continuous polyline, so the line runs
        // straight across the gap instead of breaking there.
        for (std::size_t k = 0; k < s.xs.size() && k < s.ys.size(); ++k)
            if (!std::isnan(s.ys[k]))
                path += (path.empty() ? "" : " ") + num(px_x(f, xa, s.xs[k])) + "," + num(px_y(f, ya, s.ys[k]));
        if (s.style.line && !path.empty())
            out += "<polyline fill=\"none\" stroke=\"" + s.style.colour + "\" stroke-width=\"1.5\"" +
                   dash(s.style) + " points=\"" + path + "\"/>\n";
        if (s.style.line_label)
            draw_line_label(out, f, xa, ya, s);
        // Markers come after the line so that they lie on top of it. A point outside the axis is
        // drawn at the edge, but its data attributes keep the value as given.
        for (std::size_t k = 0; k < s.xs.size() && k < s.ys.size(); ++k)
            if (!std::isnan(s.ys[k]))
                draw_marker(out, s.style.shape, px_x(f, xa, s.xs[k]), px_y(f, ya, s.ys[k]), s.style.colour, true,
                            s.xs[k], s.ys[k]);
    }
    out += "</g>\n";
}

// Lines of wrapped text from `top` down at x (where the attributes anchor them);
// returns the bottom of the last line.
double text_lines(std::string& out, const std::vector<std::string>& lines, double x, double top, double size,
                  const std::string& attributes)
{
    for (const std::string& l : lines) {
        // An SVG text's y is its baseline, so the ascent is added to the top of the line.
        out += svg_text(x, top + ascent * size, l, "font-size=\"" + num(size) + "\" " + attributes);
        top += line_height(size);
    }
    return top;
}

// Each note starts on a line of its own below the last; the bottom is returned so that the caller
// can go on from there.
double wrapped_notes(std::string& out, const std::vector<std::string>& notes, double top, double width)
{
    for (const std::string& n : notes)
        top = text_lines(out, wrap_text(n, note_size, false, width - 2 * pad), pad, top, note_size,
                         "class=\"note\" fill=\"#555\"");
    return top;
}

// The legend below the plot: entries side by side in rows as wide as the
// panel allows, in a smaller font when one entry alone is wider.
double draw_legend(std::string& out, const std::vector<series_style>& entries, double top, double width)
{
    const double room = width - 2 * pad;
    double size = legend_size;
    // Captures size by reference, so the widths follow as the loop below shrinks it. An entry is
    // 36 pixels for the sample, the name, and 12 pixels to the next entry.
    auto entry_width = [&](const series_style& e) { return 36 + text_width(e.name, size) + 12; };
    // The size is shared: one long name makes the whole legend smaller. It stops at 6, even if
    // that name is still too wide.
    for (const series_style& e : entries)
        while (entry_width(e) > room && size > 6)
            size -= 0.5;
    const double row_h = std::max(18.0, line_height(size) + 3);
    std::vector<std::vector<std::size_t>> rows(1);
    std::vector<double> row_w(1, 0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const double w = entry_width(entries[k]);
        // A row is closed only when it holds something, so an entry wider than the room gets a row
        // to itself without an empty one before it.
        if (!rows.back().empty() && row_w.back() + w > room) {
            rows.emplace_back();
            row_w.push_back(0);
        }
        rows.back().push_back(k);
        row_w.back() += w;
    }
    const double box_w = *std::max_element(row_w.begin(), row_w.end());
    // The extra 10 pixels are the 5 above the first row, which cy below adds as well, and 5 under
    // the last.
    const double box_h = row_h * static_cast<double>(rows.size()) + 10;
    const double x0 = (width - box_w) / 2;
    out += "<g class=\"legend\">\n<rect class=\"legend-box\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
           num(box_w) + "\" height=\"" + num(box_h) + "\" fill=\"white\" stroke=\"#999\"/>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = x0;
        const double cy = top + 5 + row_h / 2 + row_h * static_cast<double>(r);
        for (std::size_t k : rows[r]) {
            const series_style& e = entries[k];
            // A series with neither line nor marker, such as bars, is shown as a stroke 6 pixels
            // thick, so that its colour still appears in the legend.
            if (e.line || e.shape == marker::none)
                line(out, x + 6, cy, x + 30, cy, e.colour,
                     std::string(" stroke-width=\"") + (e.line ? "1.5" : "6") + "\"" + dash(e));
            if (e.shape != marker::none)
                draw_marker(out, e.shape, x + 18, cy, e.colour, false);
            // Puts the text's middle on the row's: at size 11 the baseline lies (0.95 - 0.25) * 11
            // / 2 = 3.85 pixels below cy.
            out += svg_text(x + 36, cy + (ascent - descent) * size / 2, e.name, "font-size=\"" + num(size) + "\"");
            x += entry_width(e);
        }
    }
    out += "</g>\n";
    return top + box_h;
}

void y_axis(std::string& out, const area& f, const axis& a, const ticks& t, bool on_right, double label_x)
{
    const double edge = on_right ? f.x + f.w : f.x;
    for (std::size_t k = 0; k < t.at.size(); ++k) {
        const double y = px_y(f, a, t.at[k]);
        // Only the left axis draws grid lines; a second set from the right axis would fall at
        // other heights and could not be told from the first.
        if (!on_right)
            line(out, f.x, y, f.x + f.w, y, "#e4e4e4");
        line(out, edge, y, edge + (on_right ? tick_length : -tick_length), y, "#333");
        out += svg_text(edge + (on_right ? 8 : -8), y + (ascent - descent) * tick_size / 2, t.labels[k],
                        on_right ? "font-size=\"11\"" : "font-size=\"11\" text-anchor=\"end\"");
    }
    const double ly = f.y + f.h / 2;
    // The label is turned about its own anchor, so it stays centred on the middle of the data area
    // and reads upwards on either side.
    out += svg_text(label_x, ly, a.label,
                    "font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(label_x) + " " + num(ly) +
                        ")\"");
}

}  // namespace

std::string svg_escape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte that starts no valid sequence, or a control character that XML 1.0 forbids,
        // becomes U+FFFD and is skipped alone, so decoding resumes at the very next byte.
        const std::size_t n = utf8_length(text, i);
        if (n == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            out += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        // Multi-byte characters take the default branch and are copied whole. The double quote is
        // escaped because the result also goes into quoted attributes.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

double text_width(const std::string& text, double size, bool bold)
{
    const short* advance = bold ? bold_advance : regular_advance;
    long units = 0;
    for (std::size_t i = 0; i < text.size(); i = next_char(text, i)) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Characters outside the tables count as a full em, which is wider than most letters, so
        // such text tends to be measured too wide rather than too narrow.
        units += c >= 0x20 && c < 0x7f ? advance[c - 0x20] : 2048;
    }
    // 4 % for the fonts that a browser may take instead, and a pixel of rounding
    return static_cast<double>(units) / 2048.0 * size * 1.04 + 1;
}

std::vector<std::string> wrap_text(const std::string& text, double size, bool bold, double width)
{
    const auto fits = [&](const std::string& s) { return text_width(s, size, bold) <= width; };
    std::vector<std::string> lines;
    std::string current;
    std::size_t start = 0;
    // The final word ends at text.size() and moves start one past it, which ends the loop. Runs of
    // spaces, and a space at either end, give empty words that are skipped, so spacing collapses
    // to single spaces.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        const std::string joined = current.empty() ? word : current + " " + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        if (!current.empty())
            lines.push_back(current);
        // a word wider than the line: as many characters as fit, at least one
        while (!fits(word)) {
            // The cut begins after the first character whether it fits or not, so each round takes
            // something off the word and the loop ends at any width. Cutting at next_char keeps
            // UTF-8 sequences in one piece.
            std::size_t cut = next_char(word, 0);
            for (std::size_t k = cut; k < word.size() && fits(word.substr(0, next_char(word, k))); k = next_char(word, k))
                cut = next_char(word, k);
            // Only a single character is left and it is too wide: it stays as the current line
            // instead of being cut again.
            if (cut >= word.size())
                break;
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        current = word;
    }
    // At least one line comes back, so an empty text still takes up one empty line in the layout.
    if (!current.empty() || lines.empty())
        lines.push_back(current);
    return lines;
}

std::vector<double> nice_ticks(double lo, double hi, int wanted)
{
    // Written as a negation so that NaN ends are caught too; the caller gets a single tick at lo.
    if (!(hi > lo) || wanted < 1)
        return {lo};
    const double raw = (hi - lo) / wanted;
    // The step is the smallest of 1, 2, 5 or 10 times a power of ten that is not below the raw
    // spacing. For 0 to 70 with 6 wanted, raw is 11.67 and power 10, so the step is 20 and the
    // ticks are 0, 20, 40 and 60. Rounding up means no more than wanted + 1 ticks.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw)
            break;
    }
    std::vector<double> ticks;
    // Starts at the first multiple of the step not below lo. The tolerances of a billionth of a
    // step keep ticks that fall on either end, where rounding could push them just outside.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(t);
    return ticks;
}

// Only the text is escaped. The attributes go in as they stand, so callers must pass finished
// markup there.
std::string svg_text(double x, double y, const std::string& text, const std::string& attributes)
{
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (attributes.empty() ? "" : " " + attributes) + ">" +
           svg_escape(text) + "</text>\n";
}

panel plot_panel(const plot_spec& spec, double width)
{
    const axis xa = usable(spec.xa), ya = usable(spec.ya), ra = usable(spec.right);
    // The label alone decides whether there is a right axis: without one no margin, ticks or label
    // are set out for it, though series marked right_axis are still scaled by it.
    const bool has_right = !spec.right.label.empty();
    panel p{spec.id, width, 0, ""};
    std::string& out = p.body;

    const double title_bottom =
        text_lines(out, wrap_text(spec.title, title_size, true, width - 2 * pad), width / 2, pad, title_size,
                   "class=\"title\" font-weight=\"bold\" text-anchor=\"middle\"");

    // The y labels stand rotated beside the data area: it is at least as high as they are long.
    double plot_h = spec.plot_height;
    for (const axis* a : {&ya, has_right ? &ra : nullptr})
        if (a)
            plot_h = std::max(plot_h, text_width(a->label, label_size) + 10);
    // The order matters: the height settles how many y ticks fit, their widest label settles the
    // left margin, and only then is the width for the x axis known.
    const ticks yt = fitting_ticks(ya, plot_h, false);
    const ticks rt = has_right ? fitting_ticks(ra, plot_h, false) : ticks{};
    // left: the rotated label, then the tick labels, right-aligned to the ticks
    const double left = pad + line_height(label_size) + 6 + yt.widest + 8;
    double right = has_right ? 8 + rt.widest + 6 + line_height(label_size) + pad : pad;
    area f{left, title_bottom + 14, 0, plot_h};
    ticks xt;
    std::vector<std::vector<std::string>> x_lines;  // each x tick's label, in lines
    // The outer x tick labels stand out past the data area by half their
    // width: widen the margin on the right until the last one fits.
    for (int pass = 0; pass < 3; ++pass) {
        f.w = width - left - right;
        xt = xa.names.empty() ? fitting_ticks(xa, f.w, true) : named_ticks(xa);
        x_lines = tick_lines(xt, f, xa, !xa.names.empty());
        double overflow = 0;
        // With width 600, the data area ends at 588; a label 30 wide centred there reaches 603, so
        // the margin grows by 15. On the next pass the area ends at 573 and the label at 588, just
        // inside. Ticks and wrapping are redone each time, as a narrower area may change them.
        for (std::size_t k = 0; k < xt.at.size(); ++k)
            overflow = std::max(overflow, px_x(f, xa, xt.at[k]) + widest(x_lines[k], tick_size) / 2 - (width - pad));
        if (overflow <= 0)
            break;
        right += overflow;
    }
    // The name broken into the most lines decides how far down the axis label goes.
    std::size_t x_rows = 1;
    for (const auto& l : x_lines)
        x_rows = std::max(x_rows, l.size());
    const double bottom = f.y + f.h;

    out += "<g class=\"plot\" id=\"" + svg_escape(spec.id) + "\">\n";
    y_axis(out, f, ya, yt, false, pad + ascent * label_size);
    if (has_right)
        y_axis(out, f, ra, rt, true, width - pad - descent * label_size);
    for (std::size_t k = 0; k < xt.at.size(); ++k) {
        const double x = px_x(f, xa, xt.at[k]);
        line(out, x, bottom, x, bottom + tick_length, "#333");
        if (xa.names.empty())
            out += svg_text(x, bottom + tick_length + 4 + ascent * tick_size, xt.labels[k],
                            "font-size=\"11\" text-anchor=\"middle\"");
        else
            text_lines(out, x_lines[k], x, bottom + tick_length + 4, tick_size,
                       "class=\"tick-name\" text-anchor=\"middle\"");
    }
    const double ticks_bottom = bottom + tick_length + 4 + line_height(tick_size) * static_cast<double>(x_rows);
    out += svg_text(f.x + f.w / 2, ticks_bottom + 4 + ascent * label_size, xa.label,
                    "font-size=\"12\" text-anchor=\"middle\"");
    double y = ticks_bottom + 4 + line_height(label_size);
    // Drawn after the grid and before the series, so the frame covers the ends of the grid lines
    // but not the data.
    out += "<rect class=\"data-area\" x=\"" + num(f.x) + "\" y=\"" + num(f.y) + "\" width=\"" + num(f.w) +
           "\" height=\"" + num(f.h) + "\" fill=\"none\" stroke=\"#333\"/>\n";
    for (const plot_series& s : spec.series)
        draw_series(out, f, xa, s.style.right_axis ? ra : ya, s);
    out += "</g>\n";

    if (spec.legend && !spec.series.empty()) {
        std::vector<series_style> entries;
        for (const plot_series& s : spec.series)
            entries.push_back(s.style);
        y = draw_legend(out, entries, y + 10, width);
    }
    if (!spec.notes.empty())
        y = wrapped_notes(out, spec.notes, y + 8, width);
    p.height = std::ceil(y + pad);
    return p;
}

panel table_panel(const table_spec& spec, double width)
{
    panel p{spec.id, width, 0, ""};
    std::string& out = p.body;
    double y = text_lines(out, wrap_text(spec.title, title_size, true, width - 2 * pad), width / 2, pad, title_size,
                          "class=\"title\" font-weight=\"bold\" text-anchor=\"middle\"");
    // The heads fix the number of columns: shorter rows leave cells blank, and cells beyond the
    // last head are not drawn.
    const std::size_t columns = spec.heads.size();
    constexpr double gap = 18;
    double size = 12, total = 0;
    std::vector<double> col(columns, 0);
    for (;;) {
        for (std::size_t c = 0; c < columns; ++c) {
            col[c] = text_width(spec.heads[c], size, true);
            for (const auto& row : spec.rows)
                if (c < row.size())
                    col[c] = std::max(col[c], text_width(row[c], size));
        }
        // The test for no columns matters because columns is unsigned and columns - 1 would wrap
        // round to a huge number.
        total = gap * static_cast<double>(columns ? columns - 1 : 0);
        for (double w : col)
            total += w;
        if (total <= width - 2 * pad || size <= 6)
            break;
        // Shrinks in proportion, 12 to 9 when 800 pixels must fit into 600, then measures again.
        // The gaps and the fixed pixel in text_width do not shrink with the font, so the ratio can
        // fall short; taking off at least 5 % a round makes the loop reach a fit or the floor of
        // 6.
        size = std::max(6.0, size * std::min(0.95, (width - 2 * pad) / total));
    }
    const std::string font = "font-size=\"" + num(size) + "\"";
    out += "<g class=\"table\" id=\"" + svg_escape(spec.id) + "\">\n";
    // Centred, but never starting left of the padding: a table still too wide at size 6 runs over
    // on the right only.
    const double x0 = std::max(pad, (width - total) / 2);
    // The first column starts at its left edge and the others end at their right edge, so that
    // figures line up by their last digit.
    auto cells = [&](const std::vector<std::string>& row, double top, const std::string& attributes) {
        double x = x0;
        for (std::size_t c = 0; c < columns && c < row.size(); ++c) {
            out += svg_text(c == 0 ? x : x + col[c], top + ascent * size, row[c],
                            font + (c == 0 ? "" : " text-anchor=\"end\"") + attributes);
            x += col[c] + gap;
        }
    };
    y += 10;
    cells(spec.heads, y, " font-weight=\"bold\"");
    y += line_height(size) + 3;
    line(out, x0, y, x0 + total, y, "#999");
    y += 4;
    for (const auto& row : spec.rows) {
        cells(row, y, "");
        y += line_height(size) + 3;
    }
    out += "</g>\n";
    if (!spec.notes.empty())
        y = wrapped_notes(out, spec.notes, y + 8, width);
    p.height = std::ceil(y + pad);
    return p;
}

std::string panel_svg(const panel& p, double x, double y)
{
    // The position is left out at the origin, so a panel standing on its own carries no x or y; a
    // nested one needs them to find its place.
    const std::string at = x != 0 || y != 0 ? " x=\"" + num(x) + "\" y=\"" + num(y) + "\"" : "";
    // The viewBox equals the width and height, so one unit in the body is one pixel. The border is
    // set in by half a pixel so that its one-pixel stroke lies wholly inside the panel. The body
    // goes in unescaped, as it is markup already.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"panel\" data-panel=\"" + svg_escape(p.id) + "\"" + at +
           " width=\"" + num(p.width) + "\" height=\"" + num(p.height) + "\" viewBox=\"0 0 " + num(p.width) + " " +
           num(p.height) + "\" font-family=\"" + svg_font_family + "\">\n<rect class=\"border\" x=\"0.5\" y=\"0.5\" width=\"" +
           num(p.width - 1) + "\" height=\"" + num(p.height - 1) + "\" fill=\"white\" stroke=\"#d0d0d0\"/>\n" + p.body +
           "</svg>\n";
}
