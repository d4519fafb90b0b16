#include "fft/ranks.h"

std::vector<butterfly_site> butterfly_schedule(uint32_t n)
{
    std::vector<butterfly_site> schedule;
    schedule.reserve(butterfly_count(n));
    // The loop quantities of the rank driver: at rank 0 one group of N/4
    // butterflies whose samples lie N/4 apart; each rank has four times the
    // groups, a quarter of the distance and four times the phase-factor step.
    uint32_t s = n / 4, groups = 1, per_group = n / 4, span = n, step = 1;
    const uint32_t ranks = rank_count(n);
    for (uint32_t r = 0; r < ranks; ++r) {
        for (uint32_t g = 0; g < groups; ++g)
            for (uint32_t k = 0; k < per_group; ++k)
                schedule.push_back({span * g + k, s, k * step, r});
        s >>= 2;
        per_group >>= 2;
        span >>= 2;
        groups <<= 2;
        step <<= 2;
    }
    return schedule;
}
