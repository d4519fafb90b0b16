/*
 * Runs frames through a plan, choosing for each call between kernels that work in lanes and the
 * scalar code in silent_frames, which takes any frame the lanes do not. prepare_layouts makes the
 * data the kernels read, and the accessors below hand it back from the plan. kernel_of maps an
 * instruction set to its functions, lane_isa_runs tests it against the build and the processor,
 * and best_lane_kernel keeps the widest that passes. The transform functions check the word size
 * first, since 32-bit samples cannot carry a plan with wide words, and then pick a route by frame
 * count and lane count.
 */
#include "fft/frame.h"

#include <memory>

#include "fft/many_frames.h"
#include "fft/one_frame.h"

// The last int is the fraction at which the kernel quantises the input as it loads it, or -1 when
// the words are already made; transform_frames_on sets it.
void run_many_frames_one(const fft_plan&, const many_frames_data&, std::size_t, cmplx*, frame_outcome*, wrap_tally*,
                   one_frame_runner, int);
void quantise_lanes_one(const float*, int32_t*, std::size_t, int);
#ifdef FFT16_LANES_X86
void run_many_frames_sse2(const fft_plan&, const many_frames_data&, std::size_t, cmplx*, frame_outcome*, wrap_tally*,
                     one_frame_runner, int);
void run_many_frames_avx2(const fft_plan&, const many_frames_data&, std::size_t, cmplx*, frame_outcome*, wrap_tally*,
                     one_frame_runner, int);
void run_many_frames_avx512(const fft_plan&, const many_frames_data&, std::size_t, cmplx*, frame_outcome*, wrap_tally*,
                     one_frame_runner, int);
void quantise_lanes_sse2(const float*, int32_t*, std::size_t, int);
void quantise_lanes_avx2(const float*, int32_t*, std::size_t, int);
void quantise_lanes_avx512(const float*, int32_t*, std::size_t, int);
#endif

// Each layout's own data, made by the layout from the plan.
struct prepared_layouts {
    many_frames_data many_frames;
    one_frame_data one_frame;
};

// Gives null for a plan without lanes, which layouts_of turns into the empty nothing_prepared, so
// the accessors below can return a reference for every plan.
std::shared_ptr<const prepared_layouts> prepare_layouts(const fft_plan& plan)
{
    if (!plan.lanes)
        return nullptr;
    return std::make_shared<const prepared_layouts>(
        prepared_layouts{prepare_many_frames(plan), prepare_one_frame(plan)});
}

namespace {

// What a plan without lanes hands a kernel (which refuses the plan before
// reading it).
const prepared_layouts nothing_prepared{};

// The reference points into the plan's own layouts, so it must not outlive them.
const prepared_layouts& layouts_of(const fft_plan& plan) { return plan.layouts ? *plan.layouts : nothing_prepared; }

// The one-frame code of the console program (double-precision float images),
// silent. Flattened: the adders, shifts and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
template <class Word>
[[gnu::flatten]] datapath_status silent_frames(const fft_plan& plan, std::size_t count, basic_cmplx<Word>* data,
                                               frame_outcome* outcomes, wrap_tally* per_butterfly)
{
    silent_events silent;
    for (std::size_t f = 0; f < count; ++f) {
        frame_outcome out;
        // Frames lie end to end: with N = 16, frame 2 starts at data + 32, and its tallies at 2 *
        // plan.butterflies.
        const datapath_status st = transform_frame_with(silent, plan, data + f * plan.points, out,
                                                        per_butterfly ? per_butterfly + f * plan.butterflies : nullptr);
        // Stored before the status is tested, so a failing frame still leaves its outcome. The
        // loop then stops: earlier frames stay transformed and later ones are untouched.
        if (outcomes)
            outcomes[f] = out;
        if (st != datapath_status::ok) [[unlikely]]
            return st;
    }
    return datapath_status::ok;
}

}  // namespace

const many_frames_data& many_frames_of(const fft_plan& plan) { return layouts_of(plan).many_frames; }
const one_frame_data& one_frame_of(const fft_plan& plan) { return layouts_of(plan).one_frame; }

#ifdef FFT16_LANES_X86
constexpr lane_group_runner sse2_runner = run_many_frames_sse2, avx2_runner = run_many_frames_avx2,
                            avx512_runner = run_many_frames_avx512;
constexpr lane_quantiser sse2_quantiser = quantise_lanes_sse2, avx2_quantiser = quantise_lanes_avx2,
                         avx512_quantiser = quantise_lanes_avx512;
#else
// Null runners let kernel_of read the same in every build, and make lane_isa_runs refuse these
// sets.
constexpr lane_group_runner sse2_runner = nullptr, avx2_runner = nullptr, avx512_runner = nullptr;
constexpr lane_quantiser sse2_quantiser = nullptr, avx2_quantiser = nullptr, avx512_quantiser = nullptr;
#endif

// The runner in the result may be null, so ask lane_isa_runs before calling it. The scalar entry
// sits after the switch and also answers a value outside the enumeration.
lane_kernel kernel_of(lane_isa isa)
{
    switch (isa) {
    case lane_isa::one:
        break;
    case lane_isa::sse2:
        return {isa, "sse2", 4, sse2_runner, sse2_quantiser};
    case lane_isa::avx2:
        return {isa, "avx2", 8, avx2_runner, avx2_quantiser};
    case lane_isa::avx512:
        return {isa, "avx512", 16, avx512_runner, avx512_quantiser};
    }
    return {lane_isa::one, "one", 1, run_many_frames_one, quantise_lanes_one};
}

bool lane_isa_runs(lane_isa isa)
{
    // This comes before the processor test, because a processor may support a set for which the
    // build has no kernel.
    if (kernel_of(isa).run == nullptr)
        return false;
#ifdef FFT16_LANES_X86
    switch (isa) {
    case lane_isa::one:
    case lane_isa::sse2:
        return true;
    case lane_isa::avx2:
        return __builtin_cpu_supports("avx2");
    case lane_isa::avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
#else
    return isa == lane_isa::one;
#endif
}

const lane_kernel& best_lane_kernel()
{
    // Chosen once; the processor does not change under a running program.
    static const lane_kernel best = [] {
        lane_kernel k = kernel_of(lane_isa::one);
        // lane_isas runs from narrowest to widest, so the last set that passes wins: with AVX2 but
        // no AVX-512F, k goes from 1 to 4 to 8 lanes and stays there.
        for (lane_isa isa : lane_isas)
            if (lane_isa_runs(isa))
                k = kernel_of(isa);
        return k;
    }();
    return best;
}

// The kernel's runner is called without a null test, so pass a kernel whose set lane_isa_runs
// accepts.
datapath_status transform_frames_on(const lane_kernel& kernel, const fft_plan& plan, std::size_t count, cmplx* data,
                                    frame_outcome* outcomes, wrap_tally* per_butterfly, bool quantise)
{
    const int fraction = plan.formats.registers.fraction;
    const bool in_lanes = plan.lanes && !wide_words(plan);
    // Samples are quantised exactly once, either here or in the kernel. At fraction 15 in lanes
    // this is skipped and the kernel receives 15; at fraction 31 the words are made here and the
    // kernel receives -1. The scalar code does not quantise, so its frames are always prepared
    // here.
    if (quantise && (!in_lanes || fraction > 30))
        quantise_frames(data, count * plan.points, fraction);
    if (!in_lanes)
        return silent_frames(plan, count, data, outcomes, per_butterfly);
    // The lambda captures nothing, so it converts to the plain function pointer the kernel takes
    // for frames it hands back to the scalar code.
    kernel.run(
        plan, many_frames_of(plan), count, data, outcomes, per_butterfly,
        [](const fft_plan& p, cmplx* d, frame_outcome* o, wrap_tally* w) { silent_frames(p, 1, d, o, w); },
        quantise && fraction <= 30 ? fraction : -1);
    return datapath_status::ok;
}

datapath_status transform_frame_on(const one_frame_kernel& kernel, const fft_plan& plan, cmplx* data, frame_outcome& out,
                                   wrap_tally* per_butterfly)
{
    // A false result from the kernel means it declined the frame. The scalar code then starts
    // again from the same data, so a kernel must decline before it changes any sample.
    if (kernel.run != nullptr && !wide_words(plan) && kernel.run(plan, one_frame_of(plan), data, out, per_butterfly))
        return datapath_status::ok;
    return silent_frames(plan, 1, data, &out, per_butterfly);
}

// One frame runs with the butterflies of each rank in lanes (fft/one_frame.h)
// where its plan and words allow, else the one-frame code.
datapath_status transform_frame(const fft_plan& plan, cmplx* data, frame_outcome& out, wrap_tally* per_butterfly)
{
    return transform_frame_on(best_one_frame_kernel(), plan, data, out, per_butterfly);
}

// 64-bit words have no lane kernel and go straight to the scalar code.
datapath_status transform_frame(const fft_plan& plan, cmplx64* data, frame_outcome& out, wrap_tally* per_butterfly)
{
    return silent_frames(plan, 1, data, &out, per_butterfly);
}

datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly)
{
    // Returns before any sample or outcome is written.
    if (wide_words(plan)) [[unlikely]]
        return datapath_status::word_mismatch;
    // A lone frame would fill one lane and leave the rest idle, so it goes to transform_frame,
    // which can spread the butterflies of a rank over the lanes instead. That function needs an
    // outcome to write to, hence the local one when the caller passes null.
    if (count == 1) {
        frame_outcome out;
        const datapath_status st = transform_frame(plan, data, out, per_butterfly);
        if (outcomes)
            *outcomes = out;
        return st;
    }
    const lane_kernel& best = best_lane_kernel();
    if (best.lanes < 2)
        return silent_frames(plan, count, data, outcomes, per_butterfly);
    return transform_frames_on(best, plan, count, data, outcomes, per_butterfly);
}

datapath_status transform_frames_quantised(const fft_plan& plan, std::size_t count, cmplx* data,
                                           frame_outcome* outcomes, wrap_tally* per_butterfly)
{
    if (wide_words(plan)) [[unlikely]]
        return datapath_status::word_mismatch;
    const lane_kernel& best = best_lane_kernel();
    // Without several frames and several lanes there is no kernel to quantise during loading, so
    // all count * N samples are converted first. With a count of 0 both calls have nothing to do
    // and the status is ok.
    if (count < 2 || best.lanes < 2) {
        quantise_frames(data, count * plan.points, plan.formats.registers.fraction);
        return silent_frames(plan, count, data, outcomes, per_butterfly);
    }
    return transform_frames_on(best, plan, count, data, outcomes, per_butterfly, true);
}

datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx64* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly)
{
    return silent_frames(plan, count, data, outcomes, per_butterfly);
}
