// The C interface over the core. Every call runs the datapath silently with a
// wrap tally of its own, through a plan that is built once and only read.
#include "fft16_capi.h"

#include <algorithm>
#include <cstddef>
#include <string>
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

// These checks tie the numbers in the C header to the core's constants. read_datapath casts the C
// integers straight to the core's enums and fftm_datapath_init casts them back, so a renumbered
// enumerator would silently select another mode. One value of each enum is compared.
static_assert(FFT16_POINTS == default_points);
static_assert(FFTM_MIN_POINTS == min_points && FFTM_MAX_POINTS == max_points && FFTM_MAX_RANKS == max_ranks);
static_assert(FFTM_SCALING_BLOCK_FLOAT == static_cast<int>(scaling_mode::block_float) &&
              FFTM_ROUNDING_CONVERGENT == static_cast<int>(rounding_mode::convergent) &&
              FFTM_OVERFLOW_SATURATE == static_cast<int>(overflow_mode::saturate) &&
              FFTM_PRODUCT_4_MULTIPLY == static_cast<int>(product_mode::four_multiply) &&
              FFTM_DIRECTION_INVERSE == static_cast<int>(direction_mode::inverse) &&
              FFTM_ORDER_DIGIT_REVERSED == static_cast<int>(order_mode::digit_reversed));

// The ranges of the words the fft16_ functions accept.
constexpr int32_t data_min = -65536, data_max = 65535;      // Q2.15, 17-bit adder register
constexpr int32_t phase_min = -32768, phase_max = 32768;    // Q1.15 and the exact 1.0 of W^0

bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

template <class T>
bool all_within(const T* v, std::size_t n, int64_t lo, int64_t hi)
{
    // Both bounds are inclusive, and T is compared as int64_t, so 32-bit and 64-bit words share
    // the same test. With n = 0 the loop does not run and the answer is true, which lets a call of
    // zero frames succeed.
    for (std::size_t k = 0; k < n; ++k)
        if (v[k] < lo || v[k] > hi)
            return false;
    return true;
}

bool valid_alg(int32_t mult_alg) { return mult_alg == 0 || mult_alg == 1; }

// A word in both precisions: the float image of a word is word / 2^fraction
// (exact up to 24 significant bits, rounded beyond).
template <class Word>
basic_cmplx<Word> word_value(Word re, Word im, int fraction)
{
    // With fraction 15 the word 16384 gets the float image 0.5, and the word itself is kept beside
    // it unchanged.
    return basic_cmplx<Word>{static_cast<float>(to_float(re, fraction)), static_cast<float>(to_float(im, fraction)),
                             re, im};
}

// The plans of the 16-point datapath with each product, built as every front
// end builds them. Built once and only read after: constants, not state
// carried between calls. Built in every call, the phase table was a third of
// a frame's time.
const fft_plan& plan16(int mult_alg)
{
    // The initialiser of a function-local static runs once, on the first call, even when several
    // threads arrive together. Later calls only index the array. Entry 0 keeps the default product
    // of datapath_config and entry 1 asks for four_multiply.
    static const fft_plan plans[2] = {[] {
                                          fft_plan p;
                                          build_plan(datapath_config{FFT16_POINTS}, p);
                                          return p;
                                      }(),
                                      [] {
                                          datapath_config c{FFT16_POINTS};
                                          c.product = product_mode::four_multiply;
                                          fft_plan p;
                                          build_plan(c, p);
                                          return p;
                                      }()};
    return plans[mult_alg == 0 ? 0 : 1];
}

// Both products take their phase factors from the table of plan 0, so fft16_butterfly and
// fft16_phase_factor agree on them whatever mult_alg is.
const cmplx* phase_factors() { return plan16(0).phase_table.data(); }

// fft16_transform returns the status of transform_words unchanged, and that function speaks in
// FFTM_ codes. The two it can pass on for a single 16-point frame, OK and RANGE, therefore need
// the same numbers in both sets.
static_assert(FFT16_ERR_RANGE == FFTM_ERR_RANGE && FFT16_OK == FFTM_OK);

// The range of an input word of a plan: the first adder register.
int64_t input_limit(const fft_plan& plan) { return int64_t{1} << (plan.formats.registers.adder_bits - 1); }

// Frames go through the frame runner in blocks, so that a call of many
// frames makes few allocations (and the runner sees many frames at once).
constexpr std::size_t block_words = 16384;

// `frames` frames of the plan's N words through the frame runner, once every
// input word is known to fit the first adder register. Outputs as
// fftm_transform64; nothing is written on a failure.
template <class Word, class In, class Out>
int32_t transform_words(const fft_plan& plan, std::size_t frames, const In* in_re, const In* in_im, Out* out_re,
                        Out* out_im, double* image_re, double* image_im, int32_t* adder_wraps,
                        int32_t* multiplier_wraps, int32_t* exponents)
{
    const std::size_t n = plan.points;
    // The range is that of a two's complement register, one wider on the negative side: 17 adder
    // bits give limit = 65536 and accept -65536 .. 65535.
    const int64_t limit = input_limit(plan);
    // The whole input is checked before the first block runs. A bad word in the last frame would
    // otherwise be found after earlier frames had been written out.
    if (!all_within(in_re, n * frames, -limit, limit - 1) || !all_within(in_im, n * frames, -limit, limit - 1))
        return FFTM_ERR_RANGE;
    const int fraction = plan.formats.registers.fraction;
    // A 16-point frame on the stack: fft16_transform allocates nothing.
    basic_cmplx<Word> local[FFT16_POINTS];
    frame_outcome local_outcome[1];
    // A block holds as many whole frames as fit in block_words: 1024 frames of 16 points, or 4 of
    // 4096. So 2500 frames of 16 points run as blocks of 1024, 1024 and 452. The first branch
    // covers zero frames and a single 16-point frame, and the max keeps at least one frame for any
    // larger N.
    const std::size_t per_block = n * frames <= FFT16_POINTS ? 1 : std::max<std::size_t>(1, block_words / n);
    // Zero frames make block 0. Nothing is allocated then, and the loop below, whose step would be
    // 0, is never entered.
    const std::size_t block = std::min(per_block, frames);
    std::unique_ptr<basic_cmplx<Word>[]> heap;
    std::unique_ptr<frame_outcome[]> heap_outcomes;
    // One 16-point frame gives 16 > 16, which is false, so it stays in the local arrays. The
    // nothrow form turns a failed allocation into a status, because callers of the C interface
    // cannot catch an exception.
    if (n * block > FFT16_POINTS) {
        heap.reset(new (std::nothrow) basic_cmplx<Word>[n * block]);
        heap_outcomes.reset(new (std::nothrow) frame_outcome[block]);
        if (!heap || !heap_outcomes)
            return FFTM_ERR_MEMORY;
    }
    basic_cmplx<Word>* data = heap ? heap.get() : local;
    frame_outcome* outcomes = heap_outcomes ? heap_outcomes.get() : local_outcome;
    for (std::size_t first = 0; first < frames; first += block) {
        const std::size_t count = std::min(block, frames - first);
        // The cast to Word keeps the value because the inputs passed the range check and the
        // callers choose a 32-bit Word only when wide_words is false. A block is copied in
        // completely before any of its outputs are written, so the output arrays may be the input
        // arrays themselves.
        for (std::size_t k = 0; k < n * count; ++k) {
            const std::size_t at = first * n + k;
            data[k] = word_value(static_cast<Word>(in_re[at]), static_cast<Word>(in_im[at]), fraction);
        }
        // The frames are transformed in place: data holds inputs before this call and results
        // after it, with one outcome per frame.
        transform_frames(plan, count, data, outcomes);
        for (std::size_t k = 0; k < n * count; ++k) {
            const std::size_t at = first * n + k;
            out_re[at] = static_cast<Out>(data[k].rx);
            out_im[at] = static_cast<Out>(data[k].ix);
            if (image_re)
                image_re[at] = data[k].r;
            if (image_im)
                image_im[at] = data[k].i;
        }
        // Wrap counts and exponents have one entry per frame, not per word. first + f is the
        // frame's index in the whole call, while f restarts at 0 in each block.
        for (std::size_t f = 0; f < count; ++f) {
            // At most 6144 butterflies of a few dozen registers each: the counts fit.
            if (adder_wraps)
                adder_wraps[first + f] = static_cast<int32_t>(outcomes[f].wraps.adder);
            if (multiplier_wraps)
                multiplier_wraps[first + f] = static_cast<int32_t>(outcomes[f].wraps.multiplier);
            if (exponents)
                exponents[first + f] = outcomes[f].exponent;
        }
    }
    return FFTM_OK;
}

// What a caller's description says, field by field: a field the caller's
// size does not reach takes its default.
template <class Field>
bool reaches(const fftm_datapath* d, const Field& field)
{
    // The field's distance in bytes from the start of the description. The field reference must
    // therefore come from *d itself, not from a copy.
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&field) -
                                                 reinterpret_cast<const unsigned char*>(d));
    // A field counts only when it lies completely inside size. One that is cut off in the middle
    // is treated as absent.
    return d->size >= offset + sizeof field;
}

// Starts from the core's defaults and overlays the fields the caller supplied. Only the size and
// the bytes beyond the known struct can fail here; field values, including integers cast to enums,
// are passed on unjudged, so a caller has to run check_datapath on the result before relying on
// it.
int32_t read_datapath(const fftm_datapath* d, datapath_config& config)
{
    // points is read below without a reaches test, so the size has to cover at least everything up
    // to its end.
    const std::size_t first_fields = offsetof(fftm_datapath, points) + sizeof d->points;
    if (d->size < first_fields)
        return FFTM_ERR_SIZE;
    // A newer caller's fields beyond ours are accepted only at their zero
    // default: anything else asks for a datapath this library cannot build.
    const auto* bytes = reinterpret_cast<const unsigned char*>(d);
    // This reads as many bytes as size claims, so the caller's object must really be that long.
    // For a size up to ours the loop does not run.
    for (std::size_t k = sizeof(fftm_datapath); k < d->size; ++k)
        if (bytes[k] != 0)
            return FFTM_ERR_SIZE;
    config = datapath_config{};
    config.points = d->points;
    if (reaches(d, d->input_bits))
        config.input_bits = d->input_bits;
    if (reaches(d, d->phase_bits))
        config.phase_bits = d->phase_bits;
    if (reaches(d, d->adder_bits))
        config.adder_bits = d->adder_bits;
    if (reaches(d, d->multiplier_bits))
        config.multiplier_bits = d->multiplier_bits;
    if (reaches(d, d->scaling))
        config.scaling = static_cast<scaling_mode>(d->scaling);
    // This has to follow the scaling field, because the length of the schedule depends on
    // config.scaling.
    if (reaches(d, d->schedule)) {
        // The shifts of the plan's ranks, and any set beyond them: the check
        // names a schedule of the wrong length, or one beside another scaling.
        const std::size_t ranks = is_supported_points(d->points) ? rank_count(d->points) : 0;
        // For 16 points, which is two ranks, schedule scaling with {1, 0, 0, 0, 0, 0} keeps two
        // entries, so a trailing zero shift is not lost. A nonzero entry at index 4 raises used to
        // 5, a length the check can reject. Under another scaling, all zeros leave the schedule
        // empty.
        std::size_t used = config.scaling == scaling_mode::schedule ? ranks : 0;
        for (std::size_t r = 0; r < FFTM_MAX_RANKS; ++r)
            if (d->schedule[r] != 0)
                used = std::max(used, r + 1);
        config.schedule.assign(d->schedule, d->schedule + used);
    }
    if (reaches(d, d->rounding))
        config.rounding = static_cast<rounding_mode>(d->rounding);
    if (reaches(d, d->overflow))
        config.overflow = static_cast<overflow_mode>(d->overflow);
    if (reaches(d, d->product))
        config.product = static_cast<product_mode>(d->product);
    if (reaches(d, d->direction))
        config.direction = static_cast<direction_mode>(d->direction);
    if (reaches(d, d->order))
        config.order = static_cast<order_mode>(d->order);
    return FFTM_OK;
}

// An error object that tests false means no fault. A wrong point count has a status of its own,
// and every other fault becomes FFTM_ERR_CONFIG, with the detail left to the message of
// fftm_datapath_check.
int32_t status_of(const datapath_error& e)
{
    if (!e)
        return FFTM_OK;
    return e.fault == datapath_fault::points ? FFTM_ERR_POINTS : FFTM_ERR_CONFIG;
}

void copy_message(const std::string& text, char* message, uint32_t size)
{
    if (!message || size == 0)
        return;
    // A long text is cut to leave room for the terminator: with size 8, at most 7 characters are
    // copied. size is unsigned, so the test for 0 above must come first or size - 1 would wrap to
    // 4294967295.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

}  // namespace

namespace {

// Every handle begins with a tag of its kind, written when it is made and
// cleared when it is released, and every call checks it before anything
// else: a handle already destroyed (or destroyed twice), or a pointer to
// something else, is refused with FFTM_ERR_HANDLE wherever its memory still
// holds what it held. A best effort: freed memory may be given to anything.
constexpr uint64_t plan_tag = 0x6e616c702d6d7466;   // "ftm-plan"
constexpr uint64_t frame_tag = 0x656d6172662d7666;  // "fv-frame"

struct handle_tag {
    uint64_t value;
    explicit handle_tag(uint64_t v) : value(v) {}
    handle_tag(const handle_tag&) = delete;
    handle_tag& operator=(const handle_tag&) = delete;
    // Volatile, so that the store is not dropped as dead before the free.
    ~handle_tag() { *static_cast<volatile uint64_t*>(&value) = 0; }
};

// FFTM_OK for a live handle of the kind `tag`. The tag is each handle's
// first member, so it is the handle's first bytes: read as bytes, with no
// member access, since a fake handle need not be aligned.
int32_t handle_status(const void* h, uint64_t tag)
{
    if (!h)
        return FFTM_ERR_NULL;
    uint64_t t = 0;
    std::memcpy(&t, h, sizeof t);
    return t == tag ? FFTM_OK : FFTM_ERR_HANDLE;
}

}  // namespace

struct fftm_plan {
    handle_tag tag{plan_tag};  // first: see handle_status
    fft_plan plan;
};

// A plan and one frame's words, for benches that pass a word a call.
struct fftm_sv_frame {
    handle_tag tag{frame_tag};  // first: see handle_status
    // Set before the frame is handed out and destroyed with it, which is why the calls below use
    // it without a null test.
    std::unique_ptr<fftm_plan> plan;
    std::vector<cmplx64> data;      // the inputs as set
    std::vector<cmplx64> spectrum;  // of the last transform; empty before it
    // Has meaning only once spectrum is filled; fftm_sv_get_exponent refuses to return it before
    // that.
    int32_t exponent = 0;
};

extern "C" {

// Arguments are judged in a fixed order: null pointers, then mult_alg, then the word range. The
// image arrays and both wrap counters may be null, in which case transform_words skips them.
// Outputs are untouched on any error.
int32_t fft16_transform(const int32_t in_re[16], const int32_t in_im[16], int32_t mult_alg, int32_t out_re[16],
                        int32_t out_im[16], double image_re[16], double image_im[16], int32_t* adder_wraps,
                        int32_t* multiplier_wraps)
{
    if (!in_re || !in_im || !out_re || !out_im)
        return FFT16_ERR_NULL;
    if (!valid_alg(mult_alg))
        return FFT16_ERR_MULT_ALG;
    return transform_words<int32_t>(plan16(mult_alg), 1, in_re, in_im, out_re, out_im, image_re, image_im,
                                    adder_wraps, multiplier_wraps, nullptr);
}

int32_t fft16_butterfly(const int32_t x_re[4], const int32_t x_im[4], int32_t k1, int32_t k2, int32_t k3,
                        int32_t mult_alg, int32_t y_re[4], int32_t y_im[4])
{
    if (!x_re || !x_im || !y_re || !y_im)
        return FFT16_ERR_NULL;
    if (!valid_alg(mult_alg))
        return FFT16_ERR_MULT_ALG;
    // All three indices address the table of 16 phase factors directly, so they are bounded before
    // the lookups below.
    const int32_t last = FFT16_POINTS - 1;
    if (!within(k1, 0, last) || !within(k2, 0, last) || !within(k3, 0, last))
        return FFT16_ERR_INDEX;
    if (!all_within(x_re, 4, data_min, data_max) || !all_within(x_im, 4, data_min, data_max))
        return FFT16_ERR_RANGE;

    const cmplx* table = phase_factors();
    cmplx data[4];
    for (int k = 0; k < 4; ++k)
        data[k] = word_value(x_re[k], x_im[k], fraction_bits);
    silent_events silent;
    wrap_tally wraps;
    // The butterfly works in place on data, whose inputs are the four indices 0 to 3. Its wraps
    // are counted in a local tally and dropped, since this call has no argument to report them
    // through.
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
    // The phase operand may reach 32768, so a caller can multiply by exactly 1.0. The data operand
    // has the wider range of the adder register.
    if (!within(w_re, phase_min, phase_max) || !within(w_im, phase_min, phase_max) ||
        !within(x_re, data_min, data_max) || !within(x_im, data_min, data_max))
        return FFT16_ERR_RANGE;

    silent_events silent;
    wrap_tally wraps;
    cmplx y;
    cmplx_mul_3(silent, wraps, word_value(w_re, w_im, fraction_bits), word_value(x_re, x_im, fraction_bits), y,
                multiplier_ibits, fraction_bits);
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
    // Clearing the struct also sets every shift of schedule to zero, since no line below assigns
    // it.
    std::memset(datapath, 0, sizeof *datapath);
    // The values come from a default-constructed datapath_config, so a change of the core's
    // defaults reaches C callers without an edit here.
    const datapath_config defaults;
    // The full size makes every field count as supplied when read_datapath looks at the
    // description.
    datapath->size = sizeof *datapath;
    datapath->points = defaults.points;
    datapath->input_bits = defaults.input_bits;
    datapath->phase_bits = defaults.phase_bits;
    datapath->adder_bits = defaults.adder_bits;
    datapath->multiplier_bits = defaults.multiplier_bits;
    datapath->scaling = static_cast<int32_t>(defaults.scaling);
    datapath->rounding = static_cast<int32_t>(defaults.rounding);
    datapath->overflow = static_cast<int32_t>(defaults.overflow);
    datapath->product = static_cast<int32_t>(defaults.product);
    datapath->direction = static_cast<int32_t>(defaults.direction);
    datapath->order = static_cast<int32_t>(defaults.order);
}

// Runs the same reading and checking steps as fftm_plan_create but builds nothing. The message is
// optional: with a null pointer or a size of 0 the caller still gets the status.
int32_t fftm_datapath_check(const fftm_datapath* datapath, char* message, uint32_t message_size)
{
    copy_message("", message, message_size);
    if (!datapath) {
        copy_message("the datapath description is a null pointer", message, message_size);
        return FFTM_ERR_NULL;
    }
    try {
        datapath_config config;
        if (const int32_t st = read_datapath(datapath, config); st != FFTM_OK) {
            copy_message(fftm_status_text(st), message, message_size);
            return st;
        }
        // Unlike the general text used for a reading failure, this message comes from the check
        // itself and can name the field at fault.
        const datapath_error e = check_datapath(config);
        copy_message(e.message, message, message_size);
        return status_of(e);
    } catch (const std::bad_alloc&) {
        copy_message(fftm_status_text(FFTM_ERR_MEMORY), message, message_size);
        return FFTM_ERR_MEMORY;
    }
}

int32_t fftm_plan_create(const fftm_datapath* datapath, fftm_plan** plan)
{
    if (!datapath || !plan)
        return FFTM_ERR_NULL;
    // The description, the check's message and the plan's tables are
    // allocated: running out of memory is a status, not an exception through
    // a C caller.
    try {
        datapath_config config;
        if (const int32_t st = read_datapath(datapath, config); st != FFTM_OK)
            return st;
        if (const datapath_error e = check_datapath(config))
            return status_of(e);
        // The unique_ptr frees the half-built plan when build_plan reports an error or throws.
        // *plan is assigned only after success, so a failed call leaves the caller's pointer as it
        // was.
        auto p = std::make_unique<fftm_plan>();
        if (const datapath_error e = build_plan(config, p->plan))
            return status_of(e);
        *plan = p.release();
        return FFTM_OK;
    } catch (const std::bad_alloc&) {
        return FFTM_ERR_MEMORY;
    }
}

void fftm_plan_destroy(fftm_plan* plan)
{
    if (handle_status(plan, plan_tag) == FFTM_OK)
        delete plan;
}

int32_t fftm_plan_points(const fftm_plan* plan)
{
    if (const int32_t st = handle_status(plan, plan_tag); st != FFTM_OK)
        return st;
    return static_cast<int32_t>(plan->plan.points);
}

int32_t fftm_plan_formats(const fftm_plan* plan, fftm_formats* formats)
{
    if (const int32_t st = handle_status(plan, plan_tag); st != FFTM_OK)
        return st;
    if (!formats)
        return FFTM_ERR_NULL;
    const datapath_formats& f = plan->plan.formats;
    formats->input_bits = f.input_bits;
    formats->fraction_bits = f.registers.fraction;
    formats->phase_bits = f.phase_bits;
    formats->phase_fraction_bits = f.registers.phase_fraction;
    formats->adder_bits = f.registers.adder_bits;
    formats->multiplier_bits = f.registers.multiplier_bits;
    formats->word_bits = f.word_bits;
    formats->exponent = f.exponent;
    return FFTM_OK;
}

int32_t fftm_transform(const fftm_plan* plan, uint32_t frames, const int32_t* in_re, const int32_t* in_im,
                       int32_t* out_re, int32_t* out_im, double* image_re, double* image_im, int32_t* adder_wraps,
                       int32_t* multiplier_wraps)
{
    if (const int32_t st = handle_status(plan, plan_tag); st != FFTM_OK)
        return st;
    if (!in_re || !in_im || !out_re || !out_im)
        return FFTM_ERR_NULL;
    if (wide_words(plan->plan))
        return FFTM_ERR_WIDTH;
    return transform_words<int32_t>(plan->plan, frames, in_re, in_im, out_re, out_im, image_re, image_im,
                                    adder_wraps, multiplier_wraps, nullptr);
}

int32_t fftm_transform64(const fftm_plan* plan, uint32_t frames, const int64_t* in_re, const int64_t* in_im,
                         int64_t* out_re, int64_t* out_im, double* image_re, double* image_im, int32_t* adder_wraps,
                         int32_t* multiplier_wraps, int32_t* exponents)
{
    if (const int32_t st = handle_status(plan, plan_tag); st != FFTM_OK)
        return st;
    if (!in_re || !in_im || !out_re || !out_im)
        return FFTM_ERR_NULL;
    // Words of a 32-bit plan are checked against its first adder before they
    // are narrowed.
    if (wide_words(plan->plan))
        return transform_words<int64_t>(plan->plan, frames, in_re, in_im, out_re, out_im, image_re, image_im,
                                        adder_wraps, multiplier_wraps, exponents);
    return transform_words<int32_t>(plan->plan, frames, in_re, in_im, out_re, out_im, image_re, image_im,
                                    adder_wraps, multiplier_wraps, exponents);
}

int32_t fftm_phase_factor(const fftm_plan* plan, int32_t k, int32_t* w_re, int32_t* w_im)
{
    if (const int32_t st = handle_status(plan, plan_tag); st != FFTM_OK)
        return st;
    if (!w_re || !w_im)
        return FFTM_ERR_NULL;
    // Every plan has the 64-bit table; W^0's real part is 2^31 at 32-bit
    // phase factors, one beyond an int32_t.
    const std::vector<cmplx64>& table = plan->plan.phase_table64;
    if (k < 0 || static_cast<std::size_t>(k) >= table.size())
        return FFTM_ERR_INDEX;
    const cmplx64& w = table[static_cast<std::size_t>(k)];
    if (w.rx < INT32_MIN || w.rx > INT32_MAX || w.ix < INT32_MIN || w.ix > INT32_MAX)
        return FFTM_ERR_WIDTH;
    *w_re = static_cast<int32_t>(w.rx);
    *w_im = static_cast<int32_t>(w.ix);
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
        return "input word outside the first adder register (-65536 .. 65535 by default)";
    case FFTM_ERR_SIZE:
        return "fftm_datapath.size does not match this library: initialise it with fftm_datapath_init";
    case FFTM_ERR_POINTS:
        return "points is not a power of 4 from 16 to 4096";
    case FFTM_ERR_MEMORY:
        return "out of memory";
    case FFTM_ERR_CONFIG:
        return "the datapath description is invalid: fftm_datapath_check names the field";
    case FFTM_ERR_WIDTH:
        return "the plan's registers are wider than 32 bits: use the 64-bit calls";
    case FFTM_ERR_HANDLE:
        return "not a live handle: destroyed already, or never made by this library";
    default:
        return "unknown status";
    }
}

namespace {

int32_t create_frame(const fftm_datapath& d, void** frame)
{
    fftm_plan* plan = nullptr;
    if (const int32_t st = fftm_plan_create(&d, &plan); st != FFTM_OK)
        return st;
    // Ownership is taken at once, so each failure return below also frees the plan. *frame is
    // written only when everything has been built.
    std::unique_ptr<fftm_plan> owned(plan);
    std::unique_ptr<fftm_sv_frame> f(new (std::nothrow) fftm_sv_frame);
    if (!f)
        return FFTM_ERR_MEMORY;
    try {
        // The size of data fixes the valid input indices for the life of the frame. Inputs that
        // are never set count as zero.
        f->data.assign(owned->plan.points, cmplx64{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return FFTM_ERR_MEMORY;
    }
    f->plan = std::move(owned);
    *frame = f.release();
    return FFTM_OK;
}

int32_t frame_status(const void* frame) { return handle_status(frame, frame_tag); }

int32_t set_input(void* frame, int32_t k, int64_t re, int64_t im)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    fftm_sv_frame& f = *static_cast<fftm_sv_frame*>(frame);
    if (k < 0 || static_cast<std::size_t>(k) >= f.data.size())
        return FFTM_ERR_INDEX;
    const int64_t limit = input_limit(f.plan->plan);
    if (re < -limit || re >= limit || im < -limit || im >= limit)
        return FFTM_ERR_RANGE;
    f.data[static_cast<std::size_t>(k)] = word_value(re, im, f.plan->plan.formats.registers.fraction);
    return FFTM_OK;
}

// Expects a frame that is not null. Before the first transform spectrum is empty, so every index
// yields a null pointer, which the caller reports as FFTM_ERR_INDEX. The pointer refers to the
// frame's own storage, whose contents the next transform replaces.
const cmplx64* output_word(void* frame, int32_t k)
{
    const fftm_sv_frame& f = *static_cast<const fftm_sv_frame*>(frame);
    if (k < 0 || static_cast<std::size_t>(k) >= f.spectrum.size())
        return nullptr;
    return &f.spectrum[static_cast<std::size_t>(k)];
}

}  // namespace

int32_t fftm_sv_frame_create(int32_t points, void** frame)
{
    // The description serves only as a source of defaults, with an all-zero schedule; points is
    // handed on separately and judged by the longer call.
    fftm_datapath d;
    fftm_datapath_init(&d);
    return fftm_sv_frame_create_datapath(points, d.input_bits, d.phase_bits, d.adder_bits, d.multiplier_bits,
                                         d.scaling, d.schedule, d.rounding, d.overflow, d.product, d.direction,
                                         d.order, frame);
}

int32_t fftm_sv_frame_create_datapath(int32_t points, int32_t input_bits, int32_t phase_bits, int32_t adder_bits,
                                      int32_t multiplier_bits, int32_t scaling, const int32_t schedule[6],
                                      int32_t rounding, int32_t overflow, int32_t product, int32_t direction,
                                      int32_t order, void** frame)
{
    if (!frame || !schedule)
        return FFTM_ERR_NULL;
    // Tested before the conversion to unsigned, where -16 would turn into 4294967280.
    if (points < 0)
        return FFTM_ERR_POINTS;
    fftm_datapath d;
    fftm_datapath_init(&d);
    d.points = static_cast<uint32_t>(points);
    d.input_bits = input_bits;
    d.phase_bits = phase_bits;
    d.adder_bits = adder_bits;
    d.multiplier_bits = multiplier_bits;
    d.scaling = scaling;
    // Copies all six shifts whatever the point count, so the caller's array must have six entries
    // even for a plan with two ranks.
    std::memcpy(d.schedule, schedule, sizeof d.schedule);
    d.rounding = rounding;
    d.overflow = overflow;
    d.product = product;
    d.direction = direction;
    d.order = order;
    return create_frame(d, frame);
}

void fftm_sv_frame_destroy(void* frame)
{
    if (frame_status(frame) == FFTM_OK)
        delete static_cast<fftm_sv_frame*>(frame);
}

int32_t fftm_sv_set_input(void* frame, int32_t k, int32_t re, int32_t im) { return set_input(frame, k, re, im); }

int32_t fftm_sv_set_input64(void* frame, int32_t k, long long re, long long im)
{
    return set_input(frame, k, static_cast<int64_t>(re), static_cast<int64_t>(im));
}

int32_t fftm_sv_transform(void* frame, int32_t* adder_wraps, int32_t* multiplier_wraps)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    if (!adder_wraps || !multiplier_wraps)
        return FFTM_ERR_NULL;
    fftm_sv_frame& f = *static_cast<fftm_sv_frame*>(frame);
    const fft_plan& plan = f.plan->plan;
    // The inputs stay for the next frame; the spectrum goes beside them.
    f.spectrum = f.data;
    frame_outcome out;
    if (wide_words(plan)) {
        transform_frame(plan, f.spectrum.data(), out);
    } else {
        // Every word was checked against the first adder when it was set.
        std::vector<cmplx> narrow(f.spectrum.size());
        for (std::size_t k = 0; k < narrow.size(); ++k) {
            const cmplx64& v = f.spectrum[k];
            narrow[k] = cmplx{v.r, v.i, static_cast<int32_t>(v.rx), static_cast<int32_t>(v.ix)};
        }
        transform_frame(plan, narrow.data(), out);
        for (std::size_t k = 0; k < narrow.size(); ++k)
            f.spectrum[k] = cmplx64{narrow[k].r, narrow[k].i, narrow[k].rx, narrow[k].ix};
    }
    f.exponent = out.exponent;
    *adder_wraps = static_cast<int32_t>(out.wraps.adder);
    *multiplier_wraps = static_cast<int32_t>(out.wraps.multiplier);
    return FFTM_OK;
}

int32_t fftm_sv_get_exponent(void* frame, int32_t* exponent)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    if (!exponent)
        return FFTM_ERR_NULL;
    const fftm_sv_frame& f = *static_cast<const fftm_sv_frame*>(frame);
    if (f.spectrum.empty())
        return FFTM_ERR_INDEX;
    *exponent = f.exponent;
    return FFTM_OK;
}

int32_t fftm_sv_get_output(void* frame, int32_t k, int32_t* re, int32_t* im, double* image_re, double* image_im)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    if (!re || !im)
        return FFTM_ERR_NULL;
    long long wide_re = 0, wide_im = 0;
    if (const int32_t st = fftm_sv_get_output64(frame, k, &wide_re, &wide_im, image_re, image_im); st != FFTM_OK)
        return st;
    // The words of a plan of 32-bit words fit them; a wider plan's need the 64-bit call.
    if (wide_words(static_cast<const fftm_sv_frame*>(frame)->plan->plan))
        return FFTM_ERR_WIDTH;
    *re = static_cast<int32_t>(wide_re);
    *im = static_cast<int32_t>(wide_im);
    return FFTM_OK;
}

int32_t fftm_sv_get_output64(void* frame, int32_t k, long long* re, long long* im, double* image_re,
                             double* image_im)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    if (!re || !im || !image_re || !image_im)
        return FFTM_ERR_NULL;
    const cmplx64* v = output_word(frame, k);
    if (!v)
        return FFTM_ERR_INDEX;
    *re = v->rx;
    *im = v->ix;
    *image_re = v->r;
    *image_im = v->i;
    return FFTM_OK;
}

int32_t fftm_sv_phase_factor(void* frame, int32_t k, int32_t* w_re, int32_t* w_im)
{
    if (const int32_t st = frame_status(frame); st != FFTM_OK)
        return st;
    return fftm_phase_factor(static_cast<const fftm_sv_frame*>(frame)->plan.get(), k, w_re, w_im);
}

// Meant for statuses of the fft16_ calls. Only OK and RANGE are asserted to equal their FFTM_
// counterparts, so the other codes should not be passed to fftm_status_text. The range text is
// general because in fft16_cmplx_mul_3 it can concern a phase factor as well as a data word.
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
