// A silent datapath state whose console is a temporary file, so that a test
// can read back exactly what the datapath printed and count its pauses.
#pragma once

#include <cstdio>
#include <string>

#include "fixed/datapath_state.h"

struct console_capture {
    datapath_state s = silent_datapath_state();
    out_stream out{std::tmpfile(), false, 0};
    datapath_scope scope{s};
    static inline int pauses = 0;

    console_capture()
    {
        s.console = &out;
        s.pause = [] { ++pauses; };
        pauses = 0;
    }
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
