#include "analysis/aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

spread spread_of(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (values.empty())
        return spread{0, nan, nan, nan};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    long double sum = 0;
    for (double v : values)
        sum += v;
    return spread{n, values.front(), median, static_cast<double>(sum / static_cast<long double>(n))};
}

namespace {

void add_bins(bin_sums& b, const bin_errors& e)
{
    if (b.frames++ == 0) {
        b.re.assign(e.size(), 0);
        b.im.assign(e.size(), 0);
        b.squares.assign(e.size(), 0);
        b.max_abs.assign(e.size(), 0);
    }
    for (std::size_t k = 0; k < e.size() && k < b.re.size(); ++k) {
        b.re[k] += e[k].real();
        b.im[k] += e[k].imag();
        b.squares[k] += std::norm(e[k]);
        b.max_abs[k] = std::max({b.max_abs[k], std::fabs(e[k].real()), std::fabs(e[k].imag())});
    }
}

}  // namespace

void add_frame(accuracy_batch& batch, const std::string& kind, const frame_accuracy& figures)
{
    if (batch.points == 0)
        batch.points = static_cast<uint32_t>(figures.fixed_error.size());
    auto at = std::find(batch.kinds.begin(), batch.kinds.end(), kind);
    if (at == batch.kinds.end())
        at = batch.kinds.insert(batch.kinds.end(), kind);
    batch.frames.push_back({static_cast<std::size_t>(at - batch.kinds.begin()), figures.wrapped, figures.fixed,
                            figures.flt, figures.ideal});
    if (!figures.wrapped) {
        add_bins(batch.fixed_bins, figures.fixed_error);
        add_bins(batch.float_bins, figures.float_error);
    }
}

namespace {

constexpr std::size_t every_kind = std::numeric_limits<std::size_t>::max();

figure_spreads spreads_of(const std::vector<const error_figures*>& set)
{
    std::vector<double> sqnr, largest, bias_re, bias_im, gain;
    for (const error_figures* f : set) {
        sqnr.push_back(f->sqnr_db);
        largest.push_back(f->max_error_lsb);
        bias_re.push_back(f->bias_re);
        bias_im.push_back(f->bias_im);
        gain.push_back(f->gain);
    }
    return {spread_of(sqnr), spread_of(largest), spread_of(bias_re), spread_of(bias_im), spread_of(gain)};
}

kind_summary summary_of(const accuracy_batch& batch, std::size_t kind, std::string name)
{
    kind_summary s{std::move(name), 0, 0, {}, {}, {}};
    std::vector<const error_figures*> fixed, flt, ideal;
    for (const frame_entry& f : batch.frames) {
        if (kind != every_kind && f.kind != kind)
            continue;
        ++s.frames;
        if (f.wrapped) {
            ++s.wrapped;
            continue;
        }
        fixed.push_back(&f.fixed);
        flt.push_back(&f.flt);
        ideal.push_back(&f.ideal);
    }
    s.fixed = spreads_of(fixed);
    s.flt = spreads_of(flt);
    s.ideal = spreads_of(ideal);
    return s;
}

}  // namespace

std::vector<kind_summary> summarise(const accuracy_batch& batch)
{
    std::vector<kind_summary> out;
    for (std::size_t k = 0; k < batch.kinds.size(); ++k)
        out.push_back(summary_of(batch, k, batch.kinds[k]));
    out.push_back(summary_of(batch, every_kind, "all"));
    return out;
}

bin_spread bin_errors_of(const accuracy_batch& batch, image which)
{
    const bin_sums& sums = which == image::fixed ? batch.fixed_bins : batch.float_bins;
    bin_spread b{};
    b.frames = sums.frames;
    // Before any frame that did not wrap: N bins of no error.
    const std::size_t bins = sums.frames ? sums.re.size() : batch.points;
    b.max_abs = sums.frames ? sums.max_abs : std::vector<double>(bins, 0.0);
    b.mean_re.resize(bins);
    b.mean_im.resize(bins);
    b.rms.resize(bins);
    const long double n = sums.frames ? static_cast<long double>(sums.frames) : 1.0L;
    for (std::size_t k = 0; k < bins; ++k) {
        if (sums.frames == 0)
            continue;
        b.mean_re[k] = static_cast<double>(sums.re[k] / n);
        b.mean_im[k] = static_cast<double>(sums.im[k] / n);
        // per part, so that it reads on the same scale as the means
        b.rms[k] = static_cast<double>(std::sqrt(sums.squares[k] / (2 * n)));
    }
    return b;
}

std::size_t worst_frame(const accuracy_batch& batch)
{
    std::size_t worst = batch.frames.size();
    for (std::size_t i = 0; i < batch.frames.size(); ++i) {
        const frame_entry& f = batch.frames[i];
        if (!f.wrapped && (worst == batch.frames.size() || f.fixed.sqnr_db < batch.frames[worst].fixed.sqnr_db))
            worst = i;
    }
    return worst;
}
