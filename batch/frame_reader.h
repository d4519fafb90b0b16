// Frames from an input file: the console program's number grammar and its
// rules, 2 N numbers (real, imaginary of samples 0 to N-1) a frame, any
// number of frames. The line of every number is kept, so that a message can
// send the user to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "batch/frame.h"

enum class frame_read { frame, end, bad };

struct frame_reader {
    std::FILE* file = nullptr;
    uint64_t frames = 0;                  // whole frames read so far
    std::string text;                     // the last token
    uint64_t line = 1;                    // the line the reader is on
    uint64_t lines[2 * frame_points] = {};  // the line of each number of the last frame
};

// `message` names the line, frame, sample and part of bad data.
frame_read read_frame(frame_reader& r, float re[frame_points], float im[frame_points], std::string& message);

// "line L: frame F, sample S, real part" for number k (2 S + part) of the
// frame just read: where a message about that value points.
std::string where_in_file(const frame_reader& r, int k);
