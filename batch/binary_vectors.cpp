/*
 * Writes frames as fixed-size binary records, with a JSON description of how to read them. Opening
 * registers both files with the output set, each frame then appends its record to a caller's text
 * buffer, and finishing writes the description once the frame count is known. The record layout
 * and the shape in the description must change together.
 */
#include "batch/binary_vectors.h"

#include <nlohmann/json.hpp>

#include "batch/formats.h"

namespace {

constexpr int word_bytes = 4;
constexpr int parts = 2;  // re, im
// input, output
std::size_t record_bytes(uint32_t points) { return std::size_t{2} * points * parts * word_bytes; }

// Byte by byte: the file is little-endian on any host.
unsigned char* put_word(unsigned char* p, int32_t v)
{
    // Shifting the unsigned value yields the two's complement bytes, lowest first: -2 is
    // 0xFFFFFFFE and is stored as FE FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < word_bytes; ++b)
        *p++ = static_cast<unsigned char>(u >> (8 * b));
    return p;
}

}  // namespace

bool open_binary_vectors(binary_writer& w, output_set& set, uint32_t points, std::string& error)
{
    w = binary_writer{};
    w.points = points;
    w.data = add_set_file(set, binary_file, error);
    // The second file is tried only if the first was added, so a non-null sidecar proves that both
    // exist.
    w.sidecar = w.data ? add_set_file(set, binary_sidecar_file, error) : nullptr;
    return w.sidecar != nullptr;
}

void write_binary_frame(const binary_writer& w, const batch_frame& f, set_text& out)
{
    std::string& bytes = out.of(*w.data);
    const std::size_t at = bytes.size();
    // Grows the buffer once per frame and fills it in place, after any records already there. For
    // 16 points a record is 2 * 16 * 2 * 4 = 256 bytes.
    bytes.resize(at + record_bytes(w.points));
    unsigned char* p = reinterpret_cast<unsigned char*>(bytes.data() + at);
    for (const std::vector<cmplx>* v : {&f.input, &f.spectrum})
        for (uint32_t n = 0; n < w.points; ++n) {
            p = put_word(p, (*v)[n].rx);
            p = put_word(p, (*v)[n].ix);
        }
}

void finish_binary_vectors(binary_writer& w, uint64_t frames, const vector_layout& l, const std::string& version)
{
    w.frames = frames;
    using json = nlohmann::ordered_json;
    json j;
    j["tool"] = set_tool;
    j["version"] = version;
    j["file"] = binary_file;
    j["byte_order"] = "little-endian";
    j["word"] = "int32, two's complement";
    j["n"] = w.points;
    j["frames"] = w.frames;
    j["record_bytes"] = record_bytes(w.points);
    // The product of these four sizes, times 4 bytes a word, is the length of the data file.
    j["shape"] = json::array({w.frames, 2, w.points, parts});
    j["axes"] = json::array({"frame", "input, output", "sample or bin", "re, im"});
    j["input"] = json{{"part_bits", l.input_part_bits}, {"fraction_bits", l.fraction_bits},
                      {"format", input_format(l, l.input_part_bits)}};
    j["output"] = json{{"part_bits", l.output_part_bits}, {"fraction_bits", l.fraction_bits},
                       {"format", spectrum_value(l) + " in " + output_format(l) + ", bins in " + bin_order(l)}};
    j["numpy"] = "numpy.fromfile(\"" + std::string(binary_file) + "\", \"<i4\").reshape(" + std::to_string(w.frames) +
                 ", 2, " + std::to_string(w.points) + ", 2)";
    write_text(*w.sidecar, j.dump(2) + "\n");
}
