#include "batch/frame.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "fixed/lanes.h"

namespace {

// Listens to the ranks of one frame: when rank r begins, the data vector
// holds what rank r - 1 left, which is copied out.
struct rank_capture : silent_events {
    const cmplx* data = nullptr;
    cmplx* ranks = nullptr;
    uint32_t points = 0;

    void rank_started(uint32_t r)
    {
        if (r > 0)
            std::memcpy(ranks + std::size_t{r - 1} * points, data, sizeof(cmplx) * points);
    }
};

// The first register past 32 bits, what makes it so, and what to give
// instead: a set is made with 32-bit registers.
std::string narrow_words_refusal(const datapath_config& c, const register_formats& r)
{
    const std::string tail = "; the C interface's fftm_transform64 takes wider registers";
    const register_minimum least = minimum_registers(c);
    const auto fewer_input_bits = [&](int need) {
        const int bits = c.input_bits - (need - 32);
        // halving shifts the most a scaling can; block floating point as it needs
        const bool shifts_more = c.scaling == scaling_mode::unscaled || c.scaling == scaling_mode::schedule;
        std::string advice = bits >= min_width ? "give input_bits " + std::to_string(bits) + " or fewer" : "";
        if (shifts_more)
            advice += (advice.empty() ? "give " : ", or ") + std::string("a scaling that shifts more");
        return advice.empty() ? "give a narrower datapath" : advice;
    };
    const std::string set = ", and a vector set is made with registers of up to 32 bits: ";
    if (r.adder_bits > 32)
        return "adder_bits: the datapath's adders are " + std::to_string(r.adder_bits) + " bits wide" + set +
               (least.adder_bits <= 32 ? "give adder_bits " + std::to_string(least.adder_bits) + " to 32"
                                       : fewer_input_bits(least.adder_bits)) +
               tail;
    if (r.multiplier_bits > 32)
        return "multiplier_bits: the datapath's products are " + std::to_string(r.multiplier_bits) + " bits wide" +
               set +
               (least.multiplier_bits <= 32 ? "give multiplier_bits " + std::to_string(least.multiplier_bits) + " to 32"
                                            : fewer_input_bits(least.multiplier_bits)) +
               tail;
    // W^0's real part, +1.0, is 2^(phase_bits - 1): one bit past the phase
    // factors' width, held as wide as the 3-multiply product's pre-added
    // factors wr +- wi.
    return "phase_bits: " + std::to_string(c.phase_bits) + "-bit phase factors hold W^0's real part, +1.0, in " +
           std::to_string(r.phase_adder_bits) + " bits" +
           (c.product == product_mode::three_multiply ? std::string(", as they hold the pre-added factors wr +- wi")
                                                     : std::string()) +
           set + "give phase_bits " + std::to_string(32 - (r.phase_adder_bits - c.phase_bits)) + " or fewer" + tail;
}

}  // namespace

datapath_error init_batch_datapath(batch_datapath& dp, const datapath_config& config, bool keep_ranks)
{
    fft_plan plan;
    if (datapath_error e = build_plan(config, plan))
        return e;
    if (wide_words(plan)) {
        const std::string refused = narrow_words_refusal(config, plan.formats.registers);
        return {plan.formats.registers.adder_bits > 32        ? datapath_fault::adder_bits
                : plan.formats.registers.multiplier_bits > 32 ? datapath_fault::multiplier_bits
                                                               : datapath_fault::phase_bits,
                refused};
    }
    dp.plan = std::move(plan);
    dp.butterfly_wraps.assign(dp.plan.butterflies, wrap_tally{});
    dp.keep_ranks = keep_ranks;
    return {};
}

batch_frame make_batch_frame(const batch_datapath& dp)
{
    batch_frame f;
    f.input.resize(dp.plan.points);
    f.spectrum.resize(dp.plan.points);
    if (dp.keep_ranks)
        f.ranks.resize(std::size_t{dp.plan.ranks} * dp.plan.points);
    return f;
}

// Four parts at a time through the quantiser's lane form (the same words as
// to_fixed_input, fixed/lanes.h; N >= 16 is even), for fractions of up to
// 30 bits; 31 through the plain form.
void quantise_input(batch_frame& f, int fraction)
{
    cmplx* x = f.input.data();
    if (fraction > 30) {
        for (cmplx& v : f.input)
            v = cmplx{v.r, v.i, to_fixed_input(v.r, fraction), to_fixed_input(v.i, fraction)};
        return;
    }
    using four = frame_lanes<4, 1>;
    for (std::size_t k = 0; k < f.input.size(); k += 2) {
        const four::real v{x[k].r, x[k].i, x[k + 1].r, x[k + 1].i};
        const four::word q = quantise_input_lanes<four::word>(v, fraction);
        x[k].rx = q[0];
        x[k].ix = q[1];
        x[k + 1].rx = q[2];
        x[k + 1].ix = q[3];
    }
}

void run_frame(batch_datapath& dp, batch_frame& f)
{
    const uint32_t n = dp.plan.points;
    quantise_input(f, dp.plan.formats.registers.fraction);
    std::copy(f.input.begin(), f.input.end(), f.spectrum.begin());
    frame_outcome out;
    if (dp.keep_ranks) {
        rank_capture capture;
        capture.data = f.spectrum.data();
        capture.ranks = f.ranks.data();
        capture.points = n;
        transform_frame_with(capture, dp.plan, f.spectrum.data(), out, dp.butterfly_wraps.data());
        // The last rank is not followed by another: its words are the
        // spectrum put back where the butterflies stored them (natural bin k
        // was taken from address permutation[k]), and, for the inverse, with
        // the parts the datapath exchanged back exchanged again, as the
        // earlier ranks hold them.
        const datapath_config& c = dp.plan.config;
        cmplx* last = f.ranks.data() + std::size_t{dp.plan.ranks - 1} * n;
        for (uint32_t k = 0; k < n; ++k) {
            const cmplx& v = f.spectrum[k];
            last[c.order == order_mode::natural ? dp.plan.permutation[k] : k] =
                c.direction == direction_mode::inverse ? cmplx{v.i, v.r, v.ix, v.rx} : v;
        }
    } else {
        transform_frame(dp.plan, f.spectrum.data(), out, dp.butterfly_wraps.data());
    }
    const wrap_tally wraps = out.wraps;
    f.exponent = out.exponent;
    f.shifts = out.shifts;
    f.adder_wraps = wraps.adder;
    f.multiplier_wraps = wraps.multiplier;
    f.adder_wrap_butterflies.clear();
    f.multiplier_wrap_butterflies.clear();
    if (!has_wraps(wraps))
        return;
    for (uint32_t b = 0; b < dp.butterfly_wraps.size(); ++b) {
        if (dp.butterfly_wraps[b].adder != 0)
            f.adder_wrap_butterflies.push_back(b);
        if (dp.butterfly_wraps[b].multiplier != 0)
            f.multiplier_wrap_butterflies.push_back(b);
    }
}

void run_frames(batch_datapath& dp, batch_frame* frames, std::size_t count, frames_room& room)
{
    const uint32_t n = dp.plan.points;
    if (dp.keep_ranks || count < 2) {
        for (std::size_t k = 0; k < count; ++k)
            run_frame(dp, frames[k]);
        return;
    }
    room.data.resize(count * n);
    room.outcomes.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        std::copy(frames[k].input.begin(), frames[k].input.end(), room.data.begin() + static_cast<std::ptrdiff_t>(k * n));
    if (transform_frames(dp.plan, count, room.data.data(), room.outcomes.data()) != datapath_status::ok) {
        for (std::size_t k = 0; k < count; ++k)
            run_frame(dp, frames[k]);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        batch_frame& f = frames[k];
        const frame_outcome& out = room.outcomes[k];
        if (has_wraps(out.wraps)) {
            run_frame(dp, f);
            continue;
        }
        const auto at = room.data.begin() + static_cast<std::ptrdiff_t>(k * n);
        std::copy(at, at + n, f.spectrum.begin());
        f.exponent = out.exponent;
        f.shifts = out.shifts;
        f.adder_wraps = f.multiplier_wraps = 0;
        f.adder_wrap_butterflies.clear();
        f.multiplier_wrap_butterflies.clear();
    }
}
