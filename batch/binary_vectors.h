// vectors.bin: every frame's words as raw little-endian 32-bit two's
// complement integers, for loaders that want no parsing at all: frame after
// frame, the N input samples (re, im), then the N output bins (re, im) in
// natural order. vectors.bin.json beside it says so, with the widths, the
// frame count and the shape of the array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/frame.h"
#include "batch/output_set.h"
#include "batch/vector_files.h"

struct binary_writer {
    set_file* data = nullptr;
    set_file* sidecar = nullptr;
    uint32_t points = 0;
    uint64_t frames = 0;
};

bool open_binary_vectors(binary_writer& w, output_set& set, uint32_t points, std::string& error);
// One frame's record, into `out` (a worker's, for its frames).
void write_binary_frame(const binary_writer& w, const batch_frame& f, set_text& out);
// Writes vectors.bin.json.
void finish_binary_vectors(binary_writer& w, uint64_t frames, const vector_layout& l, const std::string& version);
