// Files that appear whole or not at all. A file is written under a hidden
// temporary name beside it and renamed over it when it is complete, so a
// concurrent run, a failure or an interruption never leaves a file that is
// half one run and half another, and a run that fails before it writes leaves
// the earlier file as it was.
//
// What a name leads to decides how it is written:
// - a regular file or a new name: through a temporary in the directory the
//   file lives in, after every symlink (the symlink stays a symlink); an
//   existing file's mode and owner are carried over;
// - a device, a FIFO, or one of the process's own standard streams
//   (/dev/stdout redirected to a file): written directly, never renamed over;
// - a directory or a place that cannot be reached: the plain open, which
//   fails with the system's reason;
// - a file whose directory takes no temporary (no write permission there, but
//   on the file) or whose owner cannot be carried over: written in place, as a
//   plain open would, truncated only when the writing begins. A temporary that
//   cannot be made for any other reason (a full disk) is a failure to create
//   the file, which is left as it was.
//
// A temporary that a run could not remove (it was killed by SIGKILL, the
// machine stopped) is removed by the next run that writes the same file, once
// the process its name carries no longer exists.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>

struct whole_file {
    std::string name;           // as it was named
    std::FILE* file = nullptr;  // where the writes go once begun; null: not open
    int target_fd = -1;         // the file itself, open for writing, not truncated
    int dir_fd = -1;            // the directory the file and its temporary live in
    std::string base;           // the file's name in that directory
    std::string temp;           // the temporary's name there, while it is written
    int slot = -1;              // its entry in the table of temporaries
    bool existed = false;
    struct stat was {};         // the existing file's mode and owner
};

// Checks that `name` can be written; with `create`, a file that does not
// exist yet is created empty (one that exists is not truncated). Devices and
// FIFOs are opened here. 0, or the errno of the failure.
int prepare_whole_file(const std::string& name, bool create, whole_file& f);

// Opens where the writes go: the temporary, or the file itself. 0 or errno.
int begin_whole_file(whole_file& f);

// Closes the file and renames the temporary over it. With `write_error`, or
// when the file cannot be written out, the temporary is removed and the file
// is left as it was. 0, or the errno of the first failure.
int finish_whole_file(whole_file& f, int write_error);

// A failed run: the temporary is removed and the file left as it was.
void discard_whole_file(whole_file& f);

// A whole file of `text` at `path`, as above from start to end: false, with
// the message naming the path and the system's reason.
bool write_whole_file(const std::string& path, const std::string& text, std::string& error);

// Removes every temporary still open. Safe in a signal handler.
void remove_temporaries();

// SIGINT, SIGTERM and SIGHUP remove the temporaries and end the process with
// status 128 + the signal, writing `tool` (when not null), ": interrupted"
// and what became of the files to standard error. A signal that was ignored
// stays ignored.
void remove_temporaries_on_interrupt(const char* tool = nullptr);

// SIGXFSZ and SIGPIPE ignored: a file that passes the file size limit
// (ulimit -f) fails its write with EFBIG, and a pipe whose reader has gone
// with EPIPE, which the run reports as a file or stream it could not write,
// its temporaries removed; by default either signal would end the process
// at once with no message and its temporaries left behind.
void write_errors_instead_of_signals();
