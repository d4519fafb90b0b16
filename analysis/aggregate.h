// Figures of a batch: per stimulus kind, per bin, and the worst frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/metrics.h"

// Order statistics of one figure over a set of frames. NaN values (the gain
// of an all-zero frame) take no part; infinite ones do.
struct spread {
    std::size_t count;
    double min;
    double median;  // mean of the two middle values for an even count
    double mean;
};
spread spread_of(std::vector<double> values);

struct figure_spreads {
    spread sqnr_db, max_error_lsb, bias_re, bias_im, gain;
};

struct kind_summary {
    std::string kind;
    std::size_t frames;   // all frames of the kind
    std::size_t wrapped;  // of which wrapped: counted here and left out of every figure
    figure_spreads fixed, flt, ideal;
};

// Error per bin over the frames that did not wrap, N bins (none before the
// first such frame).
struct bin_spread {
    std::size_t frames;
    std::vector<double> mean_re, mean_im, rms, max_abs;
};

// What the batch keeps of a frame: its figures, not its errors per bin
// (those are summed as the frames go by), so a frame costs some 130 bytes.
struct frame_entry {
    std::size_t kind;  // index into accuracy_batch::kinds
    bool wrapped;
    error_figures fixed, flt, ideal;
};

// Running sums of the per-bin error over the frames that did not wrap, as
// many bins as the frames have.
struct bin_sums {
    std::size_t frames = 0;
    std::vector<long double> re, im, squares;
    std::vector<double> max_abs;
};

struct accuracy_batch {
    uint32_t points = 0;             // N: the bins of every frame (set by the first frame if not before)
    std::vector<std::string> kinds;  // in order of first appearance
    std::vector<frame_entry> frames;
    bin_sums fixed_bins{}, float_bins{};
    // What the errors are measured in and against, for a datapath other than
    // the console program's; empty: its Q2.15 spectrum against the DFT / N.
    std::string units, reference;
};

void add_frame(accuracy_batch& batch, const std::string& kind, const frame_accuracy& figures);

// One summary per kind in order of appearance, then one named "all" over
// every frame.
std::vector<kind_summary> summarise(const accuracy_batch& batch);

enum class image { fixed, flt };
bin_spread bin_errors_of(const accuracy_batch& batch, image which);

// The frame with the lowest fixed-point SQNR among those that did not wrap
// (the first of equals); the batch size when every frame wrapped or there are none.
std::size_t worst_frame(const accuracy_batch& batch);
