/*
 * Redraws one terminal line in place, each update starting with a carriage return; the bar made
 * first carries the clocks and the shown flag from tick to tick, and the final call erases the
 * line.
 */
#include "batch/progress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

progress_bar make_progress(uint64_t total, bool quiet)
{
    progress_bar p;
    p.enabled = !quiet && ::isatty(2) == 1;
    p.total = total;
    p.start = p.last = std::chrono::steady_clock::now();
    return p;
}

void progress_tick(progress_bar& p, uint64_t done)
{
    // The mask is a remainder only for a power of 2: with 1024, counts 1024 and 2048 pass, 1500
    // returns before the clock is read.
    if (!p.enabled || (done & (p.stride - 1)) != 0)
        return;
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (now - p.start < milliseconds(500) || now - p.last < milliseconds(200))
        return;
    p.last = now;
    p.shown = true;
    if (p.total == 0) {
        std::fprintf(stderr, "\r%llu %s", static_cast<unsigned long long>(done), p.unit);
    } else {
        constexpr int width = 40;
        // Needs done <= total, or width - filled goes negative and becomes a huge length; 512 of
        // 2048 gives 10 marks and 30 dots.
        const int filled = static_cast<int>(static_cast<double>(done) / static_cast<double>(p.total) * width);
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(width - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%% %llu/%llu %s", bar.c_str(), static_cast<int>(done * 100 / p.total),
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(p.total), p.unit);
    }
    std::fflush(stderr);
}

void progress_done(progress_bar& p)
{
    // Nothing drawn means no escape codes are written, and a second call does nothing.
    if (p.shown)
        std::fprintf(stderr, "\r\033[K");
    p.shown = false;
}
