#include "fft/plan.h"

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
    plan = std::move(p);
    return {};
}
