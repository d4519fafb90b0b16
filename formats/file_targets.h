// Where a file name leads when the run writes through it: the file at the end
// of every symlink, or, for a name that does not exist yet, the directory and
// name it would be created under. Two names that lead to the same place are
// one file, whatever path, hard link or symlink spells them.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

enum class target_kind {
    new_file,     // nothing there yet: created as `base` in `dir`
    regular,      // an existing regular file, `base` in `dir`
    special,      // a device, FIFO or socket, or a file that only a /proc link reaches
    directory,
    unreachable,  // a missing directory on the way, a loop of symlinks, a name too long
};

struct file_target {
    target_kind kind = target_kind::unreachable;
    std::string dir;   // new_file, regular: the directory that holds the file
    std::string base;  // new_file, regular: its name there
    // The file itself (regular, special, directory) or, for a new file, its
    // directory: with `base`, the identity of the place.
    dev_t dev = 0;
    ino_t ino = 0;
    struct stat st {};  // regular, special, directory: what stat gave
    int error = 0;      // unreachable: why
};

file_target resolve_target(const std::string& name);

// The target of a file that is already open (the input file).
file_target target_of_open_file(int fd);

// True when writing one would change what the other holds. Devices, FIFOs
// and directories are not replaced by a write, so only regular files and
// places where a file would be created can be the same file in this sense.
bool same_file(const file_target& a, const file_target& b);
