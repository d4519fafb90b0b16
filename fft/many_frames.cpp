/*
 * Computes what the many-frame lanes read from a plan: the pre-added factors and the depth-first
 * butterfly order, both empty without lanes.
 */
#include "fft/many_frames.h"

#include <array>

std::vector<phase_operand> phase_operands_of(const fft_plan& plan)
{
    std::vector<phase_operand> operands;
    if (!plan.lanes)
        return operands;
    operands.reserve(plan.phase_table.size());
    int32_t exponent = 0;
    std::array<int8_t, max_ranks> shifts{};
    // Called only for the plan's arithmetic and formats: no rank runs, and the local exponent and
    // shifts are dropped.
    with_plan_datapath<int32_t>(plan, exponent, shifts, [&](auto arith, const auto& formats, auto&) {
        for (const cmplx& w : plan.phase_table)
            operands.push_back(phase_pre_adders<decltype(arith)>(formats, w));
        return datapath_status::ok;
    });
    return operands;
}

many_frames_data prepare_many_frames(const fft_plan& plan)
{
    if (!plan.lanes)
        return {};
    return {phase_operands_of(plan), depth_first_order(plan.points)};
}
