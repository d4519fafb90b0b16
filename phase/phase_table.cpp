#include "phase/phase_table.h"

#include <cmath>

namespace {

// The widest fixed image quantised from the float image.
constexpr int float_source_fbits = 23;

template <class Word>
void fill(uint32_t n, basic_cmplx<Word>* phase_table, int ibits, int fbits)
{
    const double two_pi = 8.0 * std::atan(1.0);
    const double step = two_pi / static_cast<double>(n);
    // The angle is accumulated, never k * step: at N = 16 entries 14 and 15
    // differ from the product in the last places, and the ROM contents of
    // every N follow this form.
    double theta = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        basic_cmplx<Word>& e = phase_table[k];
        const double c = std::cos(theta), s = std::sin(theta);
        e.r = static_cast<float>(c);
        const float sf = static_cast<float>(s);
        e.i = -sf;  // negated after rounding: W^0 has i = -0.0
        if (fbits <= float_source_fbits) {
            e.rx = to_fixed(e.r, fbits, ibits);
            e.ix = to_fixed(e.i, fbits, ibits);
        } else {
            e.rx = static_cast<Word>(to_fixed_wide(c, fbits, ibits));
            e.ix = static_cast<Word>(to_fixed_wide(-s, fbits, ibits));
        }
        theta = theta + step;
    }
}

template <class Word>
void correct(basic_cmplx<Word>* phase_table, int fbits)
{
    phase_table[0].rx = Word{1} << fbits;
}

}  // namespace

void fill_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits) { fill(n, phase_table, ibits, fbits); }
void fill_phase_table(uint32_t n, cmplx64* phase_table, int ibits, int fbits) { fill(n, phase_table, ibits, fbits); }

void apply_unity_correction(cmplx* phase_table, int fbits) { correct(phase_table, fbits); }
void apply_unity_correction(cmplx64* phase_table, int fbits) { correct(phase_table, fbits); }

void build_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits)
{
    fill_phase_table(n, phase_table, ibits, fbits);
    apply_unity_correction(phase_table, fbits);
}

void build_phase_table(uint32_t n, cmplx64* phase_table, int ibits, int fbits)
{
    fill_phase_table(n, phase_table, ibits, fbits);
    apply_unity_correction(phase_table, fbits);
}
