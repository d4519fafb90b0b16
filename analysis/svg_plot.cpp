#include "analysis/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string tick_label(double v, double step)
{
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
    return buf;
}

double to_px(const axis& a, double v, double from, double length)
{
    const double t = (std::clamp(v, std::min(a.lo, a.hi), std::max(a.lo, a.hi)) - a.lo) / (a.hi - a.lo);
    return from + t * length;
}

double px_x(const plot_frame& f, double v) { return to_px(f.xa, v, f.x, f.w); }
double px_y(const plot_frame& f, const axis& a, double v) { return to_px(a, v, f.y + f.h, -f.h); }

std::string data_value(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// in_series: a data point, marked with its class and its values in data
// units (data-x, data-y) so that a reader can take the numbers back out.
void draw_marker(svg_doc& doc, marker shape, double x, double y, const std::string& colour, bool in_series,
                 double data_x = 0, double data_y = 0)
{
    const std::string cls =
        in_series ? " class=\"point\" data-x=\"" + data_value(data_x) + "\" data-y=\"" + data_value(data_y) + "\"" : "";
    switch (shape) {
    case marker::circle:
        doc.body += "<circle" + cls + " cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4.5\" fill=\"none\" stroke=\"" +
                    colour + "\" stroke-width=\"1.6\"/>\n";
        break;
    case marker::square:
        doc.body += "<rect" + cls + " x=\"" + num(x - 2.5) + "\" y=\"" + num(y - 2.5) +
                    "\" width=\"5\" height=\"5\" fill=\"" + colour + "\"/>\n";
        break;
    case marker::cross:
        doc.body += "<path" + cls + " d=\"M" + num(x - 4) + " " + num(y - 4) + "L" + num(x + 4) + " " + num(y + 4) +
                    "M" + num(x - 4) + " " + num(y + 4) + "L" + num(x + 4) + " " + num(y - 4) + "\" stroke=\"" +
                    colour + "\" stroke-width=\"1.8\"/>\n";
        break;
    case marker::none:
        // an invisible point keeps the count of points true for a bare line
        doc.body += "<circle" + cls + " cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"0\"/>\n";
        break;
    }
}

void y_axis(svg_doc& doc, const plot_frame& f, const axis& a, bool on_right)
{
    const double edge = on_right ? f.x + f.w : f.x;
    const std::vector<double> ticks = nice_ticks(a.lo, a.hi, 6);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        const double y = px_y(f, a, t);
        if (!on_right)
            doc.body += "<line x1=\"" + num(f.x) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.x + f.w) + "\" y2=\"" +
                        num(y) + "\" stroke=\"#e4e4e4\"/>\n";
        doc.body += "<line x1=\"" + num(edge) + "\" y1=\"" + num(y) + "\" x2=\"" + num(edge + (on_right ? 5 : -5)) +
                    "\" y2=\"" + num(y) + "\" stroke=\"#333\"/>\n";
        svg_text(doc, edge + (on_right ? 8 : -8), y + 4, tick_label(t, step),
                 on_right ? "font-size=\"11\"" : "font-size=\"11\" text-anchor=\"end\"");
    }
    const double lx = on_right ? f.x + f.w + 48 : f.x - 52, ly = f.y + f.h / 2;
    svg_text(doc, lx, ly, a.label,
             "font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(lx) + " " + num(ly) + ")\"");
}

}  // namespace

std::string svg_escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void svg_text(svg_doc& doc, double x, double y, const std::string& text, const std::string& attributes)
{
    doc.body += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (attributes.empty() ? "" : " " + attributes) +
                ">" + svg_escape(text) + "</text>\n";
}

std::vector<double> nice_ticks(double lo, double hi, int wanted)
{
    if (!(hi > lo) || wanted < 1)
        return {lo};
    const double raw = (hi - lo) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw)
            break;
    }
    std::vector<double> ticks;
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(t);
    return ticks;
}

void begin_plot(svg_doc& doc, const std::string& id, const std::string& title, const plot_frame& f)
{
    doc.body += "<g class=\"plot\" id=\"" + svg_escape(id) + "\">\n";
    svg_text(doc, f.x + f.w / 2, f.y - 14, title, "font-size=\"14\" font-weight=\"bold\" text-anchor=\"middle\"");
    y_axis(doc, f, f.ya, false);
    if (!f.right.label.empty())
        y_axis(doc, f, f.right, true);
    const std::vector<double> ticks = nice_ticks(f.xa.lo, f.xa.hi, 8);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        const double x = px_x(f, t);
        doc.body += "<line x1=\"" + num(x) + "\" y1=\"" + num(f.y + f.h) + "\" x2=\"" + num(x) + "\" y2=\"" +
                    num(f.y + f.h + 5) + "\" stroke=\"#333\"/>\n";
        svg_text(doc, x, f.y + f.h + 18, tick_label(t, step), "font-size=\"11\" text-anchor=\"middle\"");
    }
    svg_text(doc, f.x + f.w / 2, f.y + f.h + 38, f.xa.label, "font-size=\"12\" text-anchor=\"middle\"");
    doc.body += "<rect x=\"" + num(f.x) + "\" y=\"" + num(f.y) + "\" width=\"" + num(f.w) + "\" height=\"" +
                num(f.h) + "\" fill=\"none\" stroke=\"#333\"/>\n";
}

void end_plot(svg_doc& doc) { doc.body += "</g>\n"; }

void point_series(svg_doc& doc, const plot_frame& f, const series_style& style, const std::vector<double>& xs,
                  const std::vector<double>& ys)
{
    const axis& a = style.right_axis ? f.right : f.ya;
    doc.body += "<g class=\"series\" data-name=\"" + svg_escape(style.name) + "\">\n";
    std::string path;
    for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
        if (std::isnan(ys[k]))
            continue;
        path += (path.empty() ? "" : " ") + num(px_x(f, xs[k])) + "," + num(px_y(f, a, ys[k]));
    }
    if (style.line && !path.empty())
        doc.body += "<polyline fill=\"none\" stroke=\"" + style.colour + "\" stroke-width=\"1.5\" points=\"" + path +
                    "\"/>\n";
    for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k)
        if (!std::isnan(ys[k]))
            draw_marker(doc, style.shape, px_x(f, xs[k]), px_y(f, a, ys[k]), style.colour, true, xs[k], ys[k]);
    doc.body += "</g>\n";
}

void bar_series(svg_doc& doc, const plot_frame& f, const series_style& style, const std::vector<double>& edges,
                const std::vector<double>& counts)
{
    doc.body += "<g class=\"series\" data-name=\"" + svg_escape(style.name) + "\">\n";
    for (std::size_t k = 0; k < counts.size() && k + 1 < edges.size(); ++k) {
        const double x0 = px_x(f, edges[k]), x1 = px_x(f, edges[k + 1]);
        const double top = px_y(f, f.ya, counts[k]), base = px_y(f, f.ya, f.ya.lo);
        doc.body += "<rect class=\"point bar\" data-x=\"" + data_value(edges[k]) + "\" data-y=\"" +
                    data_value(counts[k]) + "\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
                    num(std::max(0.0, x1 - x0 - 0.5)) + "\" height=\"" + num(base - top) + "\" fill=\"" +
                    style.colour + "\"/>\n";
    }
    doc.body += "</g>\n";
}

void legend(svg_doc& doc, double x, double y, const std::vector<series_style>& entries)
{
    double width = 0;
    for (const series_style& e : entries)
        width = std::max(width, 7.0 * static_cast<double>(e.name.size()));
    doc.body += "<g class=\"legend\">\n<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width + 46) +
                "\" height=\"" + num(18.0 * static_cast<double>(entries.size()) + 8) +
                "\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#999\"/>\n";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const series_style& e = entries[k];
        const double cy = y + 14 + 18.0 * static_cast<double>(k);
        if (e.line || e.shape == marker::none)
            doc.body += "<line x1=\"" + num(x + 6) + "\" y1=\"" + num(cy) + "\" x2=\"" + num(x + 30) + "\" y2=\"" +
                        num(cy) + "\" stroke=\"" + e.colour + "\" stroke-width=\"" + (e.line ? "1.5" : "6") + "\"/>\n";
        if (e.shape != marker::none)
            draw_marker(doc, e.shape, x + 18, cy, e.colour, false);
        svg_text(doc, x + 38, cy + 4, e.name, "font-size=\"11\"");
    }
    doc.body += "</g>\n";
}

std::string svg_page(const svg_doc& doc)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           num(doc.width) + "\" height=\"" + num(doc.height) + "\" viewBox=\"0 0 " + num(doc.width) + " " +
           num(doc.height) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n<rect width=\"100%\" " +
           "height=\"100%\" fill=\"white\"/>\n" + doc.body + "</svg>\n";
}
