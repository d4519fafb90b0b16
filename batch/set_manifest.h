// manifest.json: every file of a set with its size and SHA-256, written
// last, when every other file of the set is complete, so that the set
// proves itself whole: a file changed, cut, replaced or removed after the
// commit is named by every reader. Sets of earlier releases have no
// manifest; they are read as before, and the readers say so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/formats.h"  // manifest_file

struct manifest_entry {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// The entries of the files `names` in `dir`, hashed on `threads` threads
// (0: up to eight); false with the message when one cannot be read.
bool measure_files(const std::string& dir, const std::vector<std::string>& names, unsigned threads,
                   std::vector<manifest_entry>& out, std::string& error);
// The text of manifest.json.
std::string manifest_text(const std::vector<manifest_entry>& entries, const std::string& version);

// A set's files against its manifest, in two steps, so that a damaged
// summary is named as damaged before it is read. First every file the
// manifest lists, measured: false with the message naming each file that
// differs ("the set DIR is damaged: output.hex: sha256 differs from the
// manifest") or why the manifest cannot be read; `present` false and true
// when the set has no manifest. Then the files the summary lists
// (`listed`) against the manifest's `names`: every one of them is in it,
// and a set whose summary lists a manifest has one. `note` says how the
// files were checked.
bool check_manifest_files(const std::string& dir, bool& present, std::vector<std::string>& names,
                          std::string& error);
bool check_manifest_lists(const std::string& dir, bool present, const std::vector<std::string>& names,
                          const std::vector<std::string>& listed, std::string& note, std::string& error);
