// A set of files written together into one directory. Each is written under a
// hidden temporary name and renamed only when the whole set is complete, so a
// failed or interrupted run leaves no half-written file under a real name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct set_file {
    std::string name;       // final name in the directory
    std::string path;       // final path
    std::string temp_path;
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    long patch_offset = -1;  // a fixed-width field filled in at the end, or -1
    std::string patch;       // its text
    bool scratch = false;    // removed at the end instead of renamed
    bool failed = false;
    int error = 0;           // errno of the first failed write
};

struct output_set {
    std::string dir;
    std::vector<std::unique_ptr<set_file>> files;
};

// Creates the directory (and its parents) if missing. False with a message on failure.
bool open_output_set(output_set& s, const std::string& dir, std::string& error);
// Null with a message when the temporary cannot be created.
set_file* add_set_file(output_set& s, const std::string& name, std::string& error);
// A working file of the set's directory that is removed at the end either way.
set_file* add_scratch_file(output_set& s, const std::string& name, std::string& error);

void write_bytes(set_file& f, const char* data, std::size_t size);
inline void write_text(set_file& f, const std::string& text) { write_bytes(f, text.data(), text.size()); }
// Marks the current position as a field of `width` characters filled by set_patch.
void reserve_patch(set_file& f, std::size_t width);
void set_patch(set_file& f, const std::string& text);

// Writes the patches, closes and renames every file; on any failure removes
// every temporary and names the failure.
bool commit_output_set(output_set& s, std::string& error);
// Closes and removes every temporary (after a failure or an interruption).
void discard_output_set(output_set& s);
