#include "fft/plan.h"

#include <string>
#include <utility>

#include "fft/reorder.h"
#include "phase/phase_table.h"

datapath_error check_datapath(const datapath_config& config)
{
    if (!is_supported_points(config.points))
        return {datapath_fault::points, "points: " + std::to_string(config.points) + " is not a power of 4 from " +
                                            std::to_string(min_points) + " to " + std::to_string(max_points)};
    return {};
}

datapath_error build_plan(const datapath_config& config, fft_plan& plan)
{
    if (datapath_error e = check_datapath(config))
        return e;
    const uint32_t n = config.points;
    fft_plan p;
    p.config = config;
    p.points = n;
    p.ranks = rank_count(n);
    p.butterflies = butterfly_count(n);
    p.phase_table.resize(n);
    build_phase_table(n, p.phase_table.data(), multiplier_ibits, fraction_bits);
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
