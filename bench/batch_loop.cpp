// The frame loop of fft16-vectors over many distinct frames, timed: each
// frame's floats into a batch_frame, then run_frame (the 32 quantisers and
// the transform), as the batch run does frame after frame. The frames are
// the random stimulus, made before the clock starts. Prints the best of
// three runs in ns per frame: the figure that the Python module's
// many-frames call is held against (bench/python_frames.py).
//   batch_loop [FRAMES]        (default 1000000)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "batch/frame.h"
#include "batch/stimuli.h"

int main(int argc, char** argv)
{
    const uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    if (frames == 0) {
        std::fprintf(stderr, "usage: batch_loop [FRAMES], FRAMES at least 1\n");
        return 2;
    }
    constexpr uint32_t n = default_points;
    std::vector<float> re(frames * n), im(frames * n);
    stimulus_source s = make_stimulus(stimulus_kind::random, 1, 1.0, n);
    for (uint64_t f = 0; f < frames; ++f)
        next_stimulus_frame(s, &re[f * n], &im[f * n]);

    batch_datapath dp;
    init_batch_datapath(dp, datapath_config{});
    batch_frame frame = make_batch_frame(dp);
    double best = 1e300;
    uint64_t check = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t f = 0; f < frames; ++f) {
            for (uint32_t k = 0; k < n; ++k)
                frame.input[k] = cmplx{re[f * n + k], im[f * n + k], 0, 0};
            run_frame(dp, frame);
            check += static_cast<uint32_t>(frame.spectrum[0].rx) + frame.adder_wraps;
        }
        const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
        best = std::min(best, t.count() / static_cast<double>(frames));
    }
    std::printf("%.1f ns per frame over %llu frames (check %llu)\n", best, static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(check % 1000));
    return 0;
}
