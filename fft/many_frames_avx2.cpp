// The group runner of 8 frames, built with the flags of its instruction set.
#include "fft/many_frames.h"

void run_many_frames_avx2(const fft_plan& plan, const many_frames_data& prepared, std::size_t count, cmplx* data,
                     frame_outcome* outcomes, wrap_tally* per_butterfly, one_frame_runner one, int quantise)
{
    run_many_frames<frame_lanes<8, 2>>(plan, prepared, count, data, outcomes, per_butterfly, one, quantise);
}

void quantise_lanes_avx2(const float* x, int32_t* words, std::size_t count, int fbits)
{
    quantise_lane_blocks<frame_lanes<8, 2>>(x, words, count, fbits);
}
