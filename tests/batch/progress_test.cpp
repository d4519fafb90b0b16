#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "batch/progress.h"

namespace {

using namespace std::chrono_literals;

// The clock the bar reads: set by the test.
progress_clock::time_point test_now;
progress_clock::time_point read_test_clock() { return test_now; }

// A bar that draws into a file on the test's clock, as on a terminal.
progress_bar test_bar(uint64_t total, std::FILE* out)
{
    test_now = progress_clock::time_point{} + 100s;
    progress_bar p;
    p.now = &read_test_clock;
    p.enabled = true;
    p.total = total;
    p.stride = 1;
    p.out = out;
    p.start = p.last = p.stage_start = test_now;
    return p;
}

std::string contents(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

// The text at fixed times: the stage, the bar, the counts, the rate and the
// time left, worked out by hand from the counts and the seconds.
TEST(Progress, TextAtFixedTimes)
{
    progress_bar p = test_bar(10000, stderr);
    p.stage = "frames:";
    const auto at = [&](std::chrono::milliseconds t) { return p.stage_start + t; };
    struct row {
        uint64_t done;
        std::chrono::milliseconds after;
        const char* text;
    };
    const row rows[] = {
        {2500, 2000ms, "frames: [#######.......................]  25% 2500/10000 frames, 1.25 k frames/s, 6 s left"},
        {5000, 2000ms, "frames: [###############...............]  50% 5000/10000 frames, 2.50 k frames/s, 2 s left"},
        {1, 1000ms, "frames: [..............................]   0% 1/10000 frames, 1.00 frames/s, 2:46:39 left"},
        {100, 40000ms, "frames: [..............................]   1% 100/10000 frames, 2.50 frames/s, 1:06:00 left"},
        {10000, 4000ms, "frames: [##############################] 100% 10000/10000 frames, 2.50 k frames/s"},
        {0, 0ms, "frames: [..............................]   0% 0/10000 frames"},
    };
    for (const row& r : rows)
        EXPECT_EQ(progress_text(p, r.done, at(r.after)), r.text) << r.done;
    // frames from a file: no total, so no bar and no time left
    p.total = 0;
    EXPECT_EQ(progress_text(p, 12345, at(10000ms)), "frames: 12345 frames, 1.23 k frames/s");
    // a stage that counts nothing says what it does
    p.stage = "sweep:";
    p.unit = "20 amplitudes of 10000 random frames";
    EXPECT_EQ(progress_text(p, 0, at(5000ms)), "sweep: 20 amplitudes of 10000 random frames");
}

// Drawn only after half a second and at most every 200 ms; a new stage
// counts its rate from its own start; when done the bar gives way to the
// summary line.
TEST(Progress, DrawsAtItsPaceAndLeavesTheSummaryLine)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    progress_bar p = test_bar(1000, out);
    p.stage = "frames:";
    const progress_clock::time_point start = test_now;
    test_now = start + 400ms;
    progress_tick(p, 100);
    EXPECT_EQ(contents(out), "") << "nothing before half a second";
    std::fseek(out, 0, SEEK_END);
    test_now = start + 1000ms;
    progress_tick(p, 500);
    test_now = start + 1100ms;
    progress_tick(p, 550);  // too soon after the last
    test_now = start + 2000ms;
    progress_tick(p, 1000);
    const std::string drawn = contents(out);
    EXPECT_EQ(drawn, "\r\033[Kframes: [###############...............]  50% 500/1000 frames, 500 frames/s, 1 s left"
                     "\r\033[Kframes: [##############################] 100% 1000/1000 frames, 500 frames/s");
    std::fseek(out, 0, SEEK_END);
    test_now = start + 3000ms;
    progress_stage(p, "sweep:", 0, "20 amplitudes of 4 random frames");
    progress_done(p);
    progress_stage(p, "figures:", 10, "frames");
    test_now = start + 5000ms;
    progress_tick(p, 4);
    progress_done(p, "fft-vectors: 1000 frames, 1.23 MB written to out");
    EXPECT_EQ(contents(out).substr(drawn.size()),
              "\r\033[Ksweep: 20 amplitudes of 4 random frames\r\033[K"
              "\r\033[Kfigures: [..............................]   0% 0/10 frames"
              "\r\033[Kfigures: [############..................]  40% 4/10 frames, 2.00 frames/s, 3 s left"
              "\r\033[Kfft-vectors: 1000 frames, 1.23 MB written to out\n");
    std::fclose(out);
}

// Off a terminal (or quiet) nothing is drawn, but the summary line is left.
TEST(Progress, DisabledBarStillLeavesTheSummaryLine)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    progress_bar p = test_bar(10, out);
    p.enabled = false;
    test_now += 5s;
    progress_tick(p, 5);
    progress_stage(p, "sweep:", 0, "x");
    progress_done(p, "done");
    EXPECT_EQ(contents(out), "done\n");
    std::fclose(out);
}

}  // namespace
