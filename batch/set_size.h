// How large a set will be, before a byte of it is written, and whether the
// disk it goes to has the room: a run of millions of frames is refused up
// front, with what would fit, rather than failing hours later on a full disk.
#pragma once

#include <cstdint>
#include <string>

#include "batch/formats.h"
#include "batch/vector_files.h"

// The bytes of a set of `frames` frames, on the high side: its files (the
// text formats from their longest typical rows: round values write less) and, with the accuracy figures, the
// figures it keeps on the same disk until the end.
uint64_t estimate_set_bytes(const vector_layout& l, const set_formats& f, uint64_t frames, bool accuracy);

// The bytes free to an unprivileged writer on the file system of `path`, or
// of its nearest existing parent. For tests, the environment variable
// FFT16_TEST_FREE_BYTES stands in for the file system's figure.
bool free_bytes_at(const std::string& path, uint64_t& bytes, std::string& error);

// Empty when a set of this estimate fits in `free` bytes; else why not, and
// what would fit: the formats, the frames, the figures left out.
std::string size_refusal(const vector_layout& l, const set_formats& f, uint64_t frames, bool accuracy, uint64_t free);

// 7.0 KB, 70.3 GB: decimal units, three figures.
std::string byte_size(uint64_t bytes);
