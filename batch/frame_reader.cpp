/*
 * Cuts a text stream into white-space separated tokens and gathers every 2 N parsed numbers into
 * one frame of N complex samples. read_frame draws each token through read_token, which leaves the
 * verdict on its text to parse_number, and files the values alternately under re and im. The
 * frame_reader carries the position between calls: the current line, the count of whole frames and
 * the line of each number, from which the messages are built.
 */
#include "batch/frame_reader.h"

#include <cerrno>
#include <cstring>

#include "formats/input_file.h"

namespace {

// As the console program's reader: a longer token is no number of the
// grammar, and a binary file cannot grow one without bound.
constexpr std::size_t max_token = 4096;

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next white-space separated token, counting the lines it passes.
number_status read_token(frame_reader& r, float& value)
{
    r.text.clear();
    int c;
    while ((c = std::getc(r.file)) != EOF && is_space(c))
        r.line += c == '\n';
    if (c == EOF)
        return number_status::end_of_file;
    while (c != EOF && !is_space(c) && r.text.size() < max_token) {
        r.text += static_cast<char>(c);
        c = std::getc(r.file);
    }
    if (c != EOF && is_space(c))
        std::ungetc(c, r.file);  // its line is counted when the next token is sought
    return parse_number(r.text, value);
}

std::string part_name(int k) { return "sample " + std::to_string(k / 2) + (k % 2 ? ", imaginary part" : ", real part"); }

}  // namespace

std::string where_in_file(const frame_reader& r, int k)
{
    // read_frame has already counted the frame, hence frames - 1; this holds only after a frame
    // was read whole. Number k = 5 is sample 2, imaginary part.
    return "line " + std::to_string(r.lines[k]) + ": frame " + std::to_string(r.frames - 1) + ", " + part_name(k);
}

frame_reader make_frame_reader(std::FILE* file, uint32_t n)
{
    frame_reader r;
    r.file = file;
    r.points = n;
    r.lines.assign(2 * std::size_t{n}, 0);
    return r;
}

frame_read read_frame(frame_reader& r, float* re, float* im, std::string& message)
{
    const int numbers = 2 * static_cast<int>(r.points);
    const std::string frame = "frame " + std::to_string(r.frames) + ", ";
    for (int k = 0; k < numbers; ++k) {
        float v = 0.0f;
        // Cleared so that a read error reports its own cause and not one left by an earlier call;
        // EIO stands in when none is set.
        errno = 0;
        const number_status st = read_token(r, v);
        r.lines[k] = r.line;
        if (st == number_status::end_of_file && std::ferror(r.file)) {
            message = std::string("cannot read the input file: ") + std::strerror(errno ? errno : EIO);
            return frame_read::bad;
        }
        // Ending before a frame's first number is a normal end once a frame has been read, but an
        // error in a file without numbers.
        if (st == number_status::end_of_file && k == 0) {
            if (r.frames > 0)
                return frame_read::end;
            message = "the input file holds no numbers; a frame is " + std::to_string(numbers) +
                      " numbers, real and imaginary part of " + std::to_string(r.points) + " samples";
            return frame_read::bad;
        }
        const std::string where = "line " + std::to_string(r.line) + ": " + frame;
        if (st == number_status::end_of_file) {
            // With 4 samples a frame, 2 whole frames and k = 3, the file held 8 * 2 + 3 = 19
            // numbers.
            message = where + part_name(k) + ": missing (the file ends after " +
                      std::to_string(numbers * r.frames + static_cast<uint64_t>(k)) + " numbers, not a whole number of " +
                      std::to_string(numbers) + "-number frames)";
            return frame_read::bad;
        }
        if (st != number_status::ok) {
            message = where + describe_bad_number(st, static_cast<uint64_t>(k), r.text);
            return frame_read::bad;
        }
        if (k % 2)
            im[k / 2] = v;
        else
            re[k / 2] = v;
    }
    // Counted only when whole; a bad frame may already have overwritten part of re and im.
    ++r.frames;
    return frame_read::frame;
}
