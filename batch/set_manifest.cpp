/*
 * Records the size and SHA-256 of the files of a set, and later checks a directory against that
 * record. On writing, measure_files hashes the files named and manifest_text turns the entries
 * into JSON. On checking, check_manifest_files reads the manifest and hashes again, and its
 * `present` and `names` then go to check_manifest_lists, which holds them against the names in
 * summary.json. Hashing runs in parallel, each task writing only to its own index, and the results
 * are judged in list order afterwards.
 */
#include "batch/set_manifest.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "analysis/parallel.h"
#include "batch/formats.h"
#include "batch/json_fields.h"
#include "batch/sha256.h"

namespace {

using json = nlohmann::json;

// A manifest lists a few files of a few lines each.
constexpr std::size_t max_manifest_bytes = std::size_t{1} << 20;

// The files of a set hashed side by side, the largest setting the time;
// eight threads keep a disk busy.
unsigned hashing_threads(unsigned threads)
{
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of one. With 0 asked,
    // 4 cores give 4 threads and 32 give 8; a count the caller names is not capped.
    return threads ? threads : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

// A name of the set's own directory: nothing that reaches out of it.
bool plain_name(const std::string& name)
{
    // A std::string can hold a NUL, but a C path ends there, so the file opened would not be the
    // one named.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool hex_digest(const std::string& s)
{
    // 32 bytes written as 64 lower-case digits. Upper case is refused because digests are later
    // compared as text.
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Entries are appended as they are read, so after a failure the vector may hold the ones before
// the fault; use it only when true is returned.
bool read_manifest(const std::string& path, std::vector<manifest_entry>& entries, std::string& error)
{
    json j;
    if (!read_json_file(path, max_manifest_bytes, j, error))
        return false;
    std::string fault, tool;
    const auto refuse = [&](const std::string& why) {
        error = path + ": not the manifest of a vector set (" + why + ")";
        return false;
    };
    if (!j.is_object() || !json_text(j, "tool", tool, true, fault) || tool != set_tool)
        return refuse("no \"tool\": \"" + std::string(set_tool) + "\"");
    if (!j.contains("files") || !j["files"].is_array())
        return refuse("no \"files\" array");
    for (const json& f : j["files"]) {
        manifest_entry e;
        // An entry that is no object stops before the field readers run, so `fault` is still empty
        // and the message says "no object".
        if (!f.is_object() || !json_text(f, "name", e.name, true, fault) || !json_count(f, "bytes", e.bytes, true, fault) ||
            !json_text(f, "sha256", e.sha256, true, fault))
            return refuse("a file's entry: " + (fault.empty() ? std::string("no object") : fault));
        // Checked before the name is ever joined to a directory. The message shows at most 80
        // bytes of each value, as a manifest can hold very long ones.
        if (!plain_name(e.name) || !hex_digest(e.sha256))
            return refuse("an entry of name \"" + e.name.substr(0, 80) + "\" and sha256 \"" + e.sha256.substr(0, 80) +
                          "\"");
        entries.push_back(e);
    }
    return true;
}

}  // namespace

bool measure_files(const std::string& dir, const std::vector<std::string>& names, unsigned threads,
                   std::vector<manifest_entry>& out, std::string& error)
{
    // Both vectors get their full size before the tasks start, so no element moves while another
    // thread writes.
    out.assign(names.size(), manifest_entry{});
    std::vector<std::string> errors(names.size());
    for_each_parallel(names.size(), hashing_threads(threads), [&](std::size_t k) {
        out[k].name = names[k];
        sha256_file(dir + "/" + names[k], out[k].sha256, out[k].bytes, errors[k]);
    });
    // The error reported is the first in the order of the names, not in time, so the same faults
    // give the same message on every run.
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return false;
        }
    return true;
}

std::string manifest_text(const std::vector<manifest_entry>& entries, const std::string& version)
{
    // ordered_json keeps the keys in the order they are added; plain json would sort them.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const manifest_entry& e : entries)
        files.push_back({{"name", e.name}, {"bytes", e.bytes}, {"sha256", e.sha256}});
    nlohmann::ordered_json j;
    j["tool"] = set_tool;
    j["version"] = version;
    j["about"] = "every file of the set but this one, with its size in bytes and its SHA-256, written when every "
                 "other file was complete";
    j["files"] = files;
    // The replace handler puts a substitute character for bytes that are not valid UTF-8, such as
    // in a file name, where the default would throw.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A directory without a manifest returns true with present = false and no names, so the caller
// must look at `present` before taking true to mean that the files were checked.
bool check_manifest_files(const std::string& dir, bool& present, std::vector<std::string>& names,
                          std::string& error)
{
    const std::string path = dir + "/" + manifest_file;
    std::error_code ec;
    names.clear();
    present = std::filesystem::exists(path, ec);
    if (!present)
        return true;
    std::vector<manifest_entry> want;
    if (!read_manifest(path, want, error))
        return false;
    std::vector<manifest_entry> got(want.size());
    // char and not bool: vector<bool> packs several flags into one byte, and threads setting
    // neighbouring flags would race.
    std::vector<char> readable(want.size());
    for_each_parallel(want.size(), hashing_threads(0), [&](std::size_t k) {
        std::string unused;
        readable[k] = sha256_file(dir + "/" + want[k].name, got[k].sha256, got[k].bytes, unused);
    });
    std::string damage;
    // All faults are collected before returning, so one message names each damaged file. The size
    // is compared before the digest, and only the first difference of a file is given.
    for (std::size_t k = 0; k < want.size(); ++k) {
        names.push_back(want[k].name);
        std::string what;
        if (!readable[k])
            what = want[k].name + ": missing or unreadable (the manifest lists it)";
        else if (got[k].bytes != want[k].bytes)
            what = want[k].name + ": size differs from the manifest (" + std::to_string(got[k].bytes) +
                   " bytes, the manifest says " + std::to_string(want[k].bytes) + ")";
        else if (got[k].sha256 != want[k].sha256)
            what = want[k].name + ": sha256 differs from the manifest";
        if (!what.empty())
            damage += (damage.empty() ? "" : "; ") + what;
    }
    // Also catches an empty "files" array, which read_manifest accepts.
    if (std::find(names.begin(), names.end(), summary_file) == names.end())
        damage += (damage.empty() ? "" : "; ") + std::string(summary_file) + ": the manifest does not list it";
    if (!damage.empty()) {
        error = "the set " + dir + " is damaged: " + damage;
        return false;
    }
    return true;
}

bool check_manifest_lists(const std::string& dir, bool present, const std::vector<std::string>& names,
                          const std::vector<std::string>& listed, std::string& note, std::string& error)
{
    std::string damage;
    for (const std::string& name : listed) {
        // The manifest does not list itself, so for its own name only its presence counts. Other
        // names are looked up only when there is a manifest. The check runs one way: a file in the
        // manifest that summary.json does not list is not reported.
        if (name == manifest_file ? !present : present && std::find(names.begin(), names.end(), name) == names.end())
            damage += (damage.empty() ? "" : "; ") + name +
                      (name == manifest_file ? ": missing (summary.json lists it)"
                                             : ": summary.json lists it, the manifest does not");
    }
    if (!damage.empty()) {
        error = "the set " + dir + " is damaged: " + damage;
        return false;
    }
    // "files whole" rests on check_manifest_files having returned true for the same directory;
    // nothing is hashed here.
    note = present ? "manifest: " + std::to_string(names.size()) + " files whole"
                   : "no manifest (a set of an earlier release): its files are not checked";
    return true;
}
