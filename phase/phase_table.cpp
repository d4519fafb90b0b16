#include "phase/phase_table.h"

#include <cmath>

void fill_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits)
{
    const double two_pi = 8.0 * std::atan(1.0);
    const double step = two_pi / static_cast<double>(n);
    // The angle is accumulated, never k * step: at N = 16 entries 14 and 15
    // differ from the product in the last places, and the ROM contents of
    // every N follow this form.
    double theta = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        cmplx& e = phase_table[k];
        e.r = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        e.i = -s;  // negated after rounding: W^0 has i = -0.0
        e.rx = to_fixed(e.r, fbits, ibits);
        e.ix = to_fixed(e.i, fbits, ibits);
        theta = theta + step;
    }
}

void apply_unity_correction(cmplx* phase_table, int fbits) { phase_table[0].rx = int32_t{1} << fbits; }

void build_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits)
{
    fill_phase_table(n, phase_table, ibits, fbits);
    apply_unity_correction(phase_table, fbits);
}
