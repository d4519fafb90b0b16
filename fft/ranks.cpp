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

namespace {

// Group g of rank r (its butterflies numbered from r N/4 + g N/4^(r+1) in
// the schedule), then its four quarters at rank r + 1, each in the same way.
void depth_first(uint32_t n, uint32_t ranks, uint32_t r, uint32_t g, std::vector<uint32_t>& order)
{
    const uint32_t per_group = n >> (2 * (r + 1));
    const uint32_t first = r * (n / 4) + g * per_group;
    for (uint32_t k = 0; k < per_group; ++k)
        order.push_back(first + k);
    if (r + 1 < ranks)
        for (uint32_t q = 0; q < 4; ++q)
            depth_first(n, ranks, r + 1, 4 * g + q, order);
}

}  // namespace

std::vector<uint32_t> depth_first_order(uint32_t n)
{
    std::vector<uint32_t> order;
    order.reserve(butterfly_count(n));
    if (rank_count(n) > 0)
        depth_first(n, rank_count(n), 0, 0, order);
    return order;
}
