// The accuracy figures as JSON text, written by hand so that the tools need
// no JSON library. Numbers that are not finite are written as the strings
// "inf" and "-inf" (an SQNR with no error at all) and as null (NaN: the gain
// of an all-zero frame, or a figure over no frames).
#pragma once

#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/sweep.h"

std::string json_number(double v);

// One JSON object: the per-kind summaries, the per-bin errors, the worst
// frame, and the sweep when one is given. Every line after the first is
// indented by `indent` blanks, so the object can stand as a member of a
// larger document.
std::string accuracy_json(const accuracy_batch& batch, const std::vector<sweep_point>* sweep, int indent);

// One frame's figures as a one-line JSON object {"fixed": {...}, "float": {...}}.
std::string frame_figures_json(const frame_accuracy& f);
