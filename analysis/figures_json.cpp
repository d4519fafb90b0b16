#include "analysis/figures_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using json = figures_json_value;

json json_number(double v)
{
    if (std::isnan(v))
        return nullptr;
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // Rounded through its nine-digit text, so the summary shows those digits.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return std::strtod(buf, nullptr);
}

namespace {

json spread_json(const spread& s)
{
    return json{{"min", json_number(s.min)}, {"median", json_number(s.median)}, {"mean", json_number(s.mean)}};
}

// The five figures under their names, for one frame's values or for a batch's
// spreads of them.
template <class Figures, class AsJson>
json named_figures(const Figures& f, AsJson as_json)
{
    return json{{"sqnr_db", as_json(f.sqnr_db)},
                {"max_error_lsb", as_json(f.max_error_lsb)},
                {"bias_re_lsb", as_json(f.bias_re)},
                {"bias_im_lsb", as_json(f.bias_im)},
                {"gain", as_json(f.gain)}};
}

json figures_json(const figure_spreads& f) { return named_figures(f, spread_json); }
json frame_figures(const error_figures& f) { return named_figures(f, json_number); }

json array_json(const std::vector<double>& a)
{
    json out = json::array();
    for (double v : a)
        out.push_back(json_number(v));
    return out;
}

json bins_json(const bin_spread& b)
{
    return json{{"mean_re_lsb", array_json(b.mean_re)},
                {"mean_im_lsb", array_json(b.mean_im)},
                {"rms_lsb", array_json(b.rms)},
                {"max_abs_lsb", array_json(b.max_abs)}};
}

}  // namespace

json accuracy_json(const accuracy_batch& batch, const std::vector<sweep_point>* sweep)
{
    json j;
    j["units"] = batch.units.empty() ? "LSB of the Q2.15 output (2^-15)" : batch.units;
    j["reference"] = batch.reference.empty()
                         ? "DFT of the quantised input in long double, divided by " + std::to_string(batch.points)
                         : batch.reference;
    json kinds = json::array();
    for (const kind_summary& s : summarise(batch))
        kinds.push_back(json{{"kind", s.kind},
                             {"frames", s.frames},
                             {"wrapped", s.wrapped},
                             {"fixed", figures_json(s.fixed)},
                             {"float", figures_json(s.flt)},
                             {"ideal_rounding", figures_json(s.ideal)}});
    j["kinds"] = kinds;
    const bin_spread fixed = bin_errors_of(batch, image::fixed), flt = bin_errors_of(batch, image::flt);
    j["bins"] = json{{"frames", fixed.frames}, {"fixed", bins_json(fixed)}, {"float", bins_json(flt)}};
    const std::size_t worst = worst_frame(batch);
    j["worst_frame"] = worst < batch.frames ? json(worst) : json(nullptr);
    if (sweep) {
        json points = json::array();
        for (const sweep_point& s : *sweep)
            points.push_back(json{{"amplitude", json_number(s.amplitude)},
                                  {"frames", s.frames},
                                  {"wrapped", s.wrapped},
                                  {"wrap_fraction", json_number(wrap_fraction(s))},
                                  {"fixed_sqnr_db", spread_json(s.fixed_sqnr_db)},
                                  {"float_sqnr_db", spread_json(s.float_sqnr_db)}});
        j["sweep"] = json{{"stimulus", "uniform random, real and imaginary parts in [-amplitude, amplitude]"},
                          {"largest_clean_amplitude", json_number(largest_clean_amplitude(*sweep))},
                          {"points", points}};
    }
    return j;
}

json frame_figures_json(const frame_accuracy& f)
{
    return json{{"fixed", frame_figures(f.fixed)}, {"float", frame_figures(f.flt)}};
}
