// frames.jsonl: one JSON object a line for every frame, in frame order: its
// kind, its wraps and, when measured, its accuracy figures. Each line is a
// whole JSON document, so a reader streams a set of any size line by line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "batch/frame.h"
#include "batch/output_set.h"

struct record_writer {
    set_file* file = nullptr;
};

bool open_frame_records(record_writer& w, output_set& set, std::string& error);

// {"frame", "stimulus" (frames of a stimulus), "wrapped", "adder_wraps",
// "multiplier_wraps", "adder_butterflies", "multiplier_butterflies"}; the
// caller adds what else it measured.
nlohmann::ordered_json frame_record(const batch_frame& f);
void write_frame_record(record_writer& w, const nlohmann::ordered_json& record);
// The line of a record as write_frame_record writes it, for a worker to make
// and the writer to write in frame order.
std::string frame_record_line(const nlohmann::ordered_json& record);
void write_frame_record_line(record_writer& w, const std::string& line);
