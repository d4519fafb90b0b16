#include "batch/set_size.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "analysis/aggregate.h"

namespace {

uint64_t decimal_digits(uint64_t v)
{
    uint64_t d = 1;
    for (; v >= 10; v /= 10)
        ++d;
    return d;
}

// The decimal digits of a part of `bits` bits, its sign among them.
uint64_t part_digits(int bits) { return static_cast<uint64_t>(std::ceil((bits - 1) * std::log10(2.0))) + 1; }

// Characters of a hex word, its newline among them.
uint64_t hex_word(int bits) { return static_cast<uint64_t>((bits + 3) / 4) + 1; }

// The bytes of one frame in each file of the formats.
uint64_t frame_bytes(const vector_layout& l, const set_formats& f, uint64_t frames, bool accuracy)
{
    const uint64_t n = l.points;
    const bool split = l.packing == word_packing::split;
    const auto words = [&](int part_bits) {
        return split ? 2 * n * hex_word(part_bits) : n * hex_word(2 * part_bits);
    };
    uint64_t bytes = 0;
    if (f.hex)
        bytes += words(l.input_part_bits) + words(l.output_part_bits);
    if (f.csv)
        // frame, bin, four floats (the shortest that reads back: up to 12
        // characters with the sign, fewer for round values), four integers,
        // nine commas and a newline
        bytes += n * (decimal_digits(frames) + decimal_digits(n) + 4 * 12 + 2 * part_digits(l.input_part_bits) +
                      2 * part_digits(l.output_part_bits) + 10);
    if (f.jsonl)
        bytes += accuracy ? 420 : 140;  // a record without wraps; its accuracy objects
    if (f.bin)
        bytes += 16 * n;
    if (f.ranks)
        bytes += (l.ranks + 1) * words(l.output_part_bits);
    if (f.trace)
        bytes += n / 4 * l.ranks * 48;  // a butterfly's inputs, a line each
    if (accuracy)
        bytes += figure_record_bytes;
    return bytes;
}

// What every set holds whatever its frames: the headers, the ROM files, the
// summary, the hex files' comments.
constexpr uint64_t fixed_bytes = 64 * 1024;

uint64_t saturating_product(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

uint64_t estimate_set_bytes(const vector_layout& l, const set_formats& f, uint64_t frames, bool accuracy)
{
    const uint64_t files = saturating_product(frame_bytes(l, f, frames, accuracy), frames);
    return files > UINT64_MAX - fixed_bytes ? UINT64_MAX : files + fixed_bytes;
}

bool free_bytes_at(const std::string& path, uint64_t& bytes, std::string& error)
{
    if (const char* fake = std::getenv("FFT16_TEST_FREE_BYTES"); fake && *fake) {
        char* end = nullptr;
        errno = 0;
        bytes = std::strtoull(fake, &end, 10);
        if (errno == 0 && *end == '\0')
            return true;
        error = "FFT16_TEST_FREE_BYTES=" + std::string(fake) + " is not a number of bytes";
        return false;
    }
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(path, ec);
    while (!at.empty() && !std::filesystem::exists(at, ec) && at != at.parent_path())
        at = at.parent_path();
    struct statvfs fs {};
    if (::statvfs(at.c_str(), &fs) != 0) {
        error = "cannot tell the free space of " + at.string() + ": " + std::strerror(errno);
        return false;
    }
    bytes = saturating_product(static_cast<uint64_t>(fs.f_bavail), static_cast<uint64_t>(fs.f_frsize));
    return true;
}

std::string byte_size(uint64_t bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 999.95 && u < 6)
        v /= 1000, ++u;
    char buf[32];
    if (u == 0)
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(buf, sizeof buf, v < 9.995 ? "%.2f %s" : v < 99.95 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return buf;
}

std::string size_refusal(const vector_layout& l, const set_formats& f, uint64_t frames, bool accuracy, uint64_t free)
{
    const uint64_t need = estimate_set_bytes(l, f, frames, accuracy);
    if (need <= free)
        return {};
    std::string text = "the set will take up to about " + byte_size(need) + " (" + std::to_string(frames) + " frames, " +
                       byte_size(frame_bytes(l, f, frames, accuracy)) + " a frame), and its disk has " +
                       byte_size(free) + " free";
    // The single formats that fit, as asked otherwise.
    std::vector<std::string> fit;
    for (const char* name : {"hex", "bin", "jsonl", "csv"}) {
        set_formats one = f;  // the files from inside the transform as asked
        std::string ignored;
        parse_formats(name, one, ignored);
        if (const uint64_t b = estimate_set_bytes(l, one, frames, accuracy); b <= free)
            fit.push_back("--formats " + std::string(name) + " (" + byte_size(b) + ")");
    }
    if (!fit.empty()) {
        text += "; these fit: ";
        for (std::size_t k = 0; k < fit.size(); ++k)
            text += (k ? ", " : "") + fit[k];
    }
    if (accuracy && estimate_set_bytes(l, f, frames, false) <= free)
        text += "; --no-accuracy fits (" + byte_size(estimate_set_bytes(l, f, frames, false)) + ")";
    const uint64_t per_frame = frame_bytes(l, f, frames, accuracy);
    if (free > fixed_bytes && per_frame > 0) {
        const uint64_t most = (free - fixed_bytes) / per_frame;
        if (most > 0)
            text += "; or at most " + std::to_string(most) + " frames as asked";
    }
    return text + "; --force-size writes it all the same";
}
