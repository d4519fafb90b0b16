// frames.jsonl: one JSON object a line for every frame, in frame order: its
// kind, its wraps and, when measured, its accuracy figures. Each line is a
// whole JSON document, so a reader streams a set of any size line by line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "analysis/metrics.h"
#include "batch/frame.h"
#include "batch/output_set.h"

struct record_writer {
    set_file* file = nullptr;
};

bool open_frame_records(record_writer& w, output_set& set, std::string& error);

// One frame's record, made once by each worker and filled in for every
// frame: {"frame", "stimulus" (frames of a stimulus), "wrapped",
// "adder_wraps", "multiplier_wraps", "adder_butterflies",
// "multiplier_butterflies", "exponent" (block floating point), "accuracy"
// (when measured)}. The library's destructor of an array or object that
// holds anything allocates (it flattens the tree onto a vector first), so a
// record made and dropped each frame could fail inside a destructor when
// memory runs out, and that ends the process. Here values are only assigned
// to members that are there (growing a list can fail, and that is an
// ordinary exception), and the record is taken apart from its leaves up, so
// that every container is empty when it is destroyed.
struct frame_record {
    nlohmann::ordered_json record;
    nlohmann::ordered_json *frame = nullptr, *stimulus = nullptr, *wrapped = nullptr, *adder_wraps = nullptr,
                           *multiplier_wraps = nullptr, *adder_butterflies = nullptr,
                           *multiplier_butterflies = nullptr, *exponent = nullptr, *accuracy = nullptr;
    frame_record(bool from_stimulus, bool with_exponent, bool with_accuracy);
    frame_record(const frame_record&) = delete;
    frame_record& operator=(const frame_record&) = delete;
    ~frame_record();
};

// The frame's line, appended to `out`; `figures` null without the accuracy
// figures.
void write_frame_record(frame_record& r, const batch_frame& f, const frame_accuracy* figures, std::string& out);
