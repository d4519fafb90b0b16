// Built-in stimuli of the batch tool. Every frame is a function of the kind,
// the seed, the amplitude and N alone: the generator and its mapping to float
// are written out here, so a seed gives the same frames on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class stimulus_kind { random, impulse, tone, dc, corners, overflow, mix };

const char* stimulus_name(stimulus_kind kind);
bool parse_stimulus(std::string_view name, stimulus_kind& kind);
std::vector<std::string> stimulus_names();

// The 64-bit SplitMix generator: a fixed sequence of additions, shifts and
// multiplications modulo 2^64, defined identically everywhere.
struct splitmix64 {
    uint64_t state;
};
uint64_t next_u64(splitmix64& g);
// Uniform in [-1, 1): the top 24 bits as a multiple of 2^-23, exact in float.
double next_unit(splitmix64& g);

struct stimulus_source {
    stimulus_kind kind;
    double amplitude;
    splitmix64 rng;
    uint32_t points;             // N: samples a frame
    uint64_t produced;           // frames made so far
    uint64_t of_kind[7];         // frames made so far of each kind (mix takes them in turn)
    std::vector<double> quarter;  // cos(2 pi m / N) for m = 0 .. N/4, for the tones
};

// A source of frames of `points` samples (a supported N).
stimulus_source make_stimulus(stimulus_kind kind, uint64_t seed, double amplitude, uint32_t points);

// The largest magnitude any part of the first `frames` frames can take, as
// the float the generator makes of it: what bounds the input words' width
// before the first frame is made. The same for every N.
float stimulus_peak(stimulus_kind kind, double amplitude, uint64_t frames);

// The next frame's N samples as floats into re and im (N each); returns the
// kind this frame is of (for mix: random, impulse, tone, dc, corners,
// overflow in turn).
stimulus_kind next_stimulus_frame(stimulus_source& s, float* re, float* im);

// Past the next `frames` frames without making them: the generator's state,
// and each kind's count, as if they had been made. Every frame draws a fixed
// number of values, known from its kind and index, and a draw only adds a
// constant to the state, so the seek costs the same for any distance.
void skip_stimulus_frames(stimulus_source& s, uint64_t frames);
