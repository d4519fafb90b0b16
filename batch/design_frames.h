// The frames of the design tools (fft-accuracy, fft-search) for any N, from
// the batch tool's generator: a seed gives the same draws everywhere (the
// Gaussian and tone values also go through the library's log, cos and sin).
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/configurations.h"

design_frames make_design_frames(design_stimulus s, uint32_t points, std::size_t frames, uint64_t seed,
                                 double amplitude);
