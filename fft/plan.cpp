#include "fft/plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "fft/reorder.h"
#include "phase/phase_table.h"

datapath_error build_plan(const datapath_config& config, fft_plan& plan)
{
    if (datapath_error e = check_datapath(config))
        return e;
    const uint32_t n = config.points;
    fft_plan p;
    p.config = config;
    p.formats = formats_of(config);
    p.points = n;
    p.ranks = rank_count(n);
    p.butterflies = butterfly_count(n);
    p.mult_alg = config.product == product_mode::three_multiply ? 0 : 1;
    // Phase factors are Q1.G: one integer bit, the sign.
    const int phase_fraction = p.formats.registers.phase_fraction;
    if (!wide_words(p)) {
        p.phase_table.resize(n);
        build_phase_table(n, p.phase_table.data(), 1, phase_fraction);
    }
    p.phase_table64.resize(n);
    build_phase_table(n, p.phase_table64.data(), 1, phase_fraction);
    p.schedule = butterfly_schedule(n);
    p.permutation.resize(n);
    reorder_index(p.permutation.data(), n);

    // The hardware's generator walks the same addresses, once; and the
    // permutation is its own inverse, which lets a frame be reordered in place.
    address_generator agen = make_address_generator(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t from = p.permutation[k];
        const uint32_t generated = static_cast<uint32_t>(reorder_agen(agen));
        if (generated != from || p.permutation[from] != k)
            return {datapath_fault::address_generator,
                    "points: at " + std::to_string(n) + " points the output address generator gives " +
                        std::to_string(generated) + " for output " + std::to_string(k) + ", the reordering takes " +
                        std::to_string(from)};
    }
    p.lanes = lanes_fit(p);
    p.layouts = prepare_layouts(p);
    plan = std::move(p);
    return {};
}

// The bounds of the magnitudes, rank by rank: the inputs of rank 0 within 31
// bits (a lane group checks its frames), every later value cut to a register
// of at most 31 bits, so no adder's sum leaves 32 bits. A product's operands
// are a register of the data, after the second stage's shift or the
// pre-adder's halving, and a phase factor of the table or its pre-added
// pair, halved; with the rounding's half added the product must stay below
// 2^31. And W^0's imaginary word is 0.
bool lanes_fit(const fft_plan& plan)
{
    const datapath_formats& f = plan.formats;
    const register_formats& r = f.registers;
    if (wide_words(plan) || f.shifts_per_frame || r.adder_bits > 31 || r.multiplier_bits > 31 ||
        r.phase_adder_bits > 31 || r.phase_fraction > 30)
        return false;
    // The lanes' butterflies whose factors are all W^0 take the product that
    // knows its imaginary word is 0 (sin 0 = 0, in every table).
    if (plan.phase_table.empty() || plan.phase_table[0].ix != 0)
        return false;
    int64_t phase = 0;
    for (const cmplx& w : plan.phase_table) {
        phase = std::max({phase, std::abs(int64_t{w.rx}), std::abs(int64_t{w.ix})});
        // The lanes' doubled product takes 2b exact and b never NaN
        // (image_product_x2, fixed/lanes.h).
        if (!(std::fabs(w.r) <= 1.0f && std::fabs(w.i) <= 1.0f))
            return false;
    }
    int second_shift = 1;
    for (uint32_t k = 0; k < plan.ranks; ++k)
        second_shift = std::min(second_shift, f.rank_shift[k] > 1 ? 1 : 0);
    const int64_t data = int64_t{1} << (r.adder_bits - 1 - second_shift);   // a core output
    const int64_t pre_added = int64_t{1} << (r.adder_bits - 2);              // the data pre-adder, halved
    const int64_t phase_pre_added = int64_t{1} << (r.phase_adder_bits - 2);  // wr -+ wi, halved
    const int64_t largest = std::max({pre_added * phase, data * phase_pre_added, data * phase});
    return largest + (int64_t{1} << r.phase_fraction) < (int64_t{1} << 31);
}
