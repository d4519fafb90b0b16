// The frame whose spectra the report shows: the one asked for, or else one
// whose spectrum shows something. An impulse has a flat spectrum and a
// constant or a tone fills a single bin: on those the three spectra lie on
// top of each other and the plot says nothing about the datapath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/metrics.h"

// False for a spectrum with fewer than two bins of 1 LSB or more, and for one
// whose magnitudes all lie within 1 dB of each other.
bool spectrum_shows_something(const exact_spectrum& x);

// Fed every frame of the batch as it goes by. Without a frame asked for it
// keeps, in order of preference, the frame with the lowest fixed-point SQNR
// among those that did not wrap and show something; else the lowest among
// those that did not wrap; else (every frame wrapped) the first. The first of
// equals wins.
struct frame_choice {
    bool asked = false;
    uint64_t asked_index = 0;
    bool found = false;
    int preference = 0;  // of the frame kept: 0 shows something, 1 did not wrap, 2 wrapped
    uint64_t index = 0;
    std::string kind;
    std::vector<cmplx> input, output;  // N samples, N bins
    spectrum_scale scale{};             // how its spectrum stands to the DFT of its input
    double sqnr_db = 0;
};

// A choice of the frame of that index when one is asked for, else the
// default choice.
frame_choice choose_frame(bool asked, uint64_t index);

// input: the quantised frame of n samples as it entered the datapath;
// output: the natural-order spectrum it left, scaled as `scale` says.
void consider_frame(frame_choice& c, uint64_t index, const std::string& kind, const cmplx* input, const cmplx* output,
                    uint32_t n, const frame_accuracy& figures, const spectrum_scale& scale = {});

// The same with spectrum_shows_something of the frame's exact spectrum
// already known (a worker found it beside the figures).
void consider_frame(frame_choice& c, uint64_t index, const std::string& kind, const cmplx* input, const cmplx* output,
                    uint32_t n, const frame_accuracy& figures, bool shows_something, const spectrum_scale& scale);

// Why the kept frame is the one shown, in a sentence for the page.
// `overflowed`: what a frame whose registers overflowed did, "wrapped" or "saturated".
std::string choice_reason(const frame_choice& c, const std::string& overflowed = "wrapped");
