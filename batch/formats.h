// Which files a vector set holds. A user picks the formats (--formats) and
// the files from inside the transform (--trace, --ranks); the ROM files, the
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
    // Not formats but files on request, from inside the transform:
    bool trace = false;  // trace.dat, phase.dat: every butterfly's inputs and phase factors
    bool ranks = false;  // rank<r>.hex, output_reversed.hex: the words after every rank
};

// The name a set's files and summary give the tool that wrote them, whatever
// name it was started under; sets of earlier releases name fft16-vectors.
constexpr const char* set_tool = "fft-vectors";
constexpr const char* earlier_set_tool = "fft16-vectors";

constexpr const char* default_formats = "hex,csv,jsonl";

// "hex,csv,jsonl,bin" in any order and combination, at least one. False
// with a message naming the word that is none of them; trace and ranks are
// left as they were.
bool parse_formats(const std::string& text, set_formats& f, std::string& error);
std::vector<std::string> format_names(const set_formats& f);

constexpr const char* summary_file = "summary.json";
// Written last: every other file's size and SHA-256 (batch/set_manifest.h).
constexpr const char* manifest_file = "manifest.json";
// The datapath the set was made with: its configuration file, every field.
constexpr const char* datapath_file = "datapath.toml";
constexpr const char* records_file = "frames.jsonl";
constexpr const char* binary_file = "vectors.bin";
constexpr const char* binary_sidecar_file = "vectors.bin.json";
constexpr const char* svh_file = "vectors.svh";
constexpr const char* vh_file = "vectors.vh";
constexpr const char* trace_file = "trace.dat";
constexpr const char* phase_file = "phase.dat";

// The files of a set of these formats and this layout (its N among them),
// summary.json last.
std::vector<std::string> set_file_names(const set_formats& f, const vector_layout& l);
// The names of the files any set of this tool holds in some format and
// packing, of every release: the files of the formats, the headers and the
// summary. The other files of a set (the ROM files, the trace and rank files)
// are its own when its summary lists them.
std::vector<std::string> every_set_file_name();
