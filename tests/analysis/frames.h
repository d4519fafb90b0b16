// Hand-built frames for the accuracy tests: quantised samples with float
// images equal to the quantised values.
#pragma once

#include <array>
#include <cmath>
#include <complex>

#include "fixed/values.h"

using frame = std::array<cmplx, 16>;

inline cmplx sample(int32_t rx, int32_t ix)
{
    return {static_cast<float>(std::ldexp(rx, -15)), static_cast<float>(std::ldexp(ix, -15)), rx, ix};
}

inline frame zero_frame()
{
    frame f;
    f.fill(sample(0, 0));
    return f;
}
