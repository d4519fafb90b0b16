#include "batch/frame_reader.h"

#include <cerrno>
#include <cstring>

#include "formats/input_file.h"

frame_read read_frame(frame_reader& r, float re[16], float im[16], std::string& message)
{
    const std::string frame = "frame " + std::to_string(r.frames) + ", ";
    for (uint64_t k = 0; k < 32; ++k) {
        float v = 0.0f;
        errno = 0;
        const number_status st = read_number(r.file, v, r.text);
        if (st == number_status::end_of_file && std::ferror(r.file)) {
            message = std::string("cannot read the input file: ") + std::strerror(errno ? errno : EIO);
            return frame_read::bad;
        }
        if (st == number_status::end_of_file && k == 0) {
            if (r.frames > 0)
                return frame_read::end;
            message = "the input file holds no numbers; a frame is 32 numbers, real and imaginary part of 16 samples";
            return frame_read::bad;
        }
        if (st == number_status::end_of_file) {
            message = frame + "sample " + std::to_string(k / 2) + ", " + (k % 2 ? "imaginary" : "real") +
                      " part: missing (the file ends after " + std::to_string(32 * r.frames + k) +
                      " numbers, not a whole number of 32-number frames)";
            return frame_read::bad;
        }
        if (st != number_status::ok) {
            message = frame + describe_bad_number(st, k, r.text);
            return frame_read::bad;
        }
        if (k % 2)
            im[k / 2] = v;
        else
            re[k / 2] = v;
    }
    ++r.frames;
    return frame_read::frame;
}
