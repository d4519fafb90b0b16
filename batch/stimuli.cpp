#include "batch/stimuli.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr stimulus_kind kinds[] = {stimulus_kind::random, stimulus_kind::impulse, stimulus_kind::tone,
                                   stimulus_kind::dc,     stimulus_kind::corners, stimulus_kind::overflow,
                                   stimulus_kind::mix};
constexpr const char* names[] = {"random", "impulse", "tone", "dc", "corners", "overflow", "mix"};
constexpr uint64_t splitmix_step = 0x9e3779b97f4a7c15u;  // what every draw adds to the state
constexpr int mixed_kinds = 6;  // mix takes the first six in turn
// The largest overflow magnitude, 2 - 2^-15: 32768 plus the 15 random bits all set.
constexpr double overflow_top = (32768.0 + 0x7fff) / 32768.0;

float scaled(double unit, double amplitude) { return static_cast<float>(unit * amplitude); }

// cos(2 pi m / N) for m = 0 .. N/4 from square roots, which are correctly
// rounded everywhere (a library cosine need not be), and products and sums
// in double. The angles pi / 2^j come from the half-angle formulas; any other
// angle of the first octant is a sum of them (the bits of m), past the
// octant the sine of the complement. At 16 points the values are those of
// the square roots alone: 1, sqrt(2 + sqrt 2) / 2, sqrt 2 / 2,
// sqrt(2 - sqrt 2) / 2, 0.
std::vector<double> quarter_circle(uint32_t n)
{
    // c[j], s[j]: cos and sin of pi / 2^j, for j = 1 .. log2 N - 1
    // (2 pi / N is pi / 2^(log2 N - 1)).
    int top = 0;
    while ((uint32_t{1} << top) < n)
        ++top;
    std::vector<double> c(static_cast<std::size_t>(top) + 1), s(c.size());
    c[1] = 0.0, s[1] = 1.0;
    if (top >= 2)
        c[2] = s[2] = std::sqrt(2.0) / 2.0;
    for (int j = 3; j <= top; ++j) {
        c[j] = std::sqrt(2.0 + 2.0 * c[j - 1]) / 2.0;
        // sqrt(2 - 2c) loses digits as the angle shrinks; the ratio keeps them
        s[j] = j == 3 ? std::sqrt(2.0 - 2.0 * c[j - 1]) / 2.0 : s[j - 1] / (2.0 * c[j]);
    }
    const uint32_t quarter = n / 4, octant = n / 8;
    std::vector<double> cos_of(quarter + 1), sin_of(quarter + 1);
    for (uint32_t m = 0; m <= octant; ++m) {
        // rotate (1, 0) by 2 pi 2^i / N = pi / 2^(top - 1 - i) for each bit i of m
        double x = 1.0, y = 0.0;
        for (int i = top - 1; i >= 0; --i)
            if ((m >> i) & 1u) {
                const int j = top - 1 - i;
                const double xr = x * c[j] - y * s[j], yr = x * s[j] + y * c[j];
                x = xr, y = yr;
            }
        cos_of[m] = x;
        sin_of[m] = y;
    }
    std::vector<double> q(quarter + 1);
    for (uint32_t m = 0; m <= quarter; ++m)
        q[m] = m <= octant ? cos_of[m] : sin_of[quarter - m];
    return q;
}

// cos(2 pi m / N) for any m, from the first quadrant.
double cos_n(const std::vector<double>& quarter, uint32_t n, uint32_t m)
{
    m &= n - 1;
    if (m > n / 2)
        m = n - m;
    const uint32_t q = n / 4;
    return m <= q ? quarter[m] : -quarter[n / 2 - m];
}

// Full-scale sign patterns of 16 samples: bit p (part p = 2 n + imaginary)
// set means 0x8000. A frame of more samples repeats the pattern, or draws
// one for every 16 samples.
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

void make_frame(stimulus_kind kind, uint64_t j, double a, splitmix64& g, const std::vector<double>& quarter,
                uint32_t points, float* re, float* im)
{
    const int n_points = static_cast<int>(points);
    for (int n = 0; n < n_points; ++n)
        re[n] = im[n] = 0.0f;
    switch (kind) {
    case stimulus_kind::random:
        for (int n = 0; n < n_points; ++n) {
            re[n] = scaled(next_unit(g), a);
            im[n] = scaled(next_unit(g), a);
        }
        break;
    case stimulus_kind::impulse: {
        // Every position with a real impulse, then every position with an imaginary one.
        const int n = static_cast<int>(j % points);
        if ((j / points) % 2 == 0)
            re[n] = scaled(1.0, a);
        else
            im[n] = scaled(1.0, a);
        break;
    }
    case stimulus_kind::tone: {
        // x[n] = a e^(+j 2 pi k n / N): all of it lands in bin k.
        const uint32_t k = static_cast<uint32_t>(j % points);
        for (uint32_t n = 0; n < points; ++n) {
            re[n] = scaled(cos_n(quarter, points, k * n), a);
            im[n] = scaled(cos_n(quarter, points, k * n + 3 * (points / 4)), a);  // sin t = cos(t - pi/2)
        }
        break;
    }
    case stimulus_kind::dc: {
        const float r = scaled(next_unit(g), a), i = scaled(next_unit(g), a);
        for (int n = 0; n < n_points; ++n) {
            re[n] = r;
            im[n] = i;
        }
        break;
    }
    case stimulus_kind::corners: {
        const float high = scaled(32767.0 / 32768.0, a), low = scaled(-1.0, a);
        uint32_t negative = 0;
        for (int n = 0; n < n_points; ++n) {
            if (n % 16 == 0 && (n == 0 || j >= 8))
                negative = corner_pattern(j, g);
            const int p = n % 16;
            re[n] = (negative >> (2 * p)) & 1u ? low : high;
            im[n] = (negative >> (2 * p + 1)) & 1u ? low : high;
        }
        break;
    }
    case stimulus_kind::overflow: {
        // Magnitudes in [1, 2 - 2^-15], all of one sign: the first adder of
        // every butterfly sums two of them past the 17-bit register.
        const double sign = (next_u64(g) >> 63) != 0 ? -1.0 : 1.0;
        for (int n = 0; n < n_points; ++n) {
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

// The values frames j .. j + count - 1 of one kind draw from the generator
// (make_frame's draws, frame by frame).
uint64_t draws_of(stimulus_kind kind, uint64_t j, uint64_t count, uint32_t points)
{
    switch (kind) {
    case stimulus_kind::random: return count * 2 * points;
    case stimulus_kind::dc: return count * 2;
    case stimulus_kind::overflow: return count * (1 + uint64_t{points});  // the sign, then one a sample
    case stimulus_kind::corners: {
        // The first eight patterns are fixed; later frames draw one a 16 samples.
        const uint64_t drawn = j + count <= 8 ? 0 : j + count - std::max<uint64_t>(j, 8);
        return drawn * (points / 16);
    }
    case stimulus_kind::impulse:
    case stimulus_kind::tone:
    case stimulus_kind::mix: return 0;
    }
    return 0;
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
    g.state += splitmix_step;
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

stimulus_source make_stimulus(stimulus_kind kind, uint64_t seed, double amplitude, uint32_t points)
{
    return stimulus_source{kind, amplitude, splitmix64{seed}, points, 0, {}, quarter_circle(points)};
}

stimulus_kind next_stimulus_frame(stimulus_source& s, float* re, float* im)
{
    const stimulus_kind kind = s.kind == stimulus_kind::mix ? kinds[s.produced % mixed_kinds] : s.kind;
    uint64_t& j = s.of_kind[static_cast<int>(kind)];
    make_frame(kind, j, s.amplitude, s.rng, s.quarter, s.points, re, im);
    ++j;
    ++s.produced;
    return kind;
}

void skip_stimulus_frames(stimulus_source& s, uint64_t frames)
{
    uint64_t draws = 0;
    const auto skip_kind = [&](stimulus_kind kind, uint64_t count) {
        uint64_t& j = s.of_kind[static_cast<int>(kind)];
        draws += draws_of(kind, j, count, s.points);
        j += count;
    };
    if (s.kind != stimulus_kind::mix) {
        skip_kind(s.kind, frames);
    } else {
        // Kind m of the turn takes the skipped frames whose place in the
        // mix, counted from the first ever made, is m modulo the turn.
        const uint64_t from = s.produced % mixed_kinds;
        for (uint64_t m = 0; m < mixed_kinds; ++m) {
            const uint64_t offset = (m + mixed_kinds - from) % mixed_kinds;  // first skipped frame of kind m
            skip_kind(kinds[m], frames > offset ? (frames - offset + mixed_kinds - 1) / mixed_kinds : 0);
        }
    }
    s.rng.state += draws * splitmix_step;  // modulo 2^64, as the draws add it
    s.produced += frames;
}
