// The design-space search: for N and a stimulus, which sample widths and
// modes reach an SQNR with the fewest bits. Every mode (a scaling, a
// rounding, a product, an overflow) is run at every width of a range on the
// same frames, on every core; for each mode the fewest bits that reach the
// target are its answer, and the fewest of all the search's.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <nlohmann/json.hpp>
#include <vector>

#include "analysis/configurations.h"
#include "analysis/stream_area.h"
#include "fft/datapath.h"

struct search_mode {
    scaling_mode scaling;
    rounding_mode rounding;
    product_mode product;
    overflow_mode overflow;
};
std::string mode_label(const search_mode& m);  // "block-float, convergent, 3-multiply, wrap"

struct search_space {
    datapath_config base;           // points, direction, order and any field the search does not vary
    std::vector<int> widths;        // sample widths, narrowest first
    int phase_bits = 0;             // 0: the phase factors as wide as the samples
    std::vector<search_mode> modes;
};

// The description of one point of the search.
datapath_config search_config(const search_space& space, const search_mode& mode, int width);

struct search_result {
    search_space space;
    double target_db = 0;
    // grid[m][w]: mode m at width w, the whole figures
    std::vector<std::vector<configuration_accuracy>> grid;
    // per mode: the index of the fewest bits that reach the target, or -1
    std::vector<int> fewest;
    int best_mode = -1;  // the mode whose fewest bits are fewest of all (the higher SQNR of equals), or -1
    // area[m][w]: the streaming core's estimated resources at that point;
    // pareto[m][w]: the point is on the front of SQNR against SB_MAC16
    // multipliers and LUT4s (no other buildable point has at least its SQNR
    // with at most its multipliers and LUTs, one of them strictly better)
    std::vector<std::vector<stream_resources>> area;
    std::vector<std::vector<bool>> pareto;
};

// Every mode at every width, configurations shared out among `threads`
// workers (0: every core). `done` counts finished configurations, for a
// progress display on another thread.
search_result run_search(const search_space& space, const design_frames& frames, double target_db,
                         unsigned threads, std::atomic<std::size_t>* done = nullptr);

// The streaming core's resources of every point, and its Pareto front.
void add_stream_area(search_result& r);

// The answer as a text table, one row per mode, and the winner.
std::string search_table(const search_result& r);
// The Pareto front of accuracy against area, a row a point, fewest LUTs first.
std::string area_table(const search_result& r);
// The search as JSON: the space, every point's figures, each mode's answer.
nlohmann::ordered_json search_json(const search_result& r, const design_frames& frames);
// SQNR against sample width, one curve per mode, the target as a line; with
// `area`, SQNR against the streaming core's LUTs beside it, the front ringed.
std::string search_svg(const search_result& r, const std::string& title, bool area = false);
