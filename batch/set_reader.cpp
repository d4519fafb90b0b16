/*
 * Opens an existing vector set for reading. read_vector_set parses summary.json and checks the
 * fields it depends on, then fills a vector_set; the open_set functions use its packing, widths
 * and file lists to open a stream of words from the spectrum, from one rank or from the spectrum
 * before reordering. It must have returned true before they are called, as they don't check those
 * fields again. Failures come back as false with a message in error, and source receives the file
 * names for later messages.
 */
#include "batch/set_reader.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "batch/formats.h"
#include "fft/datapath.h"
#include "fft/ranks.h"

namespace {

using json = nlohmann::json;

// Asks the summary's list of files, not the disk: a listed file that has been deleted still counts
// here, and it is left to the open call to find out.
bool has(const vector_set& s, const std::string& name)
{
    return std::find(s.files.begin(), s.files.end(), name) != s.files.end();
}

std::string in_set(const vector_set& s, const std::string& name) { return s.dir + "/" + name; }

// Anything but an array gives an empty list, and elements that are no strings are dropped. A
// damaged list therefore comes out too short, which the check of the rank files relies on.
std::vector<std::string> strings(const json& j)
{
    std::vector<std::string> out;
    if (j.is_array())
        for (const json& v : j)
            if (v.is_string())
                out.push_back(v.get<std::string>());
    return out;
}

// One file of packed words, or the re and im pair.
bool open_named(const vector_set& s, const std::vector<std::string>& names, word_stream& w, std::string& source,
                std::string& error)
{
    // The number of names decides the form: two are a split pair, re first, and one is a file of
    // packed words.
    if (names.size() == 2) {
        source = in_set(s, names[0]) + " and " + names[1];
        return open_split_words(w, in_set(s, names[0]), in_set(s, names[1]), s.part_bits, s.points, error);
    }
    // Needs at least one name, since at() throws on an empty list. The check in read_vector_set
    // ensures this for the rank and reversed lists.
    source = in_set(s, names.at(0));
    return open_hex_words(w, source, s.packing, s.part_bits, s.points, error);
}

}  // namespace

bool read_vector_set(const std::string& dir, vector_set& s, std::string& error)
{
    // Clears what an earlier read left in s; the rank lists are appended to below and would
    // otherwise grow.
    s = vector_set{};
    s.dir = dir;
    // Trailing slashes go, so joined paths have a single one: "sets/a//" becomes "sets/a". The
    // size test keeps "/" itself.
    while (s.dir.size() > 1 && s.dir.back() == '/')
        s.dir.pop_back();
    const std::string path = s.dir + "/summary.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": no such file: " + dir + " is not a vector set (fft-vectors writes summary.json in every set)";
        return false;
    }
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next test.
    const json j = json::parse(in, nullptr, false);
    const std::string not_set = path + ": not the summary of a vector set";
    // The order of these tests matters: j is const, and indexing a const object with a key it
    // lacks is undefined, so contains comes first.
    if (!j.is_object() || !j.contains("tool") || !j["tool"].is_string() ||
        (j["tool"] != set_tool && j["tool"] != earlier_set_tool)) {
        error = not_set + " (no \"tool\": \"" + set_tool + "\")";
        return false;
    }
    s.tool = j["tool"].get<std::string>();
    s.version = j.value("version", "");
    // Reads a required count. Negative numbers and ones written with a fraction, even 16.0, are
    // not unsigned in the parser's terms and are refused.
    const auto number = [&](const char* key, uint64_t& v) {
        if (!j.contains(key) || !j[key].is_number_unsigned()) {
            error = not_set + " (\"" + key + "\" is missing or no count)";
            return false;
        }
        v = j[key].get<uint64_t>();
        return true;
    };
    uint64_t n = 0;
    if (!number("n", n) || !number("frames", s.frames))
        return false;
    // The upper limit is tested on the 64-bit value before the cast: 2^32 + 1024 would otherwise
    // be cut to 1024 and pass.
    if (n > max_points || !is_supported_points(static_cast<uint32_t>(n))) {
        error = not_set + " (N = " + std::to_string(n) + ")";
        return false;
    }
    s.points = static_cast<uint32_t>(n);
    s.ranks = rank_count(s.points);
    const std::string packing = j.value("packing", "");
    if (!parse_packing(packing, s.packing)) {
        error = not_set + " (packing \"" + packing + "\")";
        return false;
    }
    // Optional: without it part_bits keeps its default from vector_set. A width that is present
    // must be from 2 to 32 bits.
    if (j.contains("output") && j["output"].is_object() && j["output"].contains("part_bits")) {
        const json& bits = j["output"]["part_bits"];
        if (!bits.is_number_unsigned() || bits.get<uint64_t>() < 2 || bits.get<uint64_t>() > 32) {
            error = not_set + " (its output parts are " + bits.dump() + " bits)";
            return false;
        }
        s.part_bits = static_cast<int>(bits.get<uint64_t>());
    }
    // A set of another datapath than the default describes it, its words'
    // fraction bits among the registers.
    if (j.contains("datapath") && j["datapath"].is_object() && j["datapath"].contains("registers") &&
        j["datapath"]["registers"].is_object()) {
        // A registers object without the field means 15 fraction bits; with no registers at all,
        // the default in vector_set stands.
        const json& f = j["datapath"]["registers"].value("fraction_bits", json(15));
        if (!f.is_number_unsigned() || f.get<uint64_t>() > 31) {
            error = not_set + " (its words have " + f.dump() + " fraction bits)";
            return false;
        }
        s.fraction_bits = static_cast<int>(f.get<uint64_t>());
    }
    s.formats = j.contains("formats") ? strings(j["formats"]) : std::vector<std::string>{};
    s.files = j.contains("files") ? strings(j["files"]) : std::vector<std::string>{};
    // A set without this object is still valid: its lists stay empty, and open_set_rank and
    // open_set_reversed report that when asked.
    if (j.contains("rank_vectors") && j["rank_vectors"].is_object()) {
        const json& r = j["rank_vectors"];
        if (r.contains("ranks") && r["ranks"].is_array())
            for (const json& names : r["ranks"])
                s.rank_files.push_back(strings(names));
        if (r.contains("reversed"))
            s.reversed_files = strings(r["reversed"]);
        const std::size_t per = s.packing == word_packing::split ? 2 : 1;
        // One entry for each rank, with two names apiece when split and one otherwise, and as many
        // for the reversed spectrum. At N = 1024 with split packing that is five pairs and one
        // more pair. Later code indexes these lists on the strength of this check.
        const bool whole = s.rank_files.size() == s.ranks && s.reversed_files.size() == per &&
                           std::all_of(s.rank_files.begin(), s.rank_files.end(),
                                       [&](const std::vector<std::string>& f) { return f.size() == per; });
        if (!whole) {
            error = not_set + " (its \"rank_vectors\" do not name " + std::to_string(s.ranks) + " ranks of files)";
            return false;
        }
    }
    return true;
}

bool open_set_spectrum(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    // Built just to ask for the file names, so the default input width stands in for the set's
    // own.
    const vector_layout l{s.packing, default_input_bits, s.points, s.ranks};
    const std::vector<std::string> hex = hex_file_names(l);
    // The second half of the names are the outputs: the last two of four when split, the last one
    // of two when packed.
    const std::vector<std::string> output(hex.begin() + static_cast<std::ptrdiff_t>(hex.size() / 2), hex.end());
    // Hex is tried first, then binary, then CSV, so a set with several formats is read from the
    // first of these it lists. For a split pair, finding the re file listed is enough to choose
    // hex.
    if (has(s, output[0]))
        return open_named(s, output, w, source, error);
    if (has(s, binary_file)) {
        source = in_set(s, binary_file);
        return open_binary_words(w, source, s.points, error);
    }
    if (has(s, csv_file)) {
        source = in_set(s, csv_file);
        return open_csv_words(w, source, s.packing, s.part_bits, s.points, error);
    }
    // The message lists the formats the set does have, such as "jsonl", or "none" when the summary
    // names no formats.
    error = s.dir + " holds no words of its spectrum (formats " +
            (s.formats.empty() ? std::string("none") : [&] {
                std::string f;
                for (const std::string& x : s.formats)
                    f += (f.empty() ? "" : ",") + x;
                return f;
            }()) +
            "): make it with --formats hex, bin or csv";
    return false;
}

bool open_set_rank(const vector_set& s, uint32_t rank, word_stream& w, std::string& source, std::string& error)
{
    // Ranks count from 0. The same message serves a set made without rank files, whose list is
    // empty, and a rank number past the last one.
    if (rank >= s.rank_files.size()) {
        error = s.dir + " holds no words after the ranks: make the set with fft-vectors --ranks";
        return false;
    }
    return open_named(s, s.rank_files[rank], w, source, error);
}

bool open_set_reversed(const vector_set& s, word_stream& w, std::string& source, std::string& error)
{
    // The reversed list is empty exactly when the summary had no rank_vectors object, as a partial
    // one is refused on reading.
    if (s.reversed_files.empty()) {
        error = s.dir + " holds no spectrum before the reordering: make the set with fft-vectors --ranks";
        return false;
    }
    return open_named(s, s.reversed_files, w, source, error);
}
