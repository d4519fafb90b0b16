// A progress bar on standard error for long runs on a terminal: the stage
// (frames, sweep, figures), how far it is, the rate and the time left; when
// the run is done the bar gives way to the run's summary line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

using progress_clock = std::chrono::steady_clock;

struct progress_bar {
    bool enabled = false;
    uint64_t total = 0;  // 0: unknown (frames from a file)
    const char* unit = "frames";
    const char* stage = nullptr;  // what the run is at; null: the bar alone
    uint64_t stride = 1024;  // looks at the clock every stride-th count (a power of 2)
    progress_clock::time_point start, last;  // of the run, and of the last drawing
    progress_clock::time_point stage_start;  // the rate and the time left are the stage's
    progress_clock::time_point (*now)() = &progress_clock::now;  // a test's own clock
    std::FILE* out = stderr;
    bool shown = false;
};

// Enabled only when standard error is a terminal and `quiet` is off.
progress_bar make_progress(uint64_t total, bool quiet);
// The bar's text after `done` counts at `at`:
// "frames [#######.................]  25% 2500/10000 frames, 1.20 k frames/s, 6 s left";
// with an unknown total the count and the rate alone; before the first
// count, the stage and its unit ("sweep: 20 amplitudes of 10000 frames").
std::string progress_text(const progress_bar& p, uint64_t done, progress_clock::time_point at);
// Cheap to call every frame; draws at most a few times a second, and only once
// the run has taken half a second.
void progress_tick(progress_bar& p, uint64_t done);
// A new stage of `total` counts (0: unknown) from now on, drawn at once once
// the run has taken half a second.
void progress_stage(progress_bar& p, const char* stage, uint64_t total, const char* unit);
// Clears the bar; then the run's summary line, if any, in its place (on a
// terminal or not).
void progress_done(progress_bar& p, const std::string& summary = {});
