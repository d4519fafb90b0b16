// The silent datapath for one 16-point frame (both images: the float
// reference and the fixed-point registers) beside a single-precision 16-point
// FFT plan of the host library as the reference point, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "batch/frame.h"
#include "batch/stimuli.h"
#include "fft/frame.h"

#ifdef FFT16_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int frame_pool = 64;  // distinct frames, so no branch learns one input

struct frame_pool_data {
    batch_frame frames[frame_pool];
    frame_pool_data()
    {
        stimulus_source s = make_stimulus(stimulus_kind::random, 1, 1.0);
        for (batch_frame& f : frames) {
            float re[16], im[16];
            next_stimulus_frame(s, re, im);
            for (int n = 0; n < 16; ++n)
                f.input[n] = cmplx{re[n], im[n], 0, 0};
        }
    }
};

void datapath_frame(benchmark::State& state)
{
    static frame_pool_data pool;
    batch_datapath dp;
    init_batch_datapath(dp);
    std::size_t k = 0;
    for (auto _ : state) {
        batch_frame& f = pool.frames[k++ % frame_pool];
        run_frame(dp, f);
        benchmark::DoNotOptimize(f.spectrum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(datapath_frame);

// The transform alone, on frames quantised beforehand.
void transform_only(benchmark::State& state)
{
    static frame_pool_data pool;
    batch_datapath dp;
    init_batch_datapath(dp);
    for (batch_frame& f : pool.frames)
        run_frame(dp, f);
    cmplx data[16];
    std::size_t k = 0;
    for (auto _ : state) {
        std::memcpy(data, pool.frames[k++ % frame_pool].input, sizeof data);
        wrap_tally wraps;
        transform_frame(dp.plan, data, 0, wraps);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(transform_only);

#ifdef FFT16_BENCH_FFTW
void fftw_single_16(benchmark::State& state)
{
    static frame_pool_data pool;
    fftwf_complex* in = fftwf_alloc_complex(16);
    fftwf_complex* out = fftwf_alloc_complex(16);
    fftwf_plan plan = fftwf_plan_dft_1d(16, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::size_t k = 0;
    for (auto _ : state) {
        const batch_frame& f = pool.frames[k++ % frame_pool];
        for (int n = 0; n < 16; ++n) {
            in[n][0] = f.input[n].r;
            in[n][1] = f.input[n].i;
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
BENCHMARK(fftw_single_16);
#endif

}  // namespace

BENCHMARK_MAIN();
