// Frames from an input file: the console program's number grammar and its
// rules, 2 N numbers (real, imaginary of samples 0 to N-1) a frame, any
// number of frames. The line of every number is kept, so that a message can
// send the user to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class frame_read { frame, end, bad };

struct frame_reader {
    std::FILE* file = nullptr;
    uint32_t points = 0;          // N: samples a frame
    uint64_t frames = 0;          // whole frames read so far
    std::string text;             // the last token
    uint64_t line = 1;            // the line the reader is on
    std::vector<uint64_t> lines;  // the line of each of the 2 N numbers of the last frame
};

// A reader of frames of n samples from an open file.
frame_reader make_frame_reader(std::FILE* file, uint32_t n);

// N samples into re and im; `message` names the line, frame, sample and
// part of bad data.
frame_read read_frame(frame_reader& r, float* re, float* im, std::string& message);

// "line L: frame F, sample S, real part" for number k (2 S + part) of the
// frame just read: where a message about that value points.
std::string where_in_file(const frame_reader& r, int k);
