// The C interface over the core. Every call runs the datapath silently with a
// wrap tally of its own, through a plan that is built once and only read.
#include "fft16_capi.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "fft/butterfly.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "fft_version.h"
#include "fixed/events.h"
#include "fixed/multipliers.h"

namespace {

static_assert(FFT16_POINTS == default_points);
static_assert(FFTM_MIN_POINTS == min_points && FFTM_MAX_POINTS == max_points);

// The ranges of the words the interface accepts.
constexpr int32_t data_min = -65536, data_max = 65535;      // Q2.15, 17-bit adder register
constexpr int32_t phase_min = -32768, phase_max = 32768;    // Q1.15 and the exact 1.0 of W^0

bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool all_within(const int32_t* v, std::size_t n, int32_t lo, int32_t hi)
{
    for (std::size_t k = 0; k < n; ++k)
        if (!within(v[k], lo, hi))
            return false;
    return true;
}

bool valid_alg(int32_t mult_alg) { return mult_alg == 0 || mult_alg == 1; }

// A word in both precisions: the float image of a Q.15 word is exact.
cmplx word_value(int32_t re, int32_t im)
{
    return cmplx{static_cast<float>(to_float(re, fraction_bits)), static_cast<float>(to_float(im, fraction_bits)),
                 re, im};
}

// The plan of the 16-point datapath, built as every front end builds it. Built
// once and only read after: a constant, not state carried between calls.
// Built in every call, its phase table was a third of a frame's time.
const fft_plan& plan16()
{
    static const fft_plan plan = [] {
        fft_plan p;
        build_plan(datapath_config{FFT16_POINTS}, p);
        return p;
    }();
    return plan;
}

const cmplx* phase_factors() { return plan16().phase_table.data(); }

static_assert(FFT16_ERR_RANGE == FFTM_ERR_RANGE && FFT16_OK == FFTM_OK);

// `frames` frames of the plan's N words through the frame runner, once every
// input word is known to fit the 17-bit first adders. Outputs as
// fftm_transform; nothing is written on a failure.
int32_t transform_frames(const fft_plan& plan, std::size_t frames, int mult_alg, const int32_t* in_re,
                         const int32_t* in_im, int32_t* out_re, int32_t* out_im, double* image_re, double* image_im,
                         int32_t* adder_wraps, int32_t* multiplier_wraps)
{
    const std::size_t n = plan.points;
    if (!all_within(in_re, n * frames, data_min, data_max) || !all_within(in_im, n * frames, data_min, data_max))
        return FFTM_ERR_RANGE;
    // A 16-point frame on the stack: fft16_transform allocates nothing.
    cmplx local[FFT16_POINTS];
    std::unique_ptr<cmplx[]> heap;
    if (n > FFT16_POINTS) {
        heap.reset(new (std::nothrow) cmplx[n]);
        if (!heap)
            return FFTM_ERR_MEMORY;
    }
    cmplx* data = heap ? heap.get() : local;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t at = f * n;
        for (std::size_t k = 0; k < n; ++k)
            data[k] = word_value(in_re[at + k], in_im[at + k]);
        wrap_tally wraps;
        transform_frame(plan, data, mult_alg, wraps);
        for (std::size_t k = 0; k < n; ++k) {
            out_re[at + k] = data[k].rx;
            out_im[at + k] = data[k].ix;
            if (image_re)
                image_re[at + k] = data[k].r;
            if (image_im)
                image_im[at + k] = data[k].i;
        }
        // At most 6144 butterflies of a few dozen adders each: the counts fit.
        if (adder_wraps)
            adder_wraps[f] = static_cast<int32_t>(wraps.adder);
        if (multiplier_wraps)
            multiplier_wraps[f] = static_cast<int32_t>(wraps.multiplier);
    }
    return FFTM_OK;
}

// What a caller's description says, field by field; the fields it does not
// know take their defaults.
int32_t read_datapath(const fftm_datapath* d, datapath_config& config)
{
    const std::size_t first_fields = offsetof(fftm_datapath, points) + sizeof d->points;
    if (d->size < first_fields)
        return FFTM_ERR_SIZE;
    // A newer caller's fields beyond ours are accepted only at their zero
    // default: anything else asks for a datapath this library cannot build.
    const auto* bytes = reinterpret_cast<const unsigned char*>(d);
    for (std::size_t k = sizeof(fftm_datapath); k < d->size; ++k)
        if (bytes[k] != 0)
            return FFTM_ERR_SIZE;
    config.points = d->points;
    return FFTM_OK;
}

}  // namespace

struct fftm_plan {
    fft_plan plan;
};

// A plan and one frame's words, for benches that pass a word a call.
struct fftm_sv_frame {
    std::unique_ptr<fftm_plan> plan;
    std::vector<cmplx> data;      // the inputs as set
    std::vector<cmplx> spectrum;  // of the last transform; empty before it
};

extern "C" {

int32_t fft16_transform(const int32_t in_re[16], const int32_t in_im[16], int32_t mult_alg, int32_t out_re[16],
                        int32_t out_im[16], double image_re[16], double image_im[16], int32_t* adder_wraps,
                        int32_t* multiplier_wraps)
{
    if (!in_re || !in_im || !out_re || !out_im)
        return FFT16_ERR_NULL;
    if (!valid_alg(mult_alg))
        return FFT16_ERR_MULT_ALG;
    return transform_frames(plan16(), 1, mult_alg, in_re, in_im, out_re, out_im, image_re, image_im, adder_wraps,
                            multiplier_wraps);
}

int32_t fft16_butterfly(const int32_t x_re[4], const int32_t x_im[4], int32_t k1, int32_t k2, int32_t k3,
                        int32_t mult_alg, int32_t y_re[4], int32_t y_im[4])
{
    if (!x_re || !x_im || !y_re || !y_im)
        return FFT16_ERR_NULL;
    if (!valid_alg(mult_alg))
        return FFT16_ERR_MULT_ALG;
    const int32_t last = FFT16_POINTS - 1;
    if (!within(k1, 0, last) || !within(k2, 0, last) || !within(k3, 0, last))
        return FFT16_ERR_INDEX;
    if (!all_within(x_re, 4, data_min, data_max) || !all_within(x_im, 4, data_min, data_max))
        return FFT16_ERR_RANGE;

    const cmplx* table = phase_factors();
    cmplx data[4];
    for (int k = 0; k < 4; ++k)
        data[k] = word_value(x_re[k], x_im[k]);
    silent_events silent;
    wrap_tally wraps;
    radix4_butterfly(silent, wraps, data, 0, 1, 2, 3, table[k1], table[k2], table[k3], 0, mult_alg);
    for (int k = 0; k < 4; ++k) {
        y_re[k] = data[k].rx;
        y_im[k] = data[k].ix;
    }
    return FFT16_OK;
}

int32_t fft16_cmplx_mul_3(int32_t w_re, int32_t w_im, int32_t x_re, int32_t x_im, int32_t* y_re, int32_t* y_im)
{
    if (!y_re || !y_im)
        return FFT16_ERR_NULL;
    if (!within(w_re, phase_min, phase_max) || !within(w_im, phase_min, phase_max) ||
        !within(x_re, data_min, data_max) || !within(x_im, data_min, data_max))
        return FFT16_ERR_RANGE;

    silent_events silent;
    wrap_tally wraps;
    cmplx y;
    cmplx_mul_3(silent, wraps, word_value(w_re, w_im), word_value(x_re, x_im), y, multiplier_ibits, fraction_bits);
    *y_re = y.rx;
    *y_im = y.ix;
    return FFT16_OK;
}

int32_t fft16_phase_factor(int32_t k, int32_t* w_re, int32_t* w_im)
{
    if (!w_re || !w_im)
        return FFT16_ERR_NULL;
    if (!within(k, 0, FFT16_POINTS - 1))
        return FFT16_ERR_INDEX;
    *w_re = phase_factors()[k].rx;
    *w_im = phase_factors()[k].ix;
    return FFT16_OK;
}

void fftm_datapath_init(fftm_datapath* datapath)
{
    if (!datapath)
        return;
    std::memset(datapath, 0, sizeof *datapath);
    datapath->size = sizeof *datapath;
    datapath->points = datapath_config{}.points;
}

int32_t fftm_plan_create(const fftm_datapath* datapath, fftm_plan** plan)
{
    if (!datapath || !plan)
        return FFTM_ERR_NULL;
    datapath_config config;
    if (const int32_t st = read_datapath(datapath, config); st != FFTM_OK)
        return st;
    // The check's message and the plan's tables are allocated: running out
    // of memory is a status, not an exception through a C caller.
    try {
        if (check_datapath(config))
            return FFTM_ERR_POINTS;
        auto p = std::make_unique<fftm_plan>();
        if (build_plan(config, p->plan))
            return FFTM_ERR_POINTS;
        *plan = p.release();
        return FFTM_OK;
    } catch (const std::bad_alloc&) {
        return FFTM_ERR_MEMORY;
    }
}

void fftm_plan_destroy(fftm_plan* plan) { delete plan; }

int32_t fftm_plan_points(const fftm_plan* plan)
{
    return plan ? static_cast<int32_t>(plan->plan.points) : FFTM_ERR_NULL;
}

int32_t fftm_transform(const fftm_plan* plan, uint32_t frames, const int32_t* in_re, const int32_t* in_im,
                       int32_t* out_re, int32_t* out_im, double* image_re, double* image_im, int32_t* adder_wraps,
                       int32_t* multiplier_wraps)
{
    if (!plan || !in_re || !in_im || !out_re || !out_im)
        return FFTM_ERR_NULL;
    return transform_frames(plan->plan, frames, 0, in_re, in_im, out_re, out_im, image_re, image_im, adder_wraps,
                            multiplier_wraps);
}

int32_t fftm_phase_factor(const fftm_plan* plan, int32_t k, int32_t* w_re, int32_t* w_im)
{
    if (!plan || !w_re || !w_im)
        return FFTM_ERR_NULL;
    const std::vector<cmplx>& table = plan->plan.phase_table;
    if (k < 0 || static_cast<std::size_t>(k) >= table.size())
        return FFTM_ERR_INDEX;
    *w_re = table[static_cast<std::size_t>(k)].rx;
    *w_im = table[static_cast<std::size_t>(k)].ix;
    return FFTM_OK;
}

const char* fftm_status_text(int32_t status)
{
    switch (status) {
    case FFTM_OK:
        return "ok";
    case FFTM_ERR_NULL:
        return "a required pointer is null";
    case FFTM_ERR_INDEX:
        return "word or phase-factor index outside 0 .. N-1";
    case FFTM_ERR_RANGE:
        return "input word outside -65536 .. 65535";
    case FFTM_ERR_SIZE:
        return "fftm_datapath.size does not match this library: initialise it with fftm_datapath_init";
    case FFTM_ERR_POINTS:
        return "points is not a power of 4 from 16 to 4096";
    case FFTM_ERR_MEMORY:
        return "out of memory";
    default:
        return "unknown status";
    }
}

int32_t fftm_sv_frame_create(int32_t points, void** frame)
{
    if (!frame)
        return FFTM_ERR_NULL;
    if (points < 0)
        return FFTM_ERR_POINTS;
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = static_cast<uint32_t>(points);
    fftm_plan* plan = nullptr;
    if (const int32_t st = fftm_plan_create(&d, &plan); st != FFTM_OK)
        return st;
    std::unique_ptr<fftm_plan> owned(plan);
    std::unique_ptr<fftm_sv_frame> f(new (std::nothrow) fftm_sv_frame);
    if (!f)
        return FFTM_ERR_MEMORY;
    try {
        f->data.assign(owned->plan.points, cmplx{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return FFTM_ERR_MEMORY;
    }
    f->plan = std::move(owned);
    *frame = f.release();
    return FFTM_OK;
}

void fftm_sv_frame_destroy(void* frame) { delete static_cast<fftm_sv_frame*>(frame); }

int32_t fftm_sv_set_input(void* frame, int32_t k, int32_t re, int32_t im)
{
    if (!frame)
        return FFTM_ERR_NULL;
    fftm_sv_frame& f = *static_cast<fftm_sv_frame*>(frame);
    if (k < 0 || static_cast<std::size_t>(k) >= f.data.size())
        return FFTM_ERR_INDEX;
    if (!within(re, data_min, data_max) || !within(im, data_min, data_max))
        return FFTM_ERR_RANGE;
    f.data[static_cast<std::size_t>(k)] = word_value(re, im);
    return FFTM_OK;
}

int32_t fftm_sv_transform(void* frame, int32_t* adder_wraps, int32_t* multiplier_wraps)
{
    if (!frame || !adder_wraps || !multiplier_wraps)
        return FFTM_ERR_NULL;
    fftm_sv_frame& f = *static_cast<fftm_sv_frame*>(frame);
    // The inputs stay for the next frame; the spectrum goes beside them.
    f.spectrum = f.data;
    wrap_tally wraps;
    transform_frame(f.plan->plan, f.spectrum.data(), 0, wraps);
    *adder_wraps = static_cast<int32_t>(wraps.adder);
    *multiplier_wraps = static_cast<int32_t>(wraps.multiplier);
    return FFTM_OK;
}

int32_t fftm_sv_get_output(void* frame, int32_t k, int32_t* re, int32_t* im, double* image_re, double* image_im)
{
    if (!frame || !re || !im || !image_re || !image_im)
        return FFTM_ERR_NULL;
    const fftm_sv_frame& f = *static_cast<const fftm_sv_frame*>(frame);
    if (k < 0 || static_cast<std::size_t>(k) >= f.spectrum.size())
        return FFTM_ERR_INDEX;
    const cmplx& v = f.spectrum[static_cast<std::size_t>(k)];
    *re = v.rx;
    *im = v.ix;
    *image_re = v.r;
    *image_im = v.i;
    return FFTM_OK;
}

int32_t fftm_sv_phase_factor(void* frame, int32_t k, int32_t* w_re, int32_t* w_im)
{
    if (!frame)
        return FFTM_ERR_NULL;
    return fftm_phase_factor(static_cast<const fftm_sv_frame*>(frame)->plan.get(), k, w_re, w_im);
}

const char* fft16_status_text(int32_t status)
{
    switch (status) {
    case FFT16_OK:
        return "ok";
    case FFT16_ERR_NULL:
        return "a required pointer is null";
    case FFT16_ERR_MULT_ALG:
        return "mult_alg is neither 0 nor 1";
    case FFT16_ERR_INDEX:
        return "phase-factor index outside 0 .. 15";
    case FFT16_ERR_RANGE:
        return "word outside the range of its register";
    default:
        return "unknown status";
    }
}

const char* fft16_version(void) { return FFT_VERSION; }

}  // extern "C"
