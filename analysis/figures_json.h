// The accuracy figures as JSON values, for the batch tool's summary. Numbers
// that are not finite are the strings "inf" and "-inf" (an SQNR with no error
// at all) and null (NaN: the gain of an all-zero frame, or a figure over no
// frames).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/sweep.h"

using figures_json_value = nlohmann::ordered_json;

// Nine significant digits: enough to read a gain of 0.99993896 apart from 1.
figures_json_value json_number(double v);

// The per-kind summaries, the per-bin errors, the worst frame, and the sweep
// when one is given.
figures_json_value accuracy_json(const accuracy_batch& batch, const std::vector<sweep_point>* sweep);
// What the figures are measured against: "DFT of the quantised input in long
// double, divided by 16", or the datapath's own reference.
std::string accuracy_reference(const accuracy_batch& batch);

// One frame's figures: {"fixed": {...}, "float": {...}}.
figures_json_value frame_figures_json(const frame_accuracy& f);

// The same members, made once with null values, then given each frame's
// values in place: numbers and strings assigned to members that are there,
// which never makes or drops a container.
void make_frame_figures_json(figures_json_value& j);
void update_frame_figures_json(figures_json_value& j, const frame_accuracy& f);
