// A small SVG writer for the report's panels: line, marker and bar plots and
// tables, each laid out from the lengths of its texts so that every label and
// legend stays inside its panel, with no plotting dependency.
//
// Structure a reader (or a test) can rely on: a panel is an
// <svg class="panel" data-panel="ID">; a plot inside it is a
// <g class="plot" id="ID"> whose data area is the <rect class="data-area">,
// every data series a <g class="series" data-name="...">, and every data point
// an element of class "point" (a marker or a bar) with its values in data
// units in data-x and data-y (for a bar: its lower edge and its height). A
// legend is a <g class="legend"> with its box in <rect class="legend-box">;
// a line's own label a <text class="line-label">.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Texts: markup characters escaped; control characters and bytes that are
// not UTF-8 (a file name may hold anything) become U+FFFD, so the page stays
// well-formed XML as well as HTML.
std::string svg_escape(const std::string& text);

// The width in pixels of a text at a font size, from DejaVu Sans' advance
// widths (the page asks for DejaVu Sans first) with a margin, so the usual
// fallbacks, which are narrower, fit too. A character beyond ASCII counts as
// one em.
double text_width(const std::string& text, double size, bool bold = false);
// The text broken at spaces into lines no wider than `width` (a word wider
// than that is broken where it must be).
std::vector<std::string> wrap_text(const std::string& text, double size, bool bold, double width);

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int wanted);

// An axis of numbers, or of names: with `names`, the ticks are those names at
// their positions (a configuration at 1, the next at 2, ...), each label
// broken into lines as narrow as the room between two ticks.
struct axis {
    double lo, hi;
    std::string label;
    std::vector<std::pair<double, std::string>> names = {};
};

// ring: a wide circle drawn around a point of another series, to mark it.
enum class marker { circle, square, cross, ring, none };

struct series_style {
    std::string name;
    std::string colour;
    marker shape;
    bool line;                // join the points
    bool right_axis;          // plotted against the right-hand axis
    bool dashed = false;      // the line dashed, in the legend too
    bool line_label = false;  // the name also written along the line, at its left end, inside the data area
};

// Points outside the axis range are drawn at its edge; NaN points are left
// out. For bars, xs are the bin edges (one more than ys): bin i spans
// [xs[i], xs[i + 1]) and has height ys[i].
struct plot_series {
    series_style style;
    std::vector<double> xs, ys;
    bool bars = false;
};

struct plot_spec {
    std::string id, title;
    axis xa, ya;
    axis right{0, 1, ""};  // a second y axis on the right, drawn when its label is set
    std::vector<plot_series> series;
    bool legend = true;
    std::vector<std::string> notes;  // lines of text below the plot, wrapped to the panel
    double plot_height = 240;        // of the data area, in pixels
};

struct table_spec {
    std::string id, title;
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> rows;  // the first column is left-aligned, the rest right
    std::vector<std::string> notes;
};

// A laid-out panel: its size and the SVG elements inside it.
struct panel {
    std::string id;
    double width, height;
    std::string body;
};

// Title, axes, ticks, series, a legend below the axes and the notes, in a
// panel `width` pixels wide and as high as they need.
panel plot_panel(const plot_spec& spec, double width);
// The table's columns as wide as their texts; a table wider than the panel
// is set in a smaller font.
panel table_panel(const table_spec& spec, double width);

// The panel as an <svg class="panel"> element, at (x, y) when it sits inside
// another SVG.
std::string panel_svg(const panel& p, double x = 0, double y = 0);

// A text element at (x, y), the text escaped.
std::string svg_text(double x, double y, const std::string& text, const std::string& attributes = "");

extern const char* const svg_font_family;
