// A vector set is a directory of files that belong together: a testbench that
// loads input.hex of one run and output.hex of another fails in ways nobody
// can explain. So a set is written whole into a fresh directory beside its
// target and swapped in with one rename when every file is complete; a
// failed, interrupted or out-of-memory run removes its directory and leaves
// the earlier set exactly as it was. The target is taken under a lock first,
// so two runs never write one set at once. The set's last file is its
// manifest: every other file's size and SHA-256, so that a reader can tell a
// set changed after its commit. A file of the run outside the set (the
// report page) is a file of the set too, shown outside by a symbolic link
// into the set's directory: the one swap that commits the set changes what
// the link shows, so no second rename can leave a new set beside an earlier
// page. With `sync` the commit is durable: every file and the directory are
// on the disk before the swap, and the swap after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/sha256.h"

struct set_file {
    std::string name;         // name in the set's directory
    std::string path;         // where it is written until the commit
    std::string target;       // where it ends up
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    long patch_offset = -1;   // a fixed-width field filled in at the end, or -1
    std::string patch;        // its text
    bool failed = false;
    int error = 0;            // errno of the first failed write
    // Its digest for the manifest, taken as it is written; null once a
    // patch makes its bytes change after they are written (then it is
    // hashed at the commit).
    std::unique_ptr<sha256_stream> digest;
    uint64_t bytes = 0;
};

// An exclusive lock on a target, held with flock on a file beside it that
// names the holder's process id. The kernel drops the lock when its holder
// dies, so a lock file left by a killed run never blocks the next one.
struct path_lock {
    std::string path;
    int fd = -1;
};

// A name outside the set that shows a file of it.
struct set_link {
    std::string path;       // the link, its folder resolved
    std::string text;       // what it points to: the file in the set's directory, relative to the link's folder
    std::string temporary;  // the new link beside it, until the commit
    bool was_link = false;  // the name held a link before the run (the link an earlier run made, or the user's)
    bool was_file = false;  // the name held a file (a page of an earlier release)
    std::string earlier;    // the earlier link's text, put back if the run fails
    bool placed = false;    // the new link is at its name
};

struct output_set {
    std::string dir;      // as given, for messages
    std::string target;   // absolute path of the set's directory
    std::string staging;  // the fresh directory the set is written into
    bool target_existed = false;
    std::vector<std::string> made_dirs;  // parents created for the set, removed again if it fails
    path_lock lock;
    std::vector<path_lock> outside_locks;
    std::vector<std::unique_ptr<set_file>> files;   // in the set
    std::vector<set_link> links;                    // outside the set, to files of it
    std::string version;  // of the tool, for the manifest
    bool sync = false;    // fsync every file and folder of the commit
    unsigned threads = 0; // that hash the files for the manifest; 0: up to eight
    bool committed = false;
    output_set() = default;
    output_set(const output_set&) = delete;
    output_set& operator=(const output_set&) = delete;
    // A set that was not committed is discarded, also when an exception
    // (memory) unwinds the run.
    ~output_set();
};

// The absolute form of a path with its existing part resolved through links:
// how two names are compared. Empty with a message when it cannot be formed.
std::string resolved_path(const std::string& path, std::string& error);
// Where the set of `dir` is written from and swapped into; no file is touched.
bool plan_output_set(output_set& s, const std::string& dir, std::string& error);
// The lock file and the staging directory of a set, for name checks.
std::string lock_path_of(const std::string& target);
std::string staging_prefix_of(const std::string& target);

// Takes the set: creates missing parents, takes the lock, checks that the
// directory, if it exists, holds nothing but an earlier set (`owned` says
// which names are a set's) and makes the staging directory. False with a
// message; then nothing is left behind.
bool claim_output_set(output_set& s, const std::function<bool(const std::string& name)>& owned, std::string& error);

// A file of the set. Null with a message when it cannot be created.
set_file* add_set_file(output_set& s, const std::string& name, std::string& error);
// A file of the set, `name`, shown at `link` outside it (a path whose folder
// is resolved and exists) by a symbolic link into the set's directory; the
// link's name is taken under a lock of its own (hold_name).
set_file* add_linked_file(output_set& s, const std::string& name, const std::string& link, std::string& error);
// Takes a name outside the set under a lock of its own until the run ends,
// and removes the temporaries a killed run left beside it: a link into the
// set that stays as it is, or one that the commit replaces.
bool hold_name(output_set& s, const std::string& path, std::string& error);

void write_bytes(set_file& f, const char* data, std::size_t size);
inline void write_text(set_file& f, const std::string& text) { write_bytes(f, text.data(), text.size()); }
// Bytes for files of a set, made away from them (by a worker, for its
// frames of a block) and appended to them later, in frame order. The buffers
// keep their room from block to block, and stay where they are as more files
// are added.
struct set_text {
    std::deque<std::pair<set_file*, std::string>> files;
    std::string& of(set_file& f);
};
// Appends the bytes of `f` to it and empties their buffer.
void write_set_text(set_text& t, set_file& f);

// Marks the current position as a field of `width` characters filled by set_patch.
void reserve_patch(set_file& f, std::size_t width);
void set_patch(set_file& f, const std::string& text);

// Writes the patches and closes every file, writes the manifest, swaps the
// set into place and places the links outside it; on any failure the
// earlier set and names are left as they were, every temporary is removed
// and the failure is named.
bool commit_output_set(output_set& s, std::string& error);
// Removes everything the run wrote (after a failure or an interruption).
void discard_output_set(output_set& s);
