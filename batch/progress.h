// A progress bar on standard error for long runs on a terminal.
#pragma once

#include <chrono>
#include <cstdint>

struct progress_bar {
    bool enabled = false;
    uint64_t total = 0;  // 0: unknown (frames from a file)
    const char* unit = "frames";
    uint64_t stride = 1024;  // looks at the clock every stride-th count (a power of 2)
    std::chrono::steady_clock::time_point start, last;
    bool shown = false;
};

// Enabled only when standard error is a terminal and `quiet` is off.
progress_bar make_progress(uint64_t total, bool quiet);
// Cheap to call every frame; draws at most a few times a second, and only once
// the run has taken half a second.
void progress_tick(progress_bar& p, uint64_t done);
// Clears the bar.
void progress_done(progress_bar& p);
