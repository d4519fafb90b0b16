#include "batch/stimuli.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr stimulus_kind kinds[] = {stimulus_kind::random, stimulus_kind::impulse, stimulus_kind::tone,
                                   stimulus_kind::dc,     stimulus_kind::corners, stimulus_kind::overflow,
                                   stimulus_kind::mix};
constexpr const char* names[] = {"random", "impulse", "tone", "dc", "corners", "overflow", "mix"};
constexpr int mixed_kinds = 6;  // mix takes the first six in turn
// The largest overflow magnitude, 2 - 2^-15: 32768 plus the 15 random bits all set.
constexpr double overflow_top = (32768.0 + 0x7fff) / 32768.0;

float scaled(double unit, double amplitude) { return static_cast<float>(unit * amplitude); }

// cos(2 pi m / 16) from square roots, which are correctly rounded everywhere
// (a library cosine need not be).
double cos16(uint32_t m)
{
    const double r2 = std::sqrt(2.0);
    const double quarter[5] = {1.0, std::sqrt(2.0 + r2) / 2.0, r2 / 2.0, std::sqrt(2.0 - r2) / 2.0, 0.0};
    m &= 15u;
    if (m > 8)
        m = 16 - m;
    return m <= 4 ? quarter[m] : -quarter[8 - m];
}

// Full-scale sign patterns: bit p (part p = 2 n + imaginary) set means 0x8000.
uint32_t corner_pattern(uint64_t j, splitmix64& g)
{
    switch (j) {
    case 0: return 0x00000000u;  // every part 0x7fff
    case 1: return 0xffffffffu;  // every part 0x8000
    case 2: return 0xaaaaaaaau;  // imaginary parts negative
    case 3: return 0x55555555u;  // real parts negative
    case 4: return 0xccccccccu;  // odd samples negative
    case 5: return 0x33333333u;  // even samples negative
    case 6: return 0x99999999u;  // real and imaginary of opposite sign, alternating by sample
    case 7: return 0xf0f0f0f0u;  // pairs of samples alternate
    default: return static_cast<uint32_t>(next_u64(g) >> 32);
    }
}

void make_frame(stimulus_kind kind, uint64_t j, double a, splitmix64& g, float re[16], float im[16])
{
    for (int n = 0; n < 16; ++n)
        re[n] = im[n] = 0.0f;
    switch (kind) {
    case stimulus_kind::random:
        for (int n = 0; n < 16; ++n) {
            re[n] = scaled(next_unit(g), a);
            im[n] = scaled(next_unit(g), a);
        }
        break;
    case stimulus_kind::impulse: {
        // Every position with a real impulse, then every position with an imaginary one.
        const int n = static_cast<int>(j % 16);
        if ((j / 16) % 2 == 0)
            re[n] = scaled(1.0, a);
        else
            im[n] = scaled(1.0, a);
        break;
    }
    case stimulus_kind::tone: {
        // x[n] = a e^(+j 2 pi k n / 16): all of it lands in bin k.
        const uint32_t k = static_cast<uint32_t>(j % 16);
        for (uint32_t n = 0; n < 16; ++n) {
            re[n] = scaled(cos16(k * n), a);
            im[n] = scaled(cos16(k * n + 12), a);  // sin t = cos(t - pi/2)
        }
        break;
    }
    case stimulus_kind::dc: {
        const float r = scaled(next_unit(g), a), i = scaled(next_unit(g), a);
        for (int n = 0; n < 16; ++n) {
            re[n] = r;
            im[n] = i;
        }
        break;
    }
    case stimulus_kind::corners: {
        const uint32_t negative = corner_pattern(j, g);
        const float high = scaled(32767.0 / 32768.0, a), low = scaled(-1.0, a);
        for (int n = 0; n < 16; ++n) {
            re[n] = (negative >> (2 * n)) & 1u ? low : high;
            im[n] = (negative >> (2 * n + 1)) & 1u ? low : high;
        }
        break;
    }
    case stimulus_kind::overflow: {
        // Magnitudes in [1, 2 - 2^-15], all of one sign: the first adder of
        // every butterfly sums two of them past the 17-bit register.
        const double sign = (next_u64(g) >> 63) != 0 ? -1.0 : 1.0;
        for (int n = 0; n < 16; ++n) {
            const uint64_t z = next_u64(g);
            re[n] = scaled(sign * static_cast<double>(32768 + ((z >> 48) & 0x7fff)) / 32768.0, a);
            im[n] = scaled(sign * static_cast<double>(32768 + ((z >> 32) & 0x7fff)) / 32768.0, a);
        }
        break;
    }
    case stimulus_kind::mix:
        break;
    }
}

}  // namespace

const char* stimulus_name(stimulus_kind kind) { return names[static_cast<int>(kind)]; }

bool parse_stimulus(std::string_view name, stimulus_kind& kind)
{
    for (stimulus_kind k : kinds)
        if (name == stimulus_name(k)) {
            kind = k;
            return true;
        }
    return false;
}

std::vector<std::string> stimulus_names() { return {std::begin(names), std::end(names)}; }

uint64_t next_u64(splitmix64& g)
{
    g.state += 0x9e3779b97f4a7c15u;
    uint64_t z = g.state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

double next_unit(splitmix64& g)
{
    const int64_t top = static_cast<int64_t>(next_u64(g) >> 40);
    return static_cast<double>(top - (int64_t{1} << 23)) / 8388608.0;
}

float stimulus_peak(stimulus_kind kind, double amplitude, uint64_t frames)
{
    // Every other kind scales values of magnitude at most 1 (corners: 1 and
    // 0x7fff / 2^15). Rounding to float keeps the order, so no frame passes
    // the float of the bound.
    const auto peak_of = [&](stimulus_kind k) {
        return scaled(k == stimulus_kind::overflow ? overflow_top : 1.0, amplitude);
    };
    if (kind != stimulus_kind::mix)
        return peak_of(kind);
    float peak = 0.0f;
    for (uint64_t k = 0; k < mixed_kinds && k < frames; ++k)
        peak = std::max(peak, peak_of(kinds[k]));
    return peak;
}

stimulus_source make_stimulus(stimulus_kind kind, uint64_t seed, double amplitude)
{
    return stimulus_source{kind, amplitude, splitmix64{seed}, 0, {}};
}

stimulus_kind next_stimulus_frame(stimulus_source& s, float re[16], float im[16])
{
    const stimulus_kind kind = s.kind == stimulus_kind::mix ? kinds[s.produced % mixed_kinds] : s.kind;
    uint64_t& j = s.of_kind[static_cast<int>(kind)];
    make_frame(kind, j, s.amplitude, s.rng, re, im);
    ++j;
    ++s.produced;
    return kind;
}
