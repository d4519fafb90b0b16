// Which files a vector set holds. A user picks the formats (--formats); the
// summary and the two testbench headers come with every set. Every name a
// set may hold is listed here, so that an earlier set can be told from a
// folder that holds other things.
#pragma once

#include <string>
#include <vector>

#include "batch/vector_files.h"

struct set_formats {
    bool hex = true;     // input.hex, output.hex (or the four split files): $readmemh words
    bool csv = true;     // vectors.csv: every image of every sample, one row per sample
    bool jsonl = true;   // frames.jsonl: one JSON record per frame (wraps, accuracy)
    bool bin = false;    // vectors.bin and vectors.bin.json: raw little-endian words and their description
};

constexpr const char* default_formats = "hex,csv,jsonl";

// "hex,csv,jsonl,bin" in any order and combination, at least one. False
// with a message naming the word that is none of them.
bool parse_formats(const std::string& text, set_formats& f, std::string& error);
std::vector<std::string> format_names(const set_formats& f);

constexpr const char* summary_file = "summary.json";
constexpr const char* records_file = "frames.jsonl";
constexpr const char* binary_file = "vectors.bin";
constexpr const char* binary_sidecar_file = "vectors.bin.json";
constexpr const char* svh_file = "vectors.svh";
constexpr const char* vh_file = "vectors.vh";

// The files of a set of these formats and this layout, summary.json last.
std::vector<std::string> set_file_names(const set_formats& f, const vector_layout& l);
// Every name any set of this tool holds, whatever its formats and packing.
std::vector<std::string> every_set_file_name();
