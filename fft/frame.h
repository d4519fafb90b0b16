// The one silent frame runner: a frame through every rank of a plan and into
// natural order, with nobody listening. Batch work, the analysis and the C
// interface all run frames here.
#pragma once

#include "fft/plan.h"
#include "fixed/events.h"
#include "fixed/values.h"

// data: N samples in natural order, transformed in place into the spectrum
// (the DFT divided by N) in natural order. mult_alg as in cmplx_mul.
// wraps: the frame's register wraps. per_butterfly: null, or plan.butterflies
// tallies, one per butterfly in schedule order (butterfly b is in rank
// b / (N / 4)). A bad selector stops the frame part-way, wraps zero.
datapath_status transform_frame(const fft_plan& plan, cmplx* data, int mult_alg, wrap_tally& wraps,
                                wrap_tally* per_butterfly = nullptr);
