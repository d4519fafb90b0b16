// The console program's listener writing into a temporary file, so that a
// test can read back exactly what the console would show and count the
// pauses. Every announcement is still to come, as at program start.
#pragma once

#include <cstdio>
#include <string>

#include "console/console_events.h"
#include "formats/streams.h"

struct console_capture {
    static inline int pauses = 0;
    out_stream out{std::tmpfile(), false, 0};
    console_events ev = make_console_events(out, [] { ++pauses; }, 16);

    console_capture() { pauses = 0; }
    ~console_capture()
    {
        if (out.file)
            std::fclose(out.file);
    }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string text()
    {
        std::fflush(out.file);
        std::rewind(out.file);
        std::string t;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out.file)) > 0)
            t.append(buf, n);
        std::fseek(out.file, 0, SEEK_END);
        return t;
    }
};
