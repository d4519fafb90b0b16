// The accuracy report: one self-contained HTML page with the run's
// description, the figures per stimulus kind and the panels as inline SVG:
// the spectra of one frame, the per-bin error of the batch, the histogram of
// per-frame SQNR and, after a sweep, SQNR and wrap fraction against input
// amplitude. The same panels also make one SVG on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/svg_plot.h"
#include "analysis/sweep.h"

// The frame shown in the first plot: its quantised input and its
// natural-order output, N each, and why it is the one shown.
struct shown_frame {
    std::size_t index;
    std::string kind;
    uint32_t points;
    const cmplx* input;
    const cmplx* output;
    std::string reason;
    spectrum_scale scale{};  // how the output stands to the DFT of the input; the default: DFT / N in Q2.15
};

// What the page says about the run.
struct report_run {
    std::string title;         // one line: what was run
    std::string command_line;  // as a shell would take it
    std::string tool;          // name and version
};

struct description_row {
    std::string term, text;
    bool code;  // the text is a command: set in a fixed-width font
};

// A page of the report. Its renderers lay out whatever it holds, in order, so
// that a report of another kind (configurations side by side, say) builds its
// own page or appends tables and panels to this one.
struct report_page {
    std::string title;
    std::vector<description_row> description;
    std::vector<table_spec> tables;
    std::vector<panel> panels;
};

// Panel ids: "spectrum", "bin_error", "sqnr_histogram" and, with a sweep,
// "sweep"; the table of figures per stimulus kind is "kinds".
report_page accuracy_report(const report_run& run, const accuracy_batch& batch, const shown_frame& frame,
                            const std::vector<sweep_point>* sweep);

std::string report_html(const report_page& page);
// The title, then the panels and the tables (as panels), two abreast.
std::string report_svg(const report_page& page);

// The form follows the file name: FILE.html (or .htm) the page, FILE.svg the
// panels alone in one SVG, as the report was first written. Empty when the
// name has one of these endings (in any case), else the message to give.
std::string report_name_error(const std::string& path);
// The report in the form that the path's name asks for.
std::string report_text(const report_page& page, const std::string& path);

// Bin edges and counts of the histogram: one-decibel bins (wider for a wide
// spread) over the finite fixed-point SQNR of the frames that did not wrap.
struct histogram {
    std::vector<double> edges;
    std::vector<double> counts;
    std::size_t error_free;  // frames with no error at all, not drawn
};
histogram sqnr_histogram(const accuracy_batch& batch);
