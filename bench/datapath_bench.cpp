// The silent datapath (both images: the float reference and the fixed-point
// registers) at every supported N beside a single-precision FFTW plan of the
// same N, in the same run; then a table of ns per frame and the ratio.
//
//   model_frame/N          the transform of one quantised frame through the
//                          plan of N points (fft/frame.h): the one-frame
//                          silent path
//   model_batch/N          a block of quantised frames through
//                          transform_frames: the lanes of the widest
//                          instruction set the processor runs, per frame
//   model_quantised/N      the same block with its words made from the
//                          floats by the input quantiser as the frames enter
//                          the lanes (transform_frames_quantised)
//   fftw_single/N          FFTW's measured single-precision plan of N points,
//                          with the input copied in as the model reads it
//   fftw_batched/N         FFTW's plan of the same block of frames at once
//                          (fftwf_plan_many_dft), per frame
//   batch_frame_16         fft-vectors' frame of 16 points: the 32 quantisers and the
//                          transform
//   model_frame_runtime_events/16
//                          the same frame with every event sent through a
//                          virtual call: what the compile-time choice of
//                          silent_events saves
//   mode/NAME/N            the frame of a configured datapath at N = 16 and
//                          1024: each mode on its own over the default
//                          datapath (the console program's arithmetic with
//                          its formats at compile time serves the default,
//                          the 4-multiply product, the inverse and the
//                          digit-reversed order; the others run the
//                          arithmetic policies over the plan's formats, and
//                          unscaled 32-bit samples 64-bit words)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch/frame.h"
#include "batch/stimuli.h"
#include "bench/runtime_listener.h"
#include "fft/datapath.h"
#include "fft/frame.h"
#include "fft/many_frames.h"
#include "fft/plan.h"

#ifdef FFT16_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int frame_pool = 16;  // distinct frames, so no branch learns one input

// Frames of n points, every part uniform in [-0.5, 0.5) from the batch
// tool's generator, quantised as the input reader quantises.
std::vector<std::vector<cmplx>> make_frames(uint32_t n)
{
    std::vector<std::vector<cmplx>> frames(frame_pool, std::vector<cmplx>(n));
    splitmix64 g{n};
    for (auto& f : frames)
        for (cmplx& v : f) {
            v.r = static_cast<float>(next_unit(g) / 2);
            v.i = static_cast<float>(next_unit(g) / 2);
            v.rx = to_fixed_input(v.r, 15);
            v.ix = to_fixed_input(v.i, 15);
        }
    return frames;
}

const fft_plan& plan_of(uint32_t n)
{
    static std::map<uint32_t, fft_plan> plans;
    auto [it, fresh] = plans.try_emplace(n);
    if (fresh)
        build_plan(datapath_config{n}, it->second);
    return it->second;
}

// Frames of the pool, in the plan's words, through the silent frame runner.
template <class Word>
void run_frames_of(benchmark::State& state, const fft_plan& plan, const std::vector<std::vector<cmplx>>& frames)
{
    std::vector<std::vector<basic_cmplx<Word>>> pool(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (const cmplx& v : frames[f])
            pool[f].push_back(basic_cmplx<Word>{v.r, v.i, v.rx, v.ix});
    std::vector<basic_cmplx<Word>> data(plan.points);
    std::size_t k = 0;
    for (auto _ : state) {
        data = pool[k++ % frame_pool];
        frame_outcome out;
        transform_frame(plan, data.data(), out);
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void model_frame(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    run_frames_of<int32_t>(state, plan_of(n), make_frames(n));
}
BENCHMARK(model_frame)->RangeMultiplier(4)->Range(min_points, max_points);

// Frames of a block: 128 KB of them, so that the block, the copy of it each
// iteration works on and the lanes of a group stay in a core's 512 KB L2 up
// to 256 points (a block beyond the L2 adds its copy's traffic to the next
// cache to every frame's time: about 8 ns a frame at 16 points with 4096
// frames); at least 16 frames, which fill the widest lanes (16 frames), so
// from 1024 points the block is 16 frames, 256 KB at 1024, and no longer
// fits beside its copy.
std::size_t block_of(uint32_t n)
{
    constexpr std::size_t block_bytes = 128 * 1024, widest_lanes = 16;
    return std::max(block_bytes / (n * sizeof(cmplx)), widest_lanes);
}

// A block of frames of the pool, laid end to end.
std::vector<cmplx> block_frames(uint32_t n)
{
    const std::vector<std::vector<cmplx>> frames = make_frames(n);
    std::vector<cmplx> block;
    for (std::size_t f = 0; f < block_of(n); ++f)
        block.insert(block.end(), frames[f % frame_pool].begin(), frames[f % frame_pool].end());
    return block;
}

void per_frame(benchmark::State& state, std::size_t frames)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
    state.counters["frames"] = static_cast<double>(frames);
}

// A block of frames through transform_frames, or through
// transform_frames_quantised (the words made from the floats in the lanes).
void run_block(benchmark::State& state, bool quantise)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const fft_plan& plan = plan_of(n);
    const std::vector<cmplx> block = block_frames(n);
    const std::size_t frames = block_of(n);
    std::vector<cmplx> data(block.size());
    std::vector<frame_outcome> out(frames);
    for (auto _ : state) {
        data = block;
        if (quantise)
            transform_frames_quantised(plan, frames, data.data(), out.data());
        else
            transform_frames(plan, frames, data.data(), out.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    per_frame(state, frames);
    state.SetLabel(best_lane_kernel().name);
}

void model_batch(benchmark::State& state) { run_block(state, false); }
BENCHMARK(model_batch)->RangeMultiplier(4)->Range(min_points, max_points);

void model_quantised(benchmark::State& state) { run_block(state, true); }
BENCHMARK(model_quantised)->RangeMultiplier(4)->Range(min_points, max_points);

// The console program's one-frame code (double-precision float images),
// silent: what the one-frame path of float images is measured against.
void model_frame_traced_code(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const fft_plan& plan = plan_of(n);
    const std::vector<std::vector<cmplx>> frames = make_frames(n);
    std::vector<cmplx> data(n);
    silent_events silent;
    std::size_t k = 0;
    for (auto _ : state) {
        data = frames[k++ % frame_pool];
        frame_outcome out;
        transform_frame_with(silent, plan, data.data(), out);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(model_frame_traced_code)->Arg(16)->Arg(1024);

void model_frame_runtime_events(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const fft_plan& plan = plan_of(n);
    const std::vector<std::vector<cmplx>> frames = make_frames(n);
    std::vector<cmplx> data(n);
    runtime_events ev{make_idle_sink()};
    benchmark::DoNotOptimize(ev.sink);
    std::size_t k = 0;
    for (auto _ : state) {
        data = frames[k++ % frame_pool];
        wrap_tally wraps;
        frame_outcome out;
        transform_frame_with(ev, plan, data.data(), out);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(model_frame_runtime_events)->Arg(16);

void batch_frame_16(benchmark::State& state)
{
    batch_datapath dp;
    init_batch_datapath(dp, datapath_config{});
    const uint32_t n = dp.plan.points;
    std::vector<batch_frame> frames(frame_pool, make_batch_frame(dp));
    stimulus_source s = make_stimulus(stimulus_kind::random, 1, 1.0, n);
    std::vector<float> re(n), im(n);
    for (batch_frame& f : frames) {
        next_stimulus_frame(s, re.data(), im.data());
        for (uint32_t k = 0; k < n; ++k)
            f.input[k] = cmplx{re[k], im[k], 0, 0};
    }
    std::size_t k = 0;
    for (auto _ : state) {
        batch_frame& f = frames[k++ % frame_pool];
        run_frame(dp, f);
        benchmark::DoNotOptimize(f.spectrum.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(batch_frame_16);

#ifdef FFT16_BENCH_FFTW
void fftw_single(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::vector<cmplx>> frames = make_frames(static_cast<uint32_t>(n));
    fftwf_complex* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::size_t k = 0;
    for (auto _ : state) {
        const std::vector<cmplx>& f = frames[k++ % frame_pool];
        for (int m = 0; m < n; ++m) {
            in[m][0] = f[static_cast<std::size_t>(m)].r;
            in[m][1] = f[static_cast<std::size_t>(m)].i;
        }
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(fftw_single)->RangeMultiplier(4)->Range(min_points, max_points);

void fftw_batched(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<cmplx> block = block_frames(static_cast<uint32_t>(n));
    const int frames = static_cast<int>(block_of(static_cast<uint32_t>(n)));
    fftwf_complex* in = fftwf_alloc_complex(block.size());
    fftwf_complex* out = fftwf_alloc_complex(block.size());
    fftwf_plan plan = fftwf_plan_many_dft(1, &n, frames, in, nullptr, 1, n, out, nullptr, 1, n, FFTW_FORWARD,
                                          FFTW_MEASURE);
    for (auto _ : state) {
        for (std::size_t m = 0; m < block.size(); ++m) {
            in[m][0] = block[m].r;
            in[m][1] = block[m].i;
        }
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    per_frame(state, static_cast<std::size_t>(frames));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(fftw_batched)->RangeMultiplier(4)->Range(min_points, max_points);
#endif

// The modes of the benchmark, each a change of the default description.
struct bench_mode {
    const char* name;
    void (*change)(datapath_config&);
};
const bench_mode bench_modes[] = {
    {"default", [](datapath_config&) {}},
    {"4-multiply", [](datapath_config& c) { c.product = product_mode::four_multiply; }},
    {"inverse", [](datapath_config& c) { c.direction = direction_mode::inverse; }},
    {"digit-reversed", [](datapath_config& c) { c.order = order_mode::digit_reversed; }},
    {"schedule-of-twos",
     [](datapath_config& c) {
         c.scaling = scaling_mode::schedule;
         c.schedule.assign(rank_count(c.points), 2);
     }},
    {"half-up", [](datapath_config& c) { c.rounding = rounding_mode::half_up; }},
    {"convergent", [](datapath_config& c) { c.rounding = rounding_mode::convergent; }},
    {"saturate", [](datapath_config& c) { c.overflow = overflow_mode::saturate; }},
    {"block-float", [](datapath_config& c) { c.scaling = scaling_mode::block_float; }},
    {"unscaled", [](datapath_config& c) { c.scaling = scaling_mode::unscaled; }},
    {"24-bit", [](datapath_config& c) { c.input_bits = c.phase_bits = 24; }},
    {"unscaled-32-bit",
     [](datapath_config& c) {
         c.scaling = scaling_mode::unscaled;
         c.input_bits = 32;
     }},
};

void mode_frame(benchmark::State& state, const bench_mode* mode)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    datapath_config c;
    c.points = n;
    mode->change(c);
    fft_plan plan;
    if (datapath_error e = build_plan(c, plan)) {
        state.SkipWithError(e.message.c_str());
        return;
    }
    const std::vector<std::vector<cmplx>> frames = make_frames(n);
    if (wide_words(plan))
        run_frames_of<int64_t>(state, plan, frames);
    else
        run_frames_of<int32_t>(state, plan, frames);
}

const bool modes_registered = [] {
    for (const bench_mode& m : bench_modes)
        benchmark::RegisterBenchmark((std::string("mode/") + m.name).c_str(), mode_frame, &m)->Arg(16)->Arg(1024);
    return true;
}();

// Keeps the time per frame of every run for the closing table (the median
// when the runs are repeated).
class table_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;  // "model_frame/16" -> ns per frame

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool repeated = r.repetitions > 1;
            if (r.error_occurred || (repeated && r.aggregate_name != "median") ||
                (!repeated && r.run_type != Run::RT_Iteration))
                continue;
            const auto frames = r.counters.find("frames");
            const double per = frames == r.counters.end() ? 1.0 : static_cast<double>(frames->second);
            ns[r.run_name.str()] = r.GetAdjustedRealTime() * to_ns(r.time_unit) / per;
        }
    }

private:
    static double to_ns(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    table_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // ns per frame of each path and its ratio to FFTW's one-frame plan
    // (/1) and to its batched plan (/B) of the same N, from this run.
    const auto value = [&](const std::string& name) {
        const auto t = reporter.ns.find(name);
        return t == reporter.ns.end() ? -1.0 : t->second;
    };
    const auto ratio = [](double a, double b) {
        char buf[16];
        if (a < 0 || b <= 0)
            std::snprintf(buf, sizeof buf, "%6s", "-");
        else
            std::snprintf(buf, sizeof buf, "%5.2fx", a / b);
        return std::string(buf);
    };
    std::printf("\nns per frame (lanes: %s); ratios to FFTW's one-frame plan (/1) and batched plan (/B)\n",
                best_lane_kernel().name);
    std::printf("%5s %9s %9s | %9s %6s | %9s %6s %6s | %9s %6s %6s\n", "N", "FFTW 1", "FFTW B", "one frame", "/1",
                "batch", "/1", "/B", "quantised", "/1", "/B");
    for (uint32_t n = min_points; n <= max_points; n *= 4) {
        const std::string arg = "/" + std::to_string(n);
        const double one = value("model_frame" + arg), batch = value("model_batch" + arg);
        const double quantised = value("model_quantised" + arg);
        const double f1 = value("fftw_single" + arg), fb = value("fftw_batched" + arg);
        if (one < 0 && batch < 0 && quantised < 0)
            continue;
        std::printf("%5u %9.1f %9.1f | %9.1f %s | %9.1f %s %s | %9.1f %s %s\n", n, f1, fb, one,
                    ratio(one, f1).c_str(), batch, ratio(batch, f1).c_str(), ratio(batch, fb).c_str(), quantised,
                    ratio(quantised, f1).c_str(), ratio(quantised, fb).c_str());
    }

    // Each mode at 16 and 1024 points beside FFTW's single-precision plan.
    const auto cell = [&](const std::string& name, uint32_t n) {
        const auto t = reporter.ns.find(name + "/" + std::to_string(n));
        const auto f = reporter.ns.find("fftw_single/" + std::to_string(n));
        char buf[48];
        if (t == reporter.ns.end())
            std::snprintf(buf, sizeof buf, "%12s  %7s", "-", "-");
        else if (f == reporter.ns.end())
            std::snprintf(buf, sizeof buf, "%12.1f  %7s", t->second, "-");
        else
            std::snprintf(buf, sizeof buf, "%12.1f  %6.1fx", t->second, t->second / f->second);
        return std::string(buf);
    };
    std::printf("\n%-18s  %12s  %7s  %12s  %7s\n", "mode", "ns/frame 16", "/ FFTW", "ns/frame 1024", "/ FFTW");
    for (const bench_mode& m : bench_modes) {
        const std::string name = std::string("mode/") + m.name;
        if (reporter.ns.count(name + "/16") + reporter.ns.count(name + "/1024") == 0)
            continue;
        std::printf("%-18s  %s  %s\n", m.name, cell(name, 16).c_str(), cell(name, 1024).c_str());
    }
    return 0;
}
