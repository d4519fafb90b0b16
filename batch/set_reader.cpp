/*
 * Turns a set's directory into a filled vector_set, then opens one kind of its words as a
 * word_stream. read_vector_set parses summary.json and refuses values the openers could not use;
 * check_vector_set runs the same reading between the two manifest steps. The open_set functions
 * take the vector_set as it stands, so one of those two must have succeeded first. They choose a
 * file by the names the summary lists, and a refusal for a form the set lacks says how to make it
 * or why there is none.
 */
#include "batch/set_reader.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "batch/formats.h"
#include "batch/json_fields.h"
#include "batch/set_manifest.h"
#include "fft/datapath.h"
#include "fft/ranks.h"

namespace {

using json = nlohmann::json;

// A summary is a few hundred kilobytes at 4096 points with every figure.
constexpr std::size_t max_summary_bytes = std::size_t{64} << 20;

// Looks in the summary's list, not on the disk: an unlisted file counts as absent, and a listed
// one can still fail to open.
bool has(const vector_set& s, const std::string& name)
{
    return std::find(s.files.begin(), s.files.end(), name) != s.files.end();
}

std::string in_set(const vector_set& s, const std::string& name) { return s.dir + "/" + name; }

// One file of packed words, or the re and im pair.
bool open_named(const vector_set& s, const std::vector<std::string>& names, int bits, word_stream& w,
                std::string& source, std::string& error)
{
    // The number of names alone tells a pair from a packed file. `bits` is the width of one part
    // in both cases.
    if (names.size() == 2) {
        source = in_set(s, names[0]) + " and " + names[1];
        return open_split_words(w, in_set(s, names[0]), in_set(s, names[1]), bits, s.points, error);
    }
    // at() throws on an empty list instead of reading past it; read_vector_set has already held
    // the rank and reversed lists to one or two names.
    source = in_set(s, names.at(0));
    return open_hex_words(w, source, s.packing, bits, s.points, error);
}

// vectors.bin with its description: the records are those the summary
// says, or the set is damaged.
bool open_binary(const vector_set& s, bool input, word_stream& w, std::string& source, std::string& error)
{
    source = in_set(s, binary_file);
    // Without a listed sidecar there is nothing to compare, and the file is opened on the
    // summary's figures alone.
    if (has(s, binary_sidecar_file)) {
        const std::string path = in_set(s, binary_sidecar_file);
        json j;
        uint64_t n = 0, frames = 0, record = 0;
        std::string fault;
        if (!read_json_file(path, max_summary_bytes, j, error))
            return false;
        if (!j.is_object() || !json_count(j, "n", n, true, fault) || !json_count(j, "frames", frames, true, fault) ||
            !json_count(j, "record_bytes", record, true, fault)) {
            // `fault` is still empty when the text is valid JSON but no object, since the field
            // readers are then not reached.
            error = path + ": not the description of vectors.bin (" + (fault.empty() ? "no object" : fault) + ")";
            return false;
        }
        // A record is 16 bytes a point, 256 at 16 points; the 64-bit constant widens the product
        // before it is taken.
        if (n != s.points || frames != s.frames || record != uint64_t{16} * s.points) {
            error = path + " says " + std::to_string(frames) + " frames of " + std::to_string(n) + " points (" +
                    std::to_string(record) + "-byte records), summary.json " + std::to_string(s.frames) +
                    " frames of " + std::to_string(s.points) + ": the set is damaged";
            return false;
        }
    }
    return open_binary_words(w, source, s.points, input, error);
}

std::string formats_text(const vector_set& s)
{
    std::string f;
    for (const std::string& x : s.formats)
        f += (f.empty() ? "" : ",") + x;
    return f.empty() ? "none" : f;
}

}  // namespace

bool read_vector_set(const std::string& dir, vector_set& s, std::string& error)
{
    // Starting from the defaults drops what an earlier set left in `s`, and gives the optional
    // fields the values they keep when the summary is silent. After a failure `s` may be partly
    // filled.
    s = vector_set{};
    s.dir = dir;
    // "sets/a//" becomes "sets/a", so joined paths have one slash; the size test keeps "/" from
    // becoming empty.
    while (s.dir.size() > 1 && s.dir.back() == '/')
        s.dir.pop_back();
    const std::string path = s.dir + "/summary.json";
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined gives false and is
    // reported as missing.
    if (!std::filesystem::exists(path, ec)) {
        error = path + ": no such file: " + dir + " is not a vector set (fft-vectors writes summary.json in every set)";
        return false;
    }
    json j;
    if (!read_json_file(path, max_summary_bytes, j, error))
        return false;
    const std::string not_set = path + ": not the summary of a vector set";
    std::string fault;
    // Returns false so that a check can set the message and leave in one statement; part_bits
    // below relies on this too.
    const auto refuse = [&](const std::string& why) {
        error = not_set + " (" + why + ")";
        return false;
    };
    if (!j.is_object() || !json_text(j, "tool", s.tool, true, fault) ||
        (s.tool != set_tool && s.tool != earlier_set_tool))
        return refuse("no \"tool\": \"" + std::string(set_tool) + "\"");
    uint64_t n = 0;
    std::string packing;
    const json *input = nullptr, *output = nullptr, *datapath = nullptr, *ranks = nullptr;
    if (!json_text(j, "version", s.version, false, fault) || !json_count(j, "n", n, true, fault) ||
        !json_count(j, "frames", s.frames, true, fault) || !json_text(j, "packing", packing, true, fault) ||
        !json_texts(j, "formats", s.formats, false, fault) || !json_texts(j, "files", s.files, false, fault) ||
        !json_object(j, "input", input, false, fault) || !json_object(j, "output", output, false, fault) ||
        !json_object(j, "datapath", datapath, false, fault) || !json_object(j, "rank_vectors", ranks, false, fault))
        return refuse(fault);
    // The bound is tested on the 64-bit value first, because the cast would cut 2^32 + 16 down to
    // 16 and let it pass.
    if (n > max_points || !is_supported_points(static_cast<uint32_t>(n)))
        return refuse("N = " + std::to_string(n));
    s.points = static_cast<uint32_t>(n);
    // Derived from N, not read from the summary, so the rank file lists below can be checked
    // against it.
    s.ranks = rank_count(s.points);
    if (!parse_packing(packing, s.packing))
        return refuse("packing \"" + packing + "\"");
    // Begins with the default already in `bits`, which stands when the object or its field is
    // absent. The range 2 to 32 is tested before narrowing to int, so a huge count cannot wrap
    // into it.
    const auto part_bits = [&](const json* o, const char* what, int& bits) {
        uint64_t b = static_cast<uint64_t>(bits);
        if (o && !json_count(*o, "part_bits", b, false, fault))
            return refuse(std::string(what) + " " + fault);
        if (b < 2 || b > 32)
            return refuse(std::string("its ") + what + " parts are " + std::to_string(b) + " bits");
        bits = static_cast<int>(b);
        return true;
    };
    if (!part_bits(output, "output", s.part_bits) || !part_bits(input, "input", s.input_part_bits))
        return false;
    // A set of another datapath than the default describes it, its words'
    // fraction bits among the registers.
    const json* registers = nullptr;
    // Holds the default of 15 unless both the datapath and its registers are described and give
    // another figure.
    uint64_t fraction = static_cast<uint64_t>(s.fraction_bits);
    if (datapath && (!json_object(*datapath, "registers", registers, false, fault) ||
                     (registers && !json_count(*registers, "fraction_bits", fraction, false, fault))))
        return refuse("datapath " + fault);
    if (fraction > 31)
        return refuse("its words have " + std::to_string(fraction) + " fraction bits");
    s.fraction_bits = static_cast<int>(fraction);
    // The list stays empty for a set without the file, which is how open_set_exponents knows to
    // refuse.
    if (has(s, exponents_file))
        s.exponents_files = {exponents_file};
    if (ranks) {
        const json* per_rank = nullptr;
        // contains() must come before the [] lookup: on a const json object, [] with a missing key
        // is undefined behaviour. The condition also sets `per_rank`, which the loop uses only
        // once it is known to be an array.
        if (!json_texts(*ranks, "reversed", s.reversed_files, false, fault) || !ranks->contains("ranks") ||
            !(per_rank = &(*ranks)["ranks"])->is_array())
            return refuse("its \"rank_vectors\" " + (fault.empty() ? std::string("have no \"ranks\" array") : fault));
        for (const json& names : *per_rank) {
            std::vector<std::string> files;
            if (!json_strings(names, "ranks", files, fault))
                return refuse("its \"rank_vectors\" " + fault);
            s.rank_files.push_back(files);
        }
        // Split packing takes two files for each rank and for the reversed spectrum, other
        // packings one. Requiring exactly that lets open_set_rank index by rank and open_named go
        // by the number of names.
        const std::size_t per = s.packing == word_packing::split ? 2 : 1;
        const bool whole = s.rank_files.size() == s.ranks && s.reversed_files.size() == per &&
                           std::all_of(s.rank_files.begin(), s.rank_files.end(),
                                       [&](const std::vector<std::string>& f) { return f.size() == per; });
        if (!whole)
            return refuse("its \"rank_vectors\" do not name " + std::to_string(s.ranks) + " ranks of files");
    }
    return true;
}

bool check_vector_set(const std::string& dir, vector_set& s, std::string& note, std::string& error)
{
    bool present = false;
    std::vector<std::string> names;
    // The order matters: the first step fills `present` and `names`, the reading fills `s.files`,
    // and the last compares them. && stops at the first failure, so its message is the one left in
    // `error`, and `note` is passed to the last step alone.
    return check_manifest_files(dir, present, names, error) && read_vector_set(dir, s, error) &&
           check_manifest_lists(s.dir, present, names, s.files, note, error);
}

bool open_set_spectrum(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    const vector_layout l{s.packing, default_input_bits, s.points, s.ranks};
    const std::vector<std::string> hex = hex_file_names(l);
    // The list has the input's names in its first half and the output's in its second: of four
    // names, the last two are taken here and the first two by open_set_input.
    const std::vector<std::string> output(hex.begin() + static_cast<std::ptrdiff_t>(hex.size() / 2), hex.end());
    // Only the first name of a pair is looked up; a missing second file shows when the pair is
    // opened.
    if (has(s, output[0]))
        return open_named(s, output, s.part_bits, w, source, error);
    // The flag picks which words of the binary records are read: false for the spectrum, true for
    // the input.
    if (has(s, binary_file))
        return open_binary(s, false, w, source, error);
    if (has(s, csv_file)) {
        source = in_set(s, csv_file);
        return open_csv_words(w, source, s.packing, s.part_bits, s.points, error);
    }
    error = s.dir + " holds no words of its spectrum (formats " + formats_text(s) +
            "): make it with --formats hex, bin or csv";
    return false;
}

bool open_set_input(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    vector_layout l{s.packing, s.input_part_bits, s.points, s.ranks};
    const std::vector<std::string> hex = hex_file_names(l);
    const std::vector<std::string> input(hex.begin(), hex.begin() + static_cast<std::ptrdiff_t>(hex.size() / 2));
    if (has(s, input[0]))
        return open_named(s, input, s.input_part_bits, w, source, error);
    // The CSV file is not tried for input, so a set made with csv alone opens its spectrum but not
    // its input.
    if (has(s, binary_file))
        return open_binary(s, true, w, source, error);
    error = s.dir + " holds no input words (its formats: " + formats_text(s) + "): make it with formats hex or bin";
    return false;
}

bool open_set_wraps(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    if (!has(s, records_file)) {
        error = s.dir + " holds no frames.jsonl, the records of each frame's wraps (its formats: " + formats_text(s) +
                "): make it with formats jsonl";
        return false;
    }
    source = in_set(s, records_file);
    return open_record_flags(w, source, error);
}

bool open_set_exponents(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    if (s.exponents_files.empty()) {
        error = s.dir + " holds no exponents: its datapath's scaling is the same for every frame";
        return false;
    }
    source = in_set(s, s.exponents_files[0]);
    return open_scalar_words(w, source, exponent_bits, "exponent", error);
}

bool open_set_rank(const vector_set& s, uint32_t rank, word_stream& w, std::string& source, std::string& error)
{
    // One test covers a set without rank files, whose list is empty, and a rank past the last.
    // Ranks count from 0: with two listed, 0 and 1 pass.
    if (rank >= s.rank_files.size()) {
        error = s.dir + " holds no words after the ranks: make the set with fft-vectors --ranks";
        return false;
    }
    return open_named(s, s.rank_files[rank], s.part_bits, w, source, error);
}

bool open_set_reversed(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    // After a successful reading this list and rank_files are both filled or both empty, as the
    // same check accepts them together.
    if (s.reversed_files.empty()) {
        error = s.dir + " holds no spectrum before the reordering: make the set with fft-vectors --ranks";
        return false;
    }
    return open_named(s, s.reversed_files, s.part_bits, w, source, error);
}
