#include "analysis/figures_json.h"

#include <cmath>
#include <cstdio>

// Nine significant digits: enough to read a gain of 0.99993896 apart from 1.
std::string json_number(double v)
{
    if (std::isnan(v))
        return "null";
    if (std::isinf(v))
        return v > 0 ? "\"inf\"" : "\"-inf\"";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

namespace {

std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string spread_json(const spread& s)
{
    return "{\"min\": " + json_number(s.min) + ", \"median\": " + json_number(s.median) +
           ", \"mean\": " + json_number(s.mean) + "}";
}

std::string figures_json(const figure_spreads& f, const std::string& pad)
{
    return "{\n" + pad + "  \"sqnr_db\": " + spread_json(f.sqnr_db) + ",\n" + pad +
           "  \"max_error_lsb\": " + spread_json(f.max_error_lsb) + ",\n" + pad +
           "  \"bias_re_lsb\": " + spread_json(f.bias_re) + ",\n" + pad + "  \"bias_im_lsb\": " +
           spread_json(f.bias_im) + ",\n" + pad + "  \"gain\": " + spread_json(f.gain) + "\n" + pad + "}";
}

std::string compact_figures_json(const error_figures& f)
{
    return "{\"sqnr_db\":" + json_number(f.sqnr_db) + ",\"max_error_lsb\":" + json_number(f.max_error_lsb) +
           ",\"bias_re_lsb\":" + json_number(f.bias_re) + ",\"bias_im_lsb\":" + json_number(f.bias_im) +
           ",\"gain\":" + json_number(f.gain) + "}";
}

std::string array_json(const std::array<double, spectrum_bins>& a)
{
    std::string out = "[";
    for (int k = 0; k < spectrum_bins; ++k)
        out += (k ? ", " : "") + json_number(a[k]);
    return out + "]";
}

std::string bins_json(const bin_spread& b, const std::string& pad)
{
    return "{\n" + pad + "  \"mean_re_lsb\": " + array_json(b.mean_re) + ",\n" + pad +
           "  \"mean_im_lsb\": " + array_json(b.mean_im) + ",\n" + pad + "  \"rms_lsb\": " + array_json(b.rms) +
           ",\n" + pad + "  \"max_abs_lsb\": " + array_json(b.max_abs) + "\n" + pad + "}";
}

}  // namespace

std::string accuracy_json(const accuracy_batch& batch, const std::vector<sweep_point>* sweep, int indent)
{
    const std::string p(static_cast<std::size_t>(indent), ' ');
    const std::string p1 = p + "  ", p2 = p1 + "  ", p3 = p2 + "  ";
    std::string j = "{\n";
    j += p1 + "\"units\": \"LSB of the Q2.15 output (2^-15)\",\n";
    j += p1 + "\"reference\": \"DFT of the quantised input in long double, divided by 16\",\n";
    j += p1 + "\"kinds\": [";
    const std::vector<kind_summary> kinds = summarise(batch);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const kind_summary& s = kinds[k];
        j += (k ? ",\n" : "\n") + p2 + "{\n";
        j += p3 + "\"kind\": " + quoted(s.kind) + ",\n";
        j += p3 + "\"frames\": " + std::to_string(s.frames) + ",\n";
        j += p3 + "\"wrapped\": " + std::to_string(s.wrapped) + ",\n";
        j += p3 + "\"fixed\": " + figures_json(s.fixed, p3) + ",\n";
        j += p3 + "\"float\": " + figures_json(s.flt, p3) + ",\n";
        j += p3 + "\"ideal_rounding\": " + figures_json(s.ideal, p3) + "\n";
        j += p2 + "}";
    }
    j += "\n" + p1 + "],\n";
    const bin_spread fixed = bin_errors_of(batch, image::fixed), flt = bin_errors_of(batch, image::flt);
    j += p1 + "\"bins\": {\n";
    j += p2 + "\"frames\": " + std::to_string(fixed.frames) + ",\n";
    j += p2 + "\"fixed\": " + bins_json(fixed, p2) + ",\n";
    j += p2 + "\"float\": " + bins_json(flt, p2) + "\n";
    j += p1 + "},\n";
    const std::size_t worst = worst_frame(batch);
    j += p1 + "\"worst_frame\": " + (worst < batch.frames.size() ? std::to_string(worst) : "null");
    if (sweep) {
        j += ",\n" + p1 + "\"sweep\": {\n";
        j += p2 + "\"stimulus\": \"uniform random, real and imaginary parts in [-amplitude, amplitude]\",\n";
        j += p2 + "\"largest_clean_amplitude\": " + json_number(largest_clean_amplitude(*sweep)) + ",\n";
        j += p2 + "\"points\": [";
        for (std::size_t k = 0; k < sweep->size(); ++k) {
            const sweep_point& s = (*sweep)[k];
            j += (k ? ",\n" : "\n") + p3 + "{\"amplitude\": " + json_number(s.amplitude) +
                 ", \"frames\": " + std::to_string(s.frames) + ", \"wrapped\": " + std::to_string(s.wrapped) +
                 ", \"wrap_fraction\": " + json_number(wrap_fraction(s)) +
                 ", \"fixed_sqnr_db\": " + spread_json(s.fixed_sqnr_db) +
                 ", \"float_sqnr_db\": " + spread_json(s.float_sqnr_db) + "}";
        }
        j += "\n" + p2 + "]\n" + p1 + "}";
    }
    j += "\n" + p + "}";
    return j;
}

std::string frame_figures_json(const frame_accuracy& f)
{
    return "{\"fixed\":" + compact_figures_json(f.fixed) + ",\"float\":" + compact_figures_json(f.flt) + "}";
}
