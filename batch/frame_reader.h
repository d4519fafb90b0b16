// Frames from an input file: the console program's number reader and its
// rules, 32 numbers (real, imaginary of samples 0 to 15) a frame, any number
// of frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class frame_read { frame, end, bad };

struct frame_reader {
    std::FILE* file;
    uint64_t frames;   // whole frames read so far
    std::string text;  // the last token
};

// `message` names the frame, sample and part of bad data.
frame_read read_frame(frame_reader& r, float re[16], float im[16], std::string& message);
