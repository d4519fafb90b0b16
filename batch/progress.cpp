/*
 * Turns a running count into a one-line bar that is redrawn in place on the terminal. The bar's
 * text is built from the state and a time passed in, without drawing or reading the clock, while
 * ticks and stage changes decide when it is drawn. Drawing marks the bar as shown, and finishing
 * clears the line only if that mark is set.
 */
#include "batch/progress.h"

#include <unistd.h>

#include <cmath>

namespace {

// "12.3 k", "1.20 M": three figures.
std::string rate_text(double per_second)
{
    const char* prefix = "";
    if (per_second >= 1e6)
        per_second /= 1e6, prefix = " M";
    else if (per_second >= 1e3)
        per_second /= 1e3, prefix = " k";
    char buf[32];
    // The limits sit where rounding would add a figure: 9.996 would print as "10.00" with two
    // decimals, so it takes one and gives "10.0".
    std::snprintf(buf, sizeof buf, per_second < 9.995 ? "%.2f%s" : per_second < 99.95 ? "%.1f%s" : "%.0f%s",
                  per_second, prefix);
    return buf;
}

// "42 s", "3:05", "2:03:05".
std::string duration_text(double seconds)
{
    // Rounded before the unit is chosen, so 59.6 seconds reads "1:00" and not "60 s".
    const auto s = static_cast<unsigned long long>(std::llround(seconds));
    char buf[32];
    if (s < 60)
        std::snprintf(buf, sizeof buf, "%llu s", s);
    else if (s < 3600)
        std::snprintf(buf, sizeof buf, "%llu:%02llu", s / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

void draw(progress_bar& p, const std::string& text)
{
    std::fprintf(p.out, "\r\033[K%s", text.c_str());
    std::fflush(p.out);
    p.shown = true;
}

}  // namespace

progress_bar make_progress(uint64_t total, bool quiet)
{
    progress_bar p;
    p.enabled = !quiet && ::isatty(2) == 1;
    p.total = total;
    p.start = p.last = p.stage_start = p.now();
    return p;
}

std::string progress_text(const progress_bar& p, uint64_t done, progress_clock::time_point at)
{
    std::string text = p.stage ? std::string(p.stage) + " " : std::string();
    const double seconds = std::chrono::duration<double>(at - p.stage_start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    if (p.total == 0 && done == 0) {
        text += p.unit;  // a stage that counts nothing: what it does
    } else if (p.total == 0) {
        text += std::to_string(done) + " " + p.unit;
    } else {
        constexpr uint64_t width = 30;
        // Capped at the total so that the subtraction from `width` below can't wrap; 2500 of 10000
        // fills 2500 * 30 / 10000 = 7 places.
        const uint64_t shown = done < p.total ? done : p.total;
        const uint64_t filled = shown * width / p.total;
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(shown * 100 / p.total));
        text += "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " + percent + " " +
                std::to_string(done) + "/" + std::to_string(p.total) + " " + p.unit;
    }
    if (rate > 0) {
        text += ", " + rate_text(rate) + " " + p.unit + "/s";
        if (p.total > done)
            text += ", " + duration_text(static_cast<double>(p.total - done) / rate) + " left";
    }
    return text;
}

void progress_tick(progress_bar& p, uint64_t done)
{
    // The mask tests for a multiple of `stride` without a division, and spares the other counts
    // the clock call.
    if (!p.enabled || (done & (p.stride - 1)) != 0)
        return;
    using namespace std::chrono;
    const auto at = p.now();
    if (at - p.start < milliseconds(500) || at - p.last < milliseconds(200))
        return;
    p.last = at;
    draw(p, progress_text(p, done, at));
}

void progress_stage(progress_bar& p, const char* stage, uint64_t total, const char* unit)
{
    // The pointers are kept, not the text, so the caller's strings must outlive the stage's last
    // drawing.
    p.stage = stage;
    p.total = total;
    p.unit = unit;
    const auto at = p.now();
    p.stage_start = at;
    if (p.enabled && at - p.start >= std::chrono::milliseconds(500)) {
        p.last = at;
        draw(p, progress_text(p, 0, at));
    }
}

void progress_done(progress_bar& p, const std::string& summary)
{
    if (p.shown)
        std::fprintf(p.out, "\r\033[K");
    p.shown = false;
    if (!summary.empty())
        std::fprintf(p.out, "%s\n", summary.c_str());
    std::fflush(p.out);
}
