// A small SVG writer for line, marker and bar plots: enough for one report
// page that any browser opens, with no plotting dependency.
//
// Structure a reader (or a test) can rely on: every plot is a
// <g class="plot" id="...">, every data series inside it a
// <g class="series" data-name="...">, and every data point an element of
// class "point" (a marker or a bar) with its values in data units in data-x
// and data-y (for a bar: its lower edge and its height).
#pragma once

#include <string>
#include <vector>

struct svg_doc {
    double width;
    double height;
    std::string body;
};

struct axis {
    double lo, hi;
    std::string label;
};

// The data area of one plot in page pixels, and its axes. `right` is a
// second y axis on the right-hand side; it is drawn when its label is set.
struct plot_frame {
    double x, y, w, h;
    axis xa, ya, right;
};

enum class marker { circle, square, cross, none };

struct series_style {
    std::string name;
    std::string colour;
    marker shape;
    bool line;          // join the points
    bool right_axis;    // plotted against the right-hand axis
};

std::string svg_escape(const std::string& text);
void svg_text(svg_doc& doc, double x, double y, const std::string& text, const std::string& attributes = "");

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int wanted);

// Opens the plot group and draws the frame, grid, ticks, axis labels and title.
void begin_plot(svg_doc& doc, const std::string& id, const std::string& title, const plot_frame& f);
void end_plot(svg_doc& doc);

// Points outside the axis range are drawn at its edge; NaN points are left out.
void point_series(svg_doc& doc, const plot_frame& f, const series_style& style, const std::vector<double>& xs,
                  const std::vector<double>& ys);
// One bar per bin: bin i spans [edges[i], edges[i + 1]) and has height counts[i].
void bar_series(svg_doc& doc, const plot_frame& f, const series_style& style, const std::vector<double>& edges,
                const std::vector<double>& counts);
// A boxed legend with its top-left corner at (x, y).
void legend(svg_doc& doc, double x, double y, const std::vector<series_style>& entries);

std::string svg_page(const svg_doc& doc);
