// Output streams with a number base of their own, as the console and the
// fixed-name files are written. A line is one chain:
//     console() << "rank = " << r << endl;
// int32_t is written in the signed form, uint32_t in the unsigned form, float in
// the float form; any other type is refused at compile time so that no value
// reaches a file in a form nobody chose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/whole_files.h"

struct out_stream {
    std::FILE* file = nullptr;  // null: failed state, every write has no effect
    bool hex = false;           // the stream's base: only integers follow it
    int error = 0;              // errno of the first failed write, 0 if none
};

struct hex_mode_t {};
struct dec_mode_t {};
struct endl_t {};
inline constexpr hex_mode_t hex_mode{};
inline constexpr dec_mode_t dec_mode{};
inline constexpr endl_t endl{};  // newline, then flush

out_stream& operator<<(out_stream& s, const char* text);
out_stream& operator<<(out_stream& s, const std::string& text);
out_stream& operator<<(out_stream& s, char c);
out_stream& operator<<(out_stream& s, int32_t v);
out_stream& operator<<(out_stream& s, uint32_t v);
out_stream& operator<<(out_stream& s, float v);
out_stream& operator<<(out_stream& s, hex_mode_t);
out_stream& operator<<(out_stream& s, dec_mode_t);
out_stream& operator<<(out_stream& s, endl_t);
template <class T>
out_stream& operator<<(out_stream& s, T) = delete;

// The console output of the process: standard output, starting in decimal mode.
out_stream& console();

// A fixed-name text file in the working directory, created or replaced whole
// when it is closed (whole_files.h). A file that cannot be created leaves the
// stream in the failed state and the run goes on; the failure is named on
// standard error and remembered, so that the run's exit status says a
// reference file is missing. A file that cannot be written is not renamed into
// place: the earlier file stays as it was.
struct named_file {
    out_stream out;
    std::string name;
    whole_file file;
};
named_file open_named_file(const char* name);
void close_named_file(named_file& f);
bool named_file_failed();

// Writes the program's own diagnostics (not part of the console dialogue) to
// standard error, prefixed with the program's name.
void report_error(const std::string& message);
// The same without allocating, for a run that has run out of memory.
void report_error(const char* message);

// Ends the process with `status` after flushing the console and removing the
// temporaries of unfinished files; a fatal error never loses the text written
// before it.
[[noreturn]] void fatal_exit(int status);

// Memory ran out (an allocation of the run failed, or the system could not
// allocate for an open): says so on standard error without allocating,
// removes the temporaries and ends the process with status -1.
[[noreturn]] void out_of_memory();
