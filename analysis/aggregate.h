// Figures of a batch: per stimulus kind, per bin, and the worst frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/metrics.h"

// Order statistics of one figure over a set of frames. NaN values (the gain
// of an all-zero frame) take no part; infinite ones do. The values are ordered
// by their bits as order_key gives them (-0 below +0), the mean is the exact
// sum divided by the count, rounded once: neither depends on the frames' order.
struct spread {
    std::size_t count;
    double min;
    double median;  // mean of the two middle values for an even count
    double mean;
};
spread spread_of(std::vector<double> values);

// A double's bits as an unsigned number in the order of the values (-0 just
// below +0), so that order statistics are found digit by digit.
uint64_t order_key(double v);
double from_order_key(uint64_t key);

// The sum of any number of doubles, held exactly: a two's-complement
// fixed-point number from 2^-1074 to beyond 2^1087, wide enough for 2^64
// values of the largest double. Infinities are counted apart.
struct exact_sum {
    std::array<uint64_t, 34> words{};
    bool plus_infinity = false, minus_infinity = false;
};
void add_value(exact_sum& sum, double v);
// The sum divided by `count`, rounded once to the nearest double (ties to
// even); NaN for no values or for infinities of both signs.
double mean_of(const exact_sum& sum, std::size_t count);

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

// The figures of the frames that did not wrap, in frame order, a record of
// 124 bytes each: in memory, or spilled to an unlinked temporary file (the
// batch tool's, so that its memory does not grow with the frames).
struct figure_store {
    int fd = -1;                         // the spill file; -1: every record in `pending`
    std::vector<unsigned char> pending;  // records not yet in the file
    uint64_t spilled = 0;                // records in the file
    std::string where;                   // the spill file's directory, for messages
    mutable int error = 0;               // errno of the first failed write or read
    figure_store() = default;
    figure_store(const figure_store&) = delete;
    figure_store& operator=(const figure_store&) = delete;
    ~figure_store();
};

struct kind_count {
    std::size_t frames = 0;   // all frames of the kind
    std::size_t wrapped = 0;  // of which wrapped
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
    std::vector<kind_count> counts;  // per kind
    std::size_t frames = 0;          // every frame added
    bool any_clean = false;          // a frame that did not wrap has been added
    std::size_t worst = 0;           // see worst_frame
    double worst_sqnr_db = 0;
    figure_store figures;
    bin_sums fixed_bins{}, float_bins{};
    // What the errors are measured in and against, for a datapath other than
    // the console program's; empty: its Q2.15 spectrum against the DFT / N.
    std::string units, reference;
    // The datapath's registers saturate: a frame that overflowed "saturated".
    bool saturating = false;
    run_sqnr sqnr;  // of the fixed-point images, every frame added
    // Threads that read the figures for the summaries (0: every core).
    unsigned threads = 0;
    // summarise reads the figures a few times over: once is enough
    mutable std::vector<kind_summary> summaries;
    mutable bool summarised = false;
};

// The bytes each frame's figures take in the spill file: its kind and fifteen doubles.
inline constexpr std::size_t figures_per_frame = 15;  // fixed, float, ideal: five figures each
inline constexpr std::size_t figure_record_bytes = 4 + 8 * figures_per_frame;

// From now on the figures go to an unlinked file in `dir`, which is gone
// when the batch is (whatever ends the process). False with a message.
bool spill_figures(accuracy_batch& batch, const std::string& dir, std::string& error);
// What went wrong with the spill file (empty: nothing); the figures are
// incomplete then and the run has to fail.
std::string figures_error(const accuracy_batch& batch);

void add_frame(accuracy_batch& batch, const std::string& kind, const frame_accuracy& figures);

// One summary per kind in order of appearance, then one named "all" over
// every frame.
std::vector<kind_summary> summarise(const accuracy_batch& batch);

enum class image { fixed, flt };
bin_spread bin_errors_of(const accuracy_batch& batch, image which);

// The frame with the lowest fixed-point SQNR among those that did not wrap
// (the first of equals); the batch size when every frame wrapped or there are none.
std::size_t worst_frame(const accuracy_batch& batch);

// Every frame that did not wrap, in order: its kind and its three images' figures.
void for_each_clean_frame(const accuracy_batch& batch,
                          const std::function<void(std::size_t kind, const error_figures& fixed,
                                                   const error_figures& flt, const error_figures& ideal)>& each);
