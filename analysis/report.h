// The accuracy report page: one SVG with the spectra of one frame, the
// per-bin error of the batch, the histogram of per-frame SQNR and, after a
// sweep, SQNR and wrap fraction against input amplitude.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/sweep.h"

// The frame shown in the first plot: its quantised input and its
// natural-order output.
struct shown_frame {
    std::size_t index;
    std::string kind;
    const cmplx* input;
    const cmplx* output;
};

// Plot ids: "spectrum", "bin_error", "sqnr_histogram" and, with a sweep,
// "sweep". Without a sweep the fourth panel holds the per-kind table.
std::string accuracy_report_svg(const std::string& title, const accuracy_batch& batch, const shown_frame& frame,
                                const std::vector<sweep_point>* sweep);

// Bin edges and counts of the histogram: one-decibel bins (wider for a wide
// spread) over the finite fixed-point SQNR of the frames that did not wrap.
struct histogram {
    std::vector<double> edges;
    std::vector<double> counts;
    std::size_t error_free;  // frames with no error at all, not drawn
};
histogram sqnr_histogram(const accuracy_batch& batch);

// Writes text to path under a temporary name beside it, then renames it, so
// that a failed write leaves no half-written page. False with a message
// naming the path and the reason.
bool save_report(const std::string& path, const std::string& text, std::string& error);
