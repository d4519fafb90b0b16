/*
 * Turns one frame's figures, or a whole batch's summaries, into JSON that keeps its members in the
 * order they were added. Floating-point values go through json_number, so rounding and non-finite
 * values are handled alike everywhere, while frame counts stay integers. The names and order of
 * the five figures live in each_named alone, which serves both building by name and overwriting in
 * place. The in-place pair depends on call order: make_frame_figures_json lays out the members
 * once, then update_frame_figures_json finds them by position.
 */
#include "analysis/figures_json.h"

#include <charconv>
#include <cmath>
#include <system_error>

using json = figures_json_value;

// Gives a finite number as the double nearest to its nine-digit text: 0.30000000000000004 is
// written as "0.3" and read back as 0.3.
json json_number(double v)
{
    // JSON has no NaN or infinity, and the library would write both as null; the string keeps an
    // infinite SQNR apart from a missing figure.
    if (std::isnan(v))
        return nullptr;
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // Rounded through its nine-digit text (as %.9g writes it), so the summary
    // shows those digits; both conversions are exactly rounded.
    char buf[32];
    // to_chars writes no terminating zero, so the end pointer must be handed on to from_chars. The
    // longest text, such as -1.23456789e-308, takes 16 characters and fits the buffer.
    const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9).ptr;
    double r = 0;
    std::from_chars(buf, end, r);
    return r;
}

namespace {

json spread_json(const spread& s)
{
    return json{{"min", json_number(s.min)}, {"median", json_number(s.median)}, {"mean", json_number(s.mean)}};
}

// The five figures under their names, in their order, for one frame's values
// or for a batch's spreads of them.
template <class Figures, class Each>
void each_named(const Figures& f, Each each)
{
    // The order of these calls is also the order of the JSON members, which
    // update_frame_figures_json relies on when it assigns by position.
    each("sqnr_db", f.sqnr_db);
    each("max_error_lsb", f.max_error_lsb);
    each("bias_re_lsb", f.bias_re);
    each("bias_im_lsb", f.bias_im);
    each("gain", f.gain);
}

template <class Figures, class AsJson>
json named_figures(const Figures& f, AsJson as_json)
{
    json j = json::object();
    each_named(f, [&](const char* name, const auto& v) { j[name] = as_json(v); });
    return j;
}

// The order must match the images array in update_frame_figures_json, fixed before float.
constexpr const char* image_names[] = {"fixed", "float"};

json figures_json(const figure_spreads& f) { return named_figures(f, spread_json); }
json frame_figures(const error_figures& f) { return named_figures(f, json_number); }

json array_json(const std::vector<double>& a)
{
    // Starts as an array, so that an empty list is written as [] and not as null.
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

std::string accuracy_reference(const accuracy_batch& batch)
{
    return batch.reference.empty() ? "DFT of the quantised input in long double, divided by " + std::to_string(batch.points)
                                   : batch.reference;
}

json accuracy_json(const accuracy_batch& batch, const std::vector<sweep_point>* sweep)
{
    json j;
    j["units"] = batch.units.empty() ? "LSB of the Q2.15 output (2^-15)" : batch.units;
    j["reference"] = accuracy_reference(batch);
    // The run's SQNR (analysis/metrics.h): the energies of the frames that
    // did not overflow together, and of every frame.
    j["sqnr_db"] = json_number(sqnr_db(batch.sqnr));
    j["every_frame_sqnr_db"] = json_number(every_frame_sqnr_db(batch.sqnr));
    // The number of frames behind sqnr_db; when it is 0, that figure is NaN and so written as
    // null.
    j["sqnr_frames"] = batch.sqnr.frames - batch.sqnr.overflowed;
    j["sqnr_left_out"] = batch.saturating ? "frames that saturated" : "frames that wrapped";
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
    // An index at or past batch.frames is written as null. Both arms are made json because an
    // integer and nullptr share no common type.
    j["worst_frame"] = worst < batch.frames ? json(worst) : json(nullptr);
    // Without a sweep the member is left out altogether, not set to null.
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
    return json{{image_names[0], frame_figures(f.fixed)}, {image_names[1], frame_figures(f.flt)}};
}

void make_frame_figures_json(json& j)
{
    // Member by member: no container is made apart and dropped.
    const error_figures none{};
    // Indexing a missing member creates it, so this builds both objects and their five nulls; the
    // zero figures only drive each_named. Pass an empty j, since the update starts from its first
    // member.
    for (const char* image : image_names)
        each_named(none, [&](const char* name, double) { j[image][name] = nullptr; });
}

void update_frame_figures_json(json& j, const frame_accuracy& f)
{
    const error_figures* images[] = {&f.fixed, &f.flt};
    // Iterates in insertion order, so the first member is "fixed" and the second "float". The
    // iterators are not checked against the end: j must come from make_frame_figures_json, with
    // nothing added before or between its members.
    auto image = j.begin();
    for (const error_figures* figures : images) {
        auto member = image->begin();
        each_named(*figures, [&](const char*, double v) { *member++ = json_number(v); });
        ++image;
    }
}
