// The silent datapath (both images: the float reference and the fixed-point
// registers) at every supported N beside single-precision FFTW plans of the
// same N, in the same run; then a table of ns per frame and the ratios.
//
// Every peer works on a block of the same frames in its own layout, made
// before the clock starts; the clock times the transform only:
//
//   fftw_single/N          FFTW's measured one-frame plan (FFTW_MEASURE,
//                          out-of-place, aligned fftwf_complex arrays), run
//                          over every frame of the block by new-array execute
//   fftw_batched/N         FFTW's measured plan of the whole block
//                          (fftwf_plan_many_dft), out-of-place
//   model_frame/N          each frame of the block through transform_frame:
//                          the one-frame path
//   model_batch/N          the block through transform_frames: the lanes the
//                          dispatch chooses
//   model_lanes/UNIT/N     the block through one unit's lanes, forced
//                          (transform_frames_on): sse2, avx2, avx512
//   model_quantised/N      the block through transform_frames_quantised, its
//                          words made from the floats in the lanes
//   capi_transform/N       the block through the C interface's
//                          fftm_transform, every output asked for (words,
//                          float images, wraps), its planar int32 arrays
//   dpi_frame/N            each frame through the DPI-C frame handle a word
//                          a call, as a SystemVerilog bench drives it
//   copy/N                 the copy of the block alone (see below)
//
// The model transforms in place (its records hold the input's images and
// become the spectrum's), so its rows copy the block into the records they
// transform at every iteration, as a caller that keeps its input does: the
// model's equivalent of FFTW's out-of-place call. copy/N is that copy by
// itself, so that what it costs the model's rows can be read off.
//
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
//
// For figures a sceptic gets: pin the run to one idle core and interleave
// repetitions, e.g.
//   taskset -c 5 build/bench/datapath_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2
// (the table then takes each row's median).
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "batch/frame.h"
#include "batch/stimuli.h"
#include "bench/runtime_listener.h"
#include "capi/fft16_capi.h"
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

// Frames of a block: 128 KB of them, so that the block, the copy of it each
// iteration works on and the lanes of a group stay in a core's 512 KB L2 up
// to 256 points (a block beyond the L2 adds its copy's traffic to the next
// cache to every frame's time: about 8 ns a frame at 16 points with 4096
// frames); at least 16 frames, which fill the widest lanes (16 frames), so
// from 1024 points the block is 16 frames, 256 KB at 1024, and no longer
// fits beside its copy. Every peer runs the same frames.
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

uint32_t points_of(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }

// The block copied into the records the model transforms in place, then
// `transform` over them.
template <class Transform>
void run_block(benchmark::State& state, Transform&& transform)
{
    const uint32_t n = points_of(state);
    const std::vector<cmplx> block = block_frames(n);
    const std::size_t frames = block_of(n);
    std::vector<cmplx> data(block.size());
    std::vector<frame_outcome> out(frames);
    for (auto _ : state) {
        std::memcpy(data.data(), block.data(), block.size() * sizeof(cmplx));
        transform(plan_of(n), frames, data.data(), out.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_frame(state, frames);
}

void model_frame(benchmark::State& state)
{
    run_block(state, [](const fft_plan& plan, std::size_t frames, cmplx* data, frame_outcome* out) {
        for (std::size_t f = 0; f < frames; ++f)
            transform_frame(plan, data + f * plan.points, out[f]);
    });
}
BENCHMARK(model_frame)->RangeMultiplier(4)->Range(min_points, max_points);

void model_batch(benchmark::State& state)
{
    run_block(state, [](const fft_plan& plan, std::size_t frames, cmplx* data, frame_outcome* out) {
        transform_frames(plan, frames, data, out);
    });
    state.SetLabel(best_lane_kernel().name);
}
BENCHMARK(model_batch)->RangeMultiplier(4)->Range(min_points, max_points);

void model_quantised(benchmark::State& state)
{
    run_block(state, [](const fft_plan& plan, std::size_t frames, cmplx* data, frame_outcome* out) {
        transform_frames_quantised(plan, frames, data, out);
    });
}
BENCHMARK(model_quantised)->RangeMultiplier(4)->Range(min_points, max_points);

// One unit's lanes, whatever the dispatch would choose.
void model_lanes(benchmark::State& state, lane_isa isa)
{
    const lane_kernel kernel = kernel_of(isa);
    run_block(state, [&](const fft_plan& plan, std::size_t frames, cmplx* data, frame_outcome* out) {
        transform_frames_on(kernel, plan, frames, data, out, nullptr);
    });
}

const bool lanes_registered = [] {
    for (lane_isa isa : lane_isas)
        if (isa != lane_isa::one && lane_isa_runs(isa))
            benchmark::RegisterBenchmark((std::string("model_lanes/") + kernel_of(isa).name).c_str(), model_lanes,
                                         isa)
                ->RangeMultiplier(4)
                ->Range(min_points, max_points);
    return true;
}();

void copy(benchmark::State& state)
{
    run_block(state, [](const fft_plan&, std::size_t, cmplx*, frame_outcome*) {});
}
BENCHMARK(copy)->RangeMultiplier(4)->Range(min_points, max_points);

// The C interface in its own layout: planar int32 words in and out, the
// float images in double, a wrap count a frame.
void capi_transform(benchmark::State& state)
{
    const uint32_t n = points_of(state);
    const std::vector<cmplx> block = block_frames(n);
    const uint32_t frames = static_cast<uint32_t>(block_of(n));
    std::vector<int32_t> in_re(block.size()), in_im(block.size()), out_re(block.size()), out_im(block.size());
    std::vector<double> image_re(block.size()), image_im(block.size());
    std::vector<int32_t> adder(frames), multiplier(frames);
    for (std::size_t k = 0; k < block.size(); ++k) {
        in_re[k] = block[k].rx;
        in_im[k] = block[k].ix;
    }
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = static_cast<int32_t>(n);
    fftm_plan* plan = nullptr;
    if (fftm_plan_create(&d, &plan) != FFTM_OK) {
        state.SkipWithError("fftm_plan_create failed");
        return;
    }
    for (auto _ : state) {
        fftm_transform(plan, frames, in_re.data(), in_im.data(), out_re.data(), out_im.data(), image_re.data(),
                       image_im.data(), adder.data(), multiplier.data());
        benchmark::DoNotOptimize(out_re.data());
        benchmark::ClobberMemory();
    }
    per_frame(state, frames);
    fftm_plan_destroy(plan);
}
BENCHMARK(capi_transform)->RangeMultiplier(4)->Range(min_points, max_points);

// The DPI-C frame handle as a bench drives it: a call a word in, the
// transform, a call a bin out (words and float images).
void dpi_frame(benchmark::State& state)
{
    const uint32_t n = points_of(state);
    const std::vector<cmplx> block = block_frames(n);
    const std::size_t frames = block_of(n);
    void* handle = nullptr;
    if (fftm_sv_frame_create(static_cast<int32_t>(n), &handle) != FFTM_OK) {
        state.SkipWithError("fftm_sv_frame_create failed");
        return;
    }
    std::vector<int32_t> re(n), im(n);
    std::vector<double> image_re(n), image_im(n);
    for (auto _ : state) {
        for (std::size_t f = 0; f < frames; ++f) {
            const cmplx* in = block.data() + f * n;
            for (uint32_t k = 0; k < n; ++k)
                fftm_sv_set_input(handle, static_cast<int32_t>(k), in[k].rx, in[k].ix);
            int32_t adder = 0, multiplier = 0;
            fftm_sv_transform(handle, &adder, &multiplier);
            for (uint32_t k = 0; k < n; ++k)
                fftm_sv_get_output(handle, static_cast<int32_t>(k), &re[k], &im[k], &image_re[k], &image_im[k]);
            benchmark::DoNotOptimize(re.data());
            benchmark::ClobberMemory();
        }
    }
    per_frame(state, frames);
    fftm_sv_frame_destroy(handle);
}
BENCHMARK(dpi_frame)->RangeMultiplier(4)->Range(min_points, max_points);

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
// The block in FFTW's own layout: aligned fftwf_complex input and output
// arrays (each frame's start aligned too, as new-array execute requires),
// the input filled after planning, since FFTW_MEASURE overwrites the arrays
// it plans on. An out-of-place complex plan keeps its input.
struct fftw_block {
    fftwf_complex* in;
    fftwf_complex* out;
    std::size_t size;

    explicit fftw_block(uint32_t n)
        : in(fftwf_alloc_complex(block_of(n) * n)), out(fftwf_alloc_complex(block_of(n) * n)), size(block_of(n) * n)
    {
    }
    void fill(uint32_t n)
    {
        const std::vector<cmplx> block = block_frames(n);
        for (std::size_t m = 0; m < size; ++m) {
            in[m][0] = block[m].r;
            in[m][1] = block[m].i;
        }
    }
    ~fftw_block()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    fftw_block(const fftw_block&) = delete;
    fftw_block& operator=(const fftw_block&) = delete;
};

void fftw_single(benchmark::State& state)
{
    const uint32_t n = points_of(state);
    const std::size_t frames = block_of(n);
    fftw_block b(n);
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), b.in, b.out, FFTW_FORWARD, FFTW_MEASURE);
    b.fill(n);
    for (auto _ : state) {
        for (std::size_t f = 0; f < frames; ++f)
            fftwf_execute_dft(plan, b.in + f * n, b.out + f * n);
        benchmark::DoNotOptimize(b.out);
        benchmark::ClobberMemory();
    }
    per_frame(state, frames);
    fftwf_destroy_plan(plan);
}
BENCHMARK(fftw_single)->RangeMultiplier(4)->Range(min_points, max_points);

void fftw_batched(benchmark::State& state)
{
    const uint32_t n = points_of(state);
    const int points = static_cast<int>(n), frames = static_cast<int>(block_of(n));
    fftw_block b(n);
    fftwf_plan plan = fftwf_plan_many_dft(1, &points, frames, b.in, nullptr, 1, points, b.out, nullptr, 1, points,
                                          FFTW_FORWARD, FFTW_MEASURE);
    b.fill(n);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(b.out);
        benchmark::ClobberMemory();
    }
    per_frame(state, static_cast<std::size_t>(frames));
    fftwf_destroy_plan(plan);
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


// What a reader of the table needs to redo it: the processor, the core the
// run was pinned to, the load, and the FFTW with its codelets (its version
// string names the SIMD sets it was built with).
void print_machine()
{
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores += (cores.empty() ? "" : ",") + std::to_string(c);
    double load[3] = {-1, -1, -1};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        std::fclose(f);
    }
    std::printf("\nmachine: %s; run on cores %s; load average %.2f %.2f %.2f\n", model.c_str(), cores.c_str(), load[0],
                load[1], load[2]);
#ifdef FFT16_BENCH_FFTW
    std::printf("FFTW: %s (its SIMD codelets are the sets named there)\n", fftwf_version);
#else
    std::printf("FFTW: not built in\n");
#endif
    std::printf("dispatched lanes: %s\n", best_lane_kernel().name);
}

// The closing table: a row a path, a column an N; each cell ns a frame and
// the ratios to FFTW's one-frame (/1) and batched (/B) plans of the same N
// from this run. Rows and columns this run did not measure are left out.
void print_table(const std::map<std::string, double>& ns)
{
    const auto value = [&](const std::string& row, uint32_t n) {
        const auto t = ns.find(row + "/" + std::to_string(n));
        return t == ns.end() ? -1.0 : t->second;
    };
    struct row {
        std::string name, label;
    };
    std::vector<row> rows = {{"fftw_single", "FFTW one-frame plan"},
                             {"fftw_batched", "FFTW batched plan"},
                             {"model_frame", "one frame"},
                             {"model_batch", std::string("many frames, as dispatched (") + best_lane_kernel().name + ")"}};
    for (lane_isa isa : lane_isas)
        if (isa != lane_isa::one && lane_isa_runs(isa))
            rows.push_back({std::string("model_lanes/") + kernel_of(isa).name,
                            std::string("many frames, ") + kernel_of(isa).name + " forced"});
    rows.insert(rows.end(), {{"model_quantised", "many frames, quantised"},
                             {"capi_transform", "C API fftm_transform, every output"},
                             {"dpi_frame", "DPI-C frame handle"},
                             {"copy", "the block's copy alone"}});
    std::vector<uint32_t> columns;
    for (uint32_t n = min_points; n <= max_points; n *= 4)
        for (const row& r : rows)
            if (value(r.name, n) >= 0) {
                columns.push_back(n);
                break;
            }
    std::printf("\nns a frame (/1, /B: the ratios to FFTW's one-frame and batched plans)\n\n| path |");
    for (uint32_t n : columns)
        std::printf(" %u |", n);
    std::printf("\n|---|");
    for (std::size_t c = 0; c < columns.size(); ++c)
        std::printf("---:|");
    std::printf("\n");
    for (const row& r : rows) {
        bool any = false;
        for (uint32_t n : columns)
            any |= value(r.name, n) >= 0;
        if (!any)
            continue;
        std::printf("| %s |", r.label.c_str());
        for (uint32_t n : columns) {
            const double t = value(r.name, n), f1 = value("fftw_single", n), fb = value("fftw_batched", n);
            if (t < 0)
                std::printf(" - |");
            else if (r.name.rfind("fftw", 0) == 0 || f1 <= 0 || fb <= 0)
                std::printf(" %.1f |", t);
            else
                std::printf(" %.1f (%.2fx /1, %.2fx /B) |", t, t / f1, t / fb);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    table_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    print_machine();
    print_table(reporter.ns);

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
    bool headed = false;
    for (const bench_mode& m : bench_modes) {
        const std::string name = std::string("mode/") + m.name;
        if (reporter.ns.count(name + "/16") + reporter.ns.count(name + "/1024") == 0)
            continue;
        if (!headed)
            std::printf("\n%-18s  %12s  %7s  %12s  %7s\n", "mode", "ns/frame 16", "/ FFTW", "ns/frame 1024", "/ FFTW");
        headed = true;
        std::printf("%-18s  %s  %s\n", m.name, cell(name, 16).c_str(), cell(name, 1024).c_str());
    }
    return 0;
}
