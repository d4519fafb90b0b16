// The C interface's cheapest calls, where a check made by every call (the
// handles' tag) would show if anywhere: a word set through a frame handle,
// a plan's N, one 16-point frame through a plan.
// Run: build/bench/capi_calls
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fft16_capi.h"

namespace {

void sv_set_input(benchmark::State& state)
{
    void* frame = nullptr;
    fftm_sv_frame_create(16, &frame);
    int32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fftm_sv_set_input(frame, k & 15, k & 1023, 0));
        ++k;
    }
    fftm_sv_frame_destroy(frame);
}
BENCHMARK(sv_set_input);

fftm_plan* default_plan()
{
    fftm_datapath d;
    fftm_datapath_init(&d);
    fftm_plan* plan = nullptr;
    fftm_plan_create(&d, &plan);
    return plan;
}

void plan_points(benchmark::State& state)
{
    fftm_plan* plan = default_plan();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan);
        benchmark::DoNotOptimize(fftm_plan_points(plan));
    }
    fftm_plan_destroy(plan);
}
BENCHMARK(plan_points);

void transform_one_frame(benchmark::State& state)
{
    fftm_plan* plan = default_plan();
    int32_t in_re[16] = {100}, in_im[16] = {}, out_re[16], out_im[16];
    int32_t k = 0;
    for (auto _ : state) {
        in_re[k & 15] = k & 1023;
        benchmark::DoNotOptimize(fftm_transform(plan, 1, in_re, in_im, out_re, out_im, nullptr, nullptr, nullptr, nullptr));
        benchmark::DoNotOptimize(out_re[3]);
        ++k;
    }
    fftm_plan_destroy(plan);
}
BENCHMARK(transform_one_frame);

}  // namespace

BENCHMARK_MAIN();
