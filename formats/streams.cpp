/*
 * Formats values onto C streams and looks after the fixed-name files and the fatal ways out of a
 * run. The inserters for text and numbers end in put, which keeps the first write error in the
 * stream instead of reporting it. close_named_file passes that error on, and it decides whether
 * the finished file replaces the earlier one.
 */
#include "formats/streams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formats/text_forms.h"

namespace {

// Set by a failed open or close and not reset here, so one failure marks the whole run.
bool g_named_file_failed = false;

out_stream& put(out_stream& s, const char* text, std::size_t n)
{
    // Later writes are still tried after an error, but the first errno is the one kept.
    if (s.file && n && std::fwrite(text, 1, n, s.file) != n && !s.error)
        s.error = errno ? errno : EIO;
    return s;
}

}  // namespace

out_stream& operator<<(out_stream& s, const char* text) { return put(s, text, std::strlen(text)); }
out_stream& operator<<(out_stream& s, const std::string& text) { return put(s, text.data(), text.size()); }
out_stream& operator<<(out_stream& s, char c) { return put(s, &c, 1); }

out_stream& operator<<(out_stream& s, int32_t v)
{
    if (!s.file)
        return s;
    return s << signed_form(v, s.hex);
}

out_stream& operator<<(out_stream& s, uint32_t v)
{
    if (!s.file)
        return s;
    return s << unsigned_form(v, s.hex);
}

out_stream& operator<<(out_stream& s, float v)
{
    if (!s.file)
        return s;
    return s << float_form(v);
}

out_stream& operator<<(out_stream& s, hex_mode_t)
{
    if (s.file)
        s.hex = true;
    return s;
}

out_stream& operator<<(out_stream& s, dec_mode_t)
{
    if (s.file)
        s.hex = false;
    return s;
}

out_stream& operator<<(out_stream& s, endl_t)
{
    put(s, "\n", 1);
    if (s.file && std::fflush(s.file) != 0 && !s.error)
        s.error = errno ? errno : EIO;
    return s;
}

out_stream& console()
{
    // One object for the whole process: a base set in one chain holds in later ones until
    // dec_mode.
    static out_stream s{stdout, false, 0};
    return s;
}

void report_error(const std::string& message) { report_error(message.c_str()); }

void report_error(const char* message)
{
    // Console text goes out first, so it precedes the message where both streams share a terminal.
    std::fflush(stdout);
    std::fputs("fft16: ", stderr);
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

named_file open_named_file(const char* name)
{
    named_file f;
    f.name = name;
    int error = prepare_whole_file(name, false, f.file);
    if (!error)
        error = begin_whole_file(f.file);
    if (error) {
        // The cause is already held in error, so the cleanup may change errno.
        discard_whole_file(f.file);
        g_named_file_failed = true;
        report_error(std::string("cannot create \"") + name + "\": " + std::strerror(error));
        return f;
    }
    // Borrowed: the FILE belongs to f.file, and finish_whole_file closes it.
    f.out.file = f.file.file;
    return f;
}

void close_named_file(named_file& f)
{
    // A file that failed to open, or is already closed, is skipped and not reported twice.
    if (!f.out.file)
        return;
    const int error = finish_whole_file(f.file, f.out.error);
    f.out.file = nullptr;
    if (error) {
        g_named_file_failed = true;
        report_error("cannot write \"" + f.name + "\": " + std::strerror(error));
    }
}

bool named_file_failed() { return g_named_file_failed; }

void fatal_exit(int status)
{
    remove_temporaries();
    std::fflush(stdout);
    std::exit(status);
}

void out_of_memory()
{
    // Removing first frees the temporaries before anything else is tried; the literal picks the
    // const char* overload, which builds no string. The second removal in fatal_exit then finds no
    // slot in use.
    remove_temporaries();
    report_error("out of memory: the run was stopped and its unfinished files removed; "
                 "free some memory (or raise the limit) and run it again");
    fatal_exit(-1);
}
