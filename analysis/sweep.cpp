/*
 * Drives the transform with random frames of rising amplitude, leaves out the frames that wrapped
 * and reduces the SQNRs of the rest to one point per amplitude. Both run_sweep and
 * run_sweep_spilled go through sweep_with and differ in where the figures wait: two vectors in
 * memory, or a batch spilled to a file. For a frame that did not wrap sweep_with calls keep, and
 * at the end of an amplitude it calls spreads, which must both fill the point and leave the store
 * empty for the next one. A source from uniform_source carries its generator's state from call to
 * call, so the frames depend on the order of the calls.
 */
#include "analysis/sweep.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "fft/frame.h"
#include "fft/plan.h"

std::vector<double> sweep_amplitudes()
{
    std::vector<double> grid;
    // Dividing a whole step keeps rounding errors from adding up, as they would with repeated
    // additions of 0.05: step 20 gives exactly 1.0.
    for (int step = 1; step <= 20; ++step)
        grid.push_back(step / 20.0);
    return grid;
}

sweep_source uniform_source(uint64_t seed)
{
    // Held by a shared pointer because std::function copies its callable: copies of the source
    // then advance one generator instead of each replaying the same frames.
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](double amplitude, std::span<cmplx> frame) {
        // 53 random bits to [-1, 1), independent of the library's distributions
        auto draw = [&] { return (static_cast<double>((*rng)() >> 11) * 0x1p-53 * 2 - 1) * amplitude; };
        // the float images start from the quantised values, so that both
        // images are measured from the same input
        for (std::size_t n = 0; n < frame.size(); ++n) {
            // Real before imaginary, in statements of their own, fixes which random number goes
            // where; drawn inside one expression their order could vary between compilers.
            frame[n].rx = to_fixed_input(static_cast<float>(draw()), 15);
            frame[n].ix = to_fixed_input(static_cast<float>(draw()), 15);
            frame[n].r = static_cast<float>(to_float(frame[n].rx, 15));
            frame[n].i = static_cast<float>(to_float(frame[n].ix, 15));
        }
    };
}

std::vector<sweep_point> run_sweep(std::size_t frames_per_point, uint32_t points, const sweep_source& source)
{
    datapath_config config;
    config.points = points;
    return run_sweep(frames_per_point, config, source);
}

namespace {

// Every amplitude's frames; `keep(fixed, flt)` takes the two SQNRs of each
// frame that did not wrap, `spreads(p)` gives the point its spreads of them.
template <class Keep, class Spreads>
std::vector<sweep_point> sweep_with(std::size_t frames_per_point, const datapath_config& config,
                                    const sweep_source& source, Keep keep, Spreads spreads)
{
    fft_plan plan;
    build_plan(config, plan);
    const uint32_t n = plan.points;
    const bool reversed = plan.config.order == order_mode::digit_reversed;
    // The transform overwrites data in place, so input keeps the samples for the exact reference.
    std::vector<cmplx> input(n), data(n), natural(n);

    std::vector<sweep_point> out;
    for (double amplitude : sweep_amplitudes()) {
        sweep_point p{amplitude, 0, 0, {}, {}};
        for (std::size_t f = 0; f < frames_per_point; ++f) {
            source(amplitude, input);
            data = input;
            frame_outcome outcome;
            transform_frame(plan, data.data(), outcome);
            ++p.frames;
            // A wrapped frame still counts in p.frames, the denominator of wrap_fraction, but
            // gives no SQNR.
            if (has_wraps(outcome.wraps)) {
                ++p.wrapped;
                continue;
            }
            // Address a of a digit-reversed spectrum holds bin permutation[a].
            if (reversed)
                for (uint32_t a = 0; a < n; ++a)
                    natural[plan.permutation[a]] = data[a];
            const cmplx* spectrum = reversed ? natural.data() : data.data();
            // Taken anew for every frame, since the exponent can differ from one frame to the
            // next; the reference and the float measurement must share this scale.
            const spectrum_scale scale = scale_of(plan, outcome.exponent);
            const exact_spectrum exact = exact_reference(input.data(), n, scale);
            keep(measure(exact, fixed_spectrum(spectrum, n)).sqnr_db,
                 measure(exact, float_spectrum(spectrum, n, scale.fraction)).sqnr_db);
        }
        // A false answer ends the sweep before the point is stored, so out holds completed
        // amplitudes.
        if (!spreads(p))
            break;
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<sweep_point> run_sweep(std::size_t frames_per_point, const datapath_config& config,
                                   const sweep_source& source)
{
    std::vector<double> fixed, flt;
    return sweep_with(
        frames_per_point, config, source,
        [&](double a, double b) {
            fixed.push_back(a);
            flt.push_back(b);
        },
        [&](sweep_point& p) {
            p.fixed_sqnr_db = spread_of(std::move(fixed));
            p.float_sqnr_db = spread_of(std::move(flt));
            // A moved-from vector is valid but its contents are unspecified; clearing makes sure
            // that no figure leaks into the next amplitude.
            fixed.clear();
            flt.clear();
            return true;
        });
}

bool run_sweep_spilled(std::size_t frames_per_point, const datapath_config& config, const sweep_source& source,
                       const std::string& dir, unsigned threads, std::vector<sweep_point>& sweep, std::string& error)
{
    // Each amplitude's SQNRs as the fixed and float figures of a batch of
    // their own, spilled, whose summary gives the same order statistics and
    // exact means as spread_of.
    std::unique_ptr<accuracy_batch> batch;
    // Replacing the batch drops the previous amplitude's figures, so a summary covers one
    // amplitude.
    const auto fresh = [&] {
        batch = std::make_unique<accuracy_batch>();
        batch->threads = threads;
        return spill_figures(*batch, dir, error);
    };
    if (!fresh())
        return false;
    frame_accuracy figures{};
    sweep = sweep_with(
        frames_per_point, config, source,
        [&](double a, double b) {
            figures.fixed.sqnr_db = a;
            figures.flt.sqnr_db = b;
            add_frame(*batch, "sweep", figures);
        },
        [&](sweep_point& p) {
            const kind_summary all = summarise(*batch).back();
            p.fixed_sqnr_db = all.fixed.sqnr_db;
            p.float_sqnr_db = all.flt.sqnr_db;
            // Asked after summarise, so that a failure met while summing is seen as well as one
            // met while adding frames.
            if (const std::string e = figures_error(*batch); !e.empty()) {
                error = e;
                return false;
            }
            return fresh();
        });
    return error.empty();
}

double largest_clean_amplitude(const std::vector<sweep_point>& sweep)
{
    // Relies on ascending amplitudes. With 0, 0, 3 and 0 wrapped frames at 0.05 to 0.20 the answer
    // is 0.10: the clean point after the first wrap does not count.
    double clean = 0;
    for (const sweep_point& p : sweep) {
        if (p.wrapped != 0)
            break;
        clean = p.amplitude;
    }
    return clean;
}
