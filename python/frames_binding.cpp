// Many frames at once: arrays in, the core's many-frames entry point with the
// interpreter's lock released, arrays out. The stimuli of the batch library
// and the accuracy figures of the analysis, over the same arrays.
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/figures_json.h"
#include "analysis/metrics.h"
#include "analysis/reference.h"
#include "batch/run.h"
#include "batch/frame.h"
#include "batch/stimuli.h"
#include "batch/vector_files.h"
#include "bindings.h"
#include "fft/butterfly.h"
#include "fft/frame.h"
#include "formats/input_file.h"

namespace fftmodel {
namespace {

using words = py::array_t<int32_t, py::array::c_style>;
using floats = py::array_t<float, py::array::c_style>;
using wrap_counts = py::array_t<uint32_t, py::array::c_style>;
using image = py::array_t<std::complex<float>, py::array::c_style>;

// The frame count of a (frames, N) pair of arrays of a plan's N.
std::size_t frames_of(const fft_plan& plan, const py::array& re, const py::array& im)
{
    // Both dimension counts are tested first, so shape(0) and shape(1) are asked only of arrays
    // that have two axes. Zero rows pass this test and give a count of 0.
    if (re.ndim() != 2 || im.ndim() != 2 || re.shape(0) != im.shape(0) || re.shape(1) != im.shape(1))
        raise_error("FrameError", "the real and imaginary parts must be arrays of one shape (frames, N)");
    // The row length has to equal the plan's N, because the callers index the raw buffers as frame
    // * N + sample with N taken from the plan, not from the arrays.
    if (static_cast<std::size_t>(re.shape(1)) != plan.points)
        raise_error("FrameError", "frames of " + std::to_string(re.shape(1)) + " samples, but the plan is of " +
                                      std::to_string(plan.points) + " points");
    return static_cast<std::size_t>(re.shape(0));
}

// Builds the place named in an error message; frame and sample both count from 0.
std::string part_name(std::size_t frame, std::size_t sample, bool imaginary)
{
    return "frame " + std::to_string(frame) + ", sample " + std::to_string(sample) +
           (imaginary ? ", imaginary part" : ", real part");
}

// Everything a transform returns, allocated before the lock is released:
// the spectrum's words in the plan's register words (32 or 64 bits).
template <class Word>
struct frame_outputs {
    // Here n and butterflies are per frame and serve as row lengths. They stand before the arrays
    // because members are initialised in order of declaration, and the shapes below are built from
    // them.
    std::size_t frames, n, butterflies;
    py::array_t<Word, py::array::c_style> out_re, out_im;
    image out_image;
    // The first two hold one count a frame. The other two hold one count a butterfly in rows of
    // `butterflies`, or nothing when the caller did not ask for them.
    wrap_counts adder, multiplier, butterfly_adder, butterfly_multiplier;
    py::array_t<int32_t, py::array::c_style> exponent;
    py::array_t<int8_t, py::array::c_style> shifts;

    // Creating numpy arrays needs the interpreter's lock, so each array gets its full size here
    // and the chunks later only write into its memory. Without per-butterfly counts those two
    // arrays are made with shape (0), which costs no memory, and result() then hands out None in
    // their place.
    frame_outputs(const fft_plan& plan, std::size_t f, bool per_butterfly)
        : frames(f), n(plan.points), butterflies(plan.butterflies), out_re({f, n}), out_im({f, n}),
          out_image({f, n}), adder(f), multiplier(f),
          butterfly_adder(per_butterfly ? std::vector<std::size_t>{f, butterflies} : std::vector<std::size_t>{0}),
          butterfly_multiplier(per_butterfly ? std::vector<std::size_t>{f, butterflies} : std::vector<std::size_t>{0}),
          exponent(f), shifts({f, std::size_t{plan.ranks}})
    {
    }

    // Puts the arrays themselves into the dict, by reference and without copying their contents.
    // It makes Python objects, so it has to run with the interpreter's lock held.
    py::dict result(bool per_butterfly) const
    {
        py::dict d;
        d["re"] = out_re;
        d["im"] = out_im;
        d["image"] = out_image;
        d["adder_wraps"] = adder;
        d["multiplier_wraps"] = multiplier;
        d["butterfly_adder_wraps"] = per_butterfly ? py::object(butterfly_adder) : py::none();
        d["butterfly_multiplier_wraps"] = per_butterfly ? py::object(butterfly_multiplier) : py::none();
        d["exponent"] = exponent;
        d["shifts"] = shifts;
        return d;
    }
};

// The frames [first, first + count) of `data` (already holding the inputs)
// through the plan, and their results into the outputs. Runs without the
// interpreter's lock: it touches only the arrays' memory.
template <class Word>
void run_chunk(const fft_plan& plan, std::vector<basic_cmplx<Word>>& data, std::vector<frame_outcome>& outcomes,
               std::vector<wrap_tally>& per_butterfly, std::size_t first, std::size_t count, frame_outputs<Word>& o,
               bool want_butterflies)
{
    // The transform works in place: `data` goes in as samples and holds the spectrum afterwards. A
    // null pointer stands for no per-butterfly tallies, as that vector is empty when they are not
    // wanted.
    const std::size_t n = plan.points;
    transform_frames(plan, count, data.data(), outcomes.data(), want_butterflies ? per_butterfly.data() : nullptr);
    // The outputs span the whole run while `data` starts again at 0 for each chunk, so the
    // pointers are moved on by first * n. With n = 1024 and first = 64 the chunk's results start
    // at element 65536.
    Word* out_re = o.out_re.mutable_data() + first * n;
    Word* out_im = o.out_im.mutable_data() + first * n;
    std::complex<float>* out_image = o.out_image.mutable_data() + first * n;
    for (std::size_t k = 0; k < count * n; ++k) {
        // The integer words and the float image are two results of the same transform, kept side
        // by side in one element; here they are parted into three arrays.
        out_re[k] = data[k].rx;
        out_im[k] = data[k].ix;
        out_image[k] = {data[k].r, data[k].i};
    }
    // An outcome's shifts are copied only as far as the plan's rank count, so row first + f of the
    // (frames, ranks) array is filled exactly.
    const std::size_t ranks = plan.ranks;
    for (std::size_t f = 0; f < count; ++f) {
        o.adder.mutable_data()[first + f] = outcomes[f].wraps.adder;
        o.multiplier.mutable_data()[first + f] = outcomes[f].wraps.multiplier;
        o.exponent.mutable_data()[first + f] = outcomes[f].exponent;
        std::copy_n(outcomes[f].shifts.begin(), ranks, o.shifts.mutable_data() + (first + f) * ranks);
    }
    // The tallies lie frame after frame, b of them each, which is the layout of the (frames,
    // butterflies) arrays, so one flat loop over count * b copies them.
    if (want_butterflies) {
        const std::size_t b = plan.butterflies;
        uint32_t* a = o.butterfly_adder.mutable_data() + first * b;
        uint32_t* m = o.butterfly_multiplier.mutable_data() + first * b;
        for (std::size_t k = 0; k < count * b; ++k) {
            a[k] = per_butterfly[k].adder;
            m[k] = per_butterfly[k].multiplier;
        }
    }
}

// The frames in chunks; `load(first, count, data, error)` fills a chunk's
// samples and returns false (with `error` set) on a value the model cannot
// take.
template <class Word, class Load>
py::dict transform_chunks(const fft_plan& plan, std::size_t frames, bool per_butterfly, Load&& load)
{
    // Made while the lock is still held and sized for the whole run, so nothing has to grow
    // between chunks.
    frame_outputs<Word> o(plan, frames, per_butterfly);
    const std::size_t n = plan.points;
    // At least one frame a chunk: for an N above chunk_samples the division gives 0, and the loop
    // below would then never advance.
    const std::size_t chunk = std::max<std::size_t>(1, chunk_samples / n);
    // The work buffers hold one chunk, or the whole run if that is shorter, and are reused by each
    // chunk. With chunk = 4 and 10 frames they hold 4 frames, and the chunks take 4, 4 and 2
    // frames, the last one using only the front of the buffers. A run of 0 frames still gets room
    // for one, then skips the loop and returns empty arrays.
    std::vector<basic_cmplx<Word>> data(std::min(chunk, std::max<std::size_t>(frames, 1)) * n);
    std::vector<frame_outcome> outcomes(data.size() / n);
    // Laid out frame by frame, plan.butterflies entries each; left empty when the tallies are not
    // wanted.
    std::vector<wrap_tally> butterflies(per_butterfly ? outcomes.size() * plan.butterflies : 0);
    std::string error;
    for (std::size_t first = 0; first < frames; first += chunk) {
        const std::size_t count = std::min(chunk, frames - first);
        bool ok = true;
        {
            // The lock is released for one chunk at a time. This inner scope ends before the
            // checks below, since raising an error and asking for signals both need the lock back.
            py::gil_scoped_release unlocked;
            // A refused value skips the transform of its chunk. The loader only leaves a message
            // in `error`, because it runs without the lock and so cannot raise a Python error
            // itself.
            ok = load(first, count, data.data(), error);
            if (ok)
                run_chunk(plan, data, outcomes, butterflies, first, count, o, per_butterfly);
        }
        // One bad value fails the whole call: the results of earlier chunks are dropped with `o`
        // and no partial dict is returned.
        if (!ok)
            raise_error("FrameError", error);
        // Lets Ctrl-C stop a long run between two chunks. The signal handler has already set the
        // Python exception, and error_already_set carries it out to the caller.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    return o.result(per_butterfly);
}

// The words come in as untyped arrays and are converted to Word here, after the width has been
// chosen. A signature of int32 arrays would narrow 64-bit words before the plan could be asked.
template <class Word>
py::dict transform_words_as(const fft_plan& plan, const py::array& re_in, const py::array& im_in, bool per_butterfly)
{
    using word_array = py::array_t<Word, py::array::c_style | py::array::forcecast>;
    // ensure() gives an empty handle instead of throwing when numpy cannot convert, which the next
    // test turns into a FrameError. An array that already has the right type and layout is used
    // without a copy. These two handles keep the memory alive that the raw pointers below read
    // while the lock is released.
    const word_array re = word_array::ensure(re_in), im = word_array::ensure(im_in);
    if (!re || !im)
        raise_error("FrameError", "the words must be arrays of integers");
    const std::size_t frames = frames_of(plan, re, im), n = plan.points;
    const int fraction = plan.formats.registers.fraction;
    const Word* r = re.data();
    const Word* i = im.data();
    // Word has to be named because it cannot be deduced from the loader; the loader's own type is
    // deduced.
    return transform_chunks<Word>(plan, frames, per_butterfly,
                                  [&](std::size_t first, std::size_t count, basic_cmplx<Word>* data, std::string&) {
                                      // The float image of a Q1.F word is the word / 2^F.
                                      for (std::size_t k = 0; k < count * n; ++k) {
                                          // The word itself goes into the element unchanged, next
                                          // to its image. With F = 15 the word 16384 gets the
                                          // image 0.5. A float has 24 significant bits, so the
                                          // image of a longer word may round while the word stays
                                          // exact.
                                          const Word a = r[first * n + k], b = i[first * n + k];
                                          data[k] = basic_cmplx<Word>{static_cast<float>(to_float(a, fraction)),
                                                                      static_cast<float>(to_float(b, fraction)), a, b};
                                      }
                                      // Words of the right type need no range test, so this loader
                                      // has no failing case and leaves the error text alone.
                                      return true;
                                  });
}

// Words of the plan's register width: int32, or int64 for a plan whose
// registers are wider than 32 bits.
py::dict transform_words(const python_plan& p, const py::array& re, const py::array& im, bool per_butterfly)
{
    // Both branches return a dict with the same keys; only the element type of "re" and "im"
    // differs.
    return wide_words(p.plan) ? transform_words_as<int64_t>(p.plan, re, im, per_butterfly)
                              : transform_words_as<int32_t>(p.plan, re, im, per_butterfly);
}

// A float sample pair into the datapath's input format, by the rule of the
// batch tool's input files; false, with the message naming the frame,
// sample and part, for a value the quantiser cannot take.
template <class Word>
bool load_float_sample(float a, float b, int fraction, std::size_t at, std::size_t n, basic_cmplx<Word>& out,
                       std::string& error)
{
    // A 32-bit word holds value * 2^F when it rounds (halves away from
    // zero) into -2^31 .. 2^31 - 1; the product is exact in double. With F
    // up to 15 every sample in range fits.
    const auto fits = [&](float v) {
        // This comes before the scaled test so that a NaN or an infinity is turned away before any
        // arithmetic is done with it.
        if (!sample_in_range(v))
            return false;
        // Only 32-bit words need this second bound; for 64-bit words the test is not even
        // compiled.
        if constexpr (sizeof(Word) == 4) {
            if (fraction > input_fbits) {
                // The limits are strict because an exact half rounds away from zero: 2147483647.5
                // would become 2^31, one more than the word can hold. With F = 16 the sample 40000
                // scales to 2621440000 and is refused, although it passes the magnitude test
                // above.
                const double scaled = static_cast<double>(v) * power_of_two(fraction);
                return scaled > -2147483648.5 && scaled < 2147483647.5;
            }
        }
        return true;
    };
    // If the real part fits, the imaginary one must be the one that failed. When both fail, the
    // real part is named.
    if (!fits(a) || !fits(b)) [[unlikely]] {
        const bool imaginary = fits(a);
        const float v = imaginary ? b : a;
        // to_chars writes the shortest decimal that reads back as the same float, independent of
        // the locale. It adds no terminating zero, so the length is taken from the end pointer.
        char text[32];
        char* end = std::to_chars(text, text + sizeof text, v).ptr;
        // `at` counts samples through the whole run, so the frame named is the caller's and not
        // the one within the chunk. The value is tested once more to choose the text: a sample
        // that is in range can only have failed the 32-bit bound. For F = 16 that text gives -2^15
        // to below 2^15.
        error = part_name(at / n, at % n, imaginary) + ": " + std::string(text, static_cast<std::size_t>(end - text)) +
                (sample_in_range(v) ? " is beyond the 32-bit input words of Q1." + std::to_string(fraction) + " (-2^" +
                                          std::to_string(31 - fraction) + " to below 2^" +
                                          std::to_string(31 - fraction) + ")"
                                    : " is out of range (a sample must be finite, of magnitude below 65536)");
        return false;
    }
    // Reached only when both parts fit; on a refusal `out` is left as it was.
    out = quantised_sample<Word>(a, b, fraction);
    return true;
}

// Shared by split and complex input: `sample` turns an index into a (real, imaginary) pair. It is
// called without the interpreter's lock, so it may read raw memory but must not touch Python
// objects.
template <class Word, class Sample>
py::dict transform_values(const fft_plan& plan, std::size_t frames, bool per_butterfly, Sample&& sample)
{
    const std::size_t n = plan.points;
    const int fraction = plan.formats.registers.fraction;
    return transform_chunks<Word>(plan, frames, per_butterfly,
                                  [&](std::size_t first, std::size_t count, basic_cmplx<Word>* data,
                                      std::string& error) {
                                      for (std::size_t k = 0; k < count * n; ++k) {
                                          // k counts within the chunk and `at` through the run.
                                          // With n = 16, first = 4 and k = 3, `at` is 67, which is
                                          // frame 4, sample 3.
                                          const std::size_t at = first * n + k;
                                          const std::pair<float, float> v = sample(at);
                                          // Loading stops at the first bad value, so the message
                                          // names the earliest one in frame order.
                                          if (!load_float_sample(v.first, v.second, fraction, at, n, data[k], error))
                                              return false;
                                      }
                                      return true;
                                  });
}

// The c_style argument type gives contiguous rows, which is what lets `sample` use one flat index.
// The arguments hold their arrays for the length of the call, so r and i stay valid while the lock
// is released.
py::dict transform_floats(const python_plan& p, const floats& re, const floats& im, bool per_butterfly)
{
    const std::size_t frames = frames_of(p.plan, re, im);
    const float* r = re.data();
    const float* i = im.data();
    const auto sample = [&](std::size_t at) { return std::pair<float, float>{r[at], i[at]}; };
    return wide_words(p.plan) ? transform_values<int64_t>(p.plan, frames, per_butterfly, sample)
                              : transform_values<int32_t>(p.plan, frames, per_butterfly, sample);
}

// Complex64 frames read where they are: no parts split out first.
py::dict transform_complex(const python_plan& p, const image& samples, bool per_butterfly)
{
    // The one array stands for both parts, so the shape comparison holds by itself and only the
    // two axes and the row length are really tested.
    const std::size_t frames = frames_of(p.plan, samples, samples);
    const std::complex<float>* z = samples.data();
    const auto sample = [&](std::size_t at) { return std::pair<float, float>{z[at].real(), z[at].imag()}; };
    return wide_words(p.plan) ? transform_values<int64_t>(p.plan, frames, per_butterfly, sample)
                              : transform_values<int32_t>(p.plan, frames, per_butterfly, sample);
}

// The quantised words of float samples, as a plan's transform took them
// (the values were checked by it).
template <class Word>
py::tuple quantise_as(const fft_plan& plan, const floats& re, const floats& im)
{
    // One count drives both inputs, so `re` and `im` must hold equally many elements; quantise()
    // has tested that. Here the values get no range test of their own.
    const std::size_t count = static_cast<std::size_t>(re.size());
    const int fraction = plan.formats.registers.fraction;
    // The shape is carried over as it is, so this takes arrays of any number of axes and not just
    // (frames, N).
    std::vector<py::ssize_t> shape(re.shape(), re.shape() + re.ndim());
    py::array_t<Word, py::array::c_style> out_re(shape), out_im(shape);
    {
        py::gil_scoped_release unlocked;
        for (std::size_t k = 0; k < count; ++k) {
            // This is the same function load_float_sample() uses, with the same fraction, so the
            // words equal those the transform was fed.
            const basic_cmplx<Word> q = quantised_sample<Word>(re.data()[k], im.data()[k], fraction);
            out_re.mutable_data()[k] = q.rx;
            out_im.mutable_data()[k] = q.ix;
        }
    }
    return py::make_tuple(out_re, out_im);
}

py::tuple quantise(const python_plan& p, const floats& re, const floats& im)
{
    if (re.size() != im.size())
        raise_error("FrameError", "the real and imaginary parts must be arrays of one shape");
    return wide_words(p.plan) ? quantise_as<int64_t>(p.plan, re, im) : quantise_as<int32_t>(p.plan, re, im);
}

py::tuple stimulus(const std::string& kind_name, uint64_t frames, uint64_t seed, double amplitude, uint64_t first,
                   uint32_t points)
{
    // Left unset until parse_stimulus() accepts the name; a refused name raises before `kind` is
    // read.
    stimulus_kind kind;
    if (!parse_stimulus(kind_name, kind)) {
        std::string names;
        for (const std::string& s : stimulus_names())
            names += (names.empty() ? "" : ", ") + s;
        raise_error("StimulusError", "kind: \"" + kind_name + "\" is no stimulus; the kinds are " + names);
    }
    // As the batch tool takes them: a finite amplitude from 0 to 16.
    if (!std::isfinite(amplitude) || amplitude < 0 || amplitude > 16)
        raise_error("StimulusError", "amplitude: " + std::to_string(amplitude) + " is outside 0 to 16");
    // The arguments are checked ahead of the allocation below, and make_stimulus() is given only
    // an N that passed this test.
    if (!is_supported_points(points))
        raise_error("StimulusError", "points: " + std::to_string(points) + " is not a power of 4 from " +
                                         std::to_string(min_points) + " to " + std::to_string(max_points));
    const std::size_t f = static_cast<std::size_t>(frames), n = points;
    floats re({f, n}), im({f, n});
    // One byte a frame, telling which kind of stimulus the frame got.
    py::array_t<uint8_t> kinds(f);
    {
        py::gil_scoped_release unlocked;
        // The source carries state from frame to frame, so the order counts: make it from the
        // seed, skip the first frames, then draw in sequence. With first = 100 and frames = 10 the
        // caller gets frames 100 to 109 of that seed's run.
        stimulus_source s = make_stimulus(kind, seed, amplitude, points);
        skip_stimulus_frames(s, first);
        float* r = re.mutable_data();
        float* i = im.mutable_data();
        uint8_t* k = kinds.mutable_data();
        // Each call moves the source on by one frame, fills row j of both arrays and returns the
        // frame's kind.
        for (std::size_t j = 0; j < f; ++j)
            k[j] = static_cast<uint8_t>(next_stimulus_frame(s, r + j * n, i + j * n));
    }
    return py::make_tuple(re, im, kinds);
}

// The frames of a transform result as the analysis takes them: the inputs,
// the spectrum in natural order, and each frame's scale.
struct analysed_frames {
    // `input` and `output` hold frames * points elements, frame after frame; `wrapped` and
    // `scales` hold one entry a frame.
    std::size_t frames = 0;
    uint32_t points = 0;
    std::vector<cmplx> input, output;
    std::vector<uint8_t> wrapped;
    std::vector<spectrum_scale> scales;
};

// Checks the arrays against each other and copies them into plain vectors, so that the figures can
// then be computed without the lock and without touching Python objects. It has to run with the
// lock held because it raises errors itself.
analysed_frames frames_for_analysis(const fft_plan& plan, const words& in_re, const words& in_im, const words& out_re,
                                    const words& out_im, const image& out_image,
                                    const py::array_t<bool, py::array::c_style>& wrapped,
                                    const py::array_t<int32_t, py::array::c_style>& exponent)
{
    analysed_frames a;
    // The arrays are typed int32 and cmplx is filled with such words, so a plan of wider registers
    // is refused before anything is copied.
    if (wide_words(plan))
        raise_error("FrameError", "the accuracy figures are of datapaths of 32-bit words; this one's registers are "
                                  "wider");
    // in_re sets the frame count; the other arrays are then held to frames * N elements by their
    // sizes.
    if (in_re.ndim() != 2 || static_cast<std::size_t>(in_re.shape(1)) != plan.points)
        raise_error("FrameError", "the accuracy figures are of frames of the datapath's " +
                                      std::to_string(plan.points) + " samples: arrays of shape (frames, N)");
    a.frames = static_cast<std::size_t>(in_re.shape(0));
    a.points = plan.points;
    const std::size_t words_count = a.frames * a.points;
    for (const py::array* x : {static_cast<const py::array*>(&in_im), static_cast<const py::array*>(&out_re),
                               static_cast<const py::array*>(&out_im), static_cast<const py::array*>(&out_image)})
        if (static_cast<std::size_t>(x->size()) != words_count)
            raise_error("FrameError", "the arrays of the frames must be of one shape");
    if (static_cast<std::size_t>(wrapped.size()) != a.frames || static_cast<std::size_t>(exponent.size()) != a.frames)
        raise_error("FrameError", "one wrapped flag and one exponent a frame");
    a.input.resize(words_count);
    a.output.resize(words_count);
    // In digit-reversed order a bin moves only within its own frame: k - k % points is the frame's
    // start and the permutation gives the place inside it. With 16 points and permutation[2] = 8,
    // address 18 goes to element 16 + 8 = 24.
    const bool reversed = plan.config.order == order_mode::digit_reversed;
    for (std::size_t k = 0; k < words_count; ++k) {
        // Only the words of the input are filled in; its float half is set to 0.
        a.input[k] = cmplx{0, 0, in_re.data()[k], in_im.data()[k]};
        const std::complex<float> z = out_image.data()[k];
        // Digit-reversed bins in natural order: address p holds bin permutation[p].
        const std::size_t bin = reversed ? k - k % a.points + plan.permutation[k % a.points] : k;
        // The image and the words move together, so each element still holds two views of one bin.
        a.output[bin] = cmplx{z.real(), z.imag(), out_re.data()[k], out_im.data()[k]};
    }
    // Flags become bytes because vector<bool> would pack them into bits and give no plain element
    // access.
    a.wrapped.assign(wrapped.data(), wrapped.data() + a.frames);
    // The scale is worked out frame by frame, since each frame brings its own exponent.
    for (std::size_t j = 0; j < a.frames; ++j)
        a.scales.push_back(scale_of(plan, exponent.data()[j]));
    return a;
}

// Hands the analysis the slice of frame j from each vector. j must be below a.frames, and nothing
// here tests it.
frame_accuracy frame_figures(const analysed_frames& a, std::size_t j)
{
    return analyse_frame(&a.input[j * a.points], &a.output[j * a.points], a.points, a.wrapped[j] != 0, a.scales[j]);
}

py::dict accuracy(const python_plan& p, const words& in_re, const words& in_im, const words& out_re,
                  const words& out_im, const image& out_image, const py::array_t<bool, py::array::c_style>& wrapped,
                  const py::array_t<int32_t, py::array::c_style>& exponent)
{
    // All checks and copies happen here, before the lock is released below.
    const analysed_frames a = frames_for_analysis(p.plan, in_re, in_im, out_re, out_im, out_image, wrapped, exponent);
    const std::size_t f = a.frames, bins = a.points;
    const char* images[] = {"fixed", "float", "ideal"};
    // The order of these names is tied to the offsets 0 to 4 written in the loop below; changing
    // one without the other would put figures under the wrong key.
    const char* figures[] = {"sqnr_db", "max_error_lsb", "bias_re_lsb", "bias_im_lsb", "gain"};
    std::vector<py::array_t<double>> columns;
    // Three images times five figures: figure k of image im lives in column 5 * im + k, so the
    // float image's max_error_lsb is column 6.
    for (int k = 0; k < 15; ++k)
        columns.emplace_back(f);
    py::array_t<std::complex<double>> fixed_error({f, bins}), float_error({f, bins});
    {
        py::gil_scoped_release unlocked;
        // The pointers are collected once so that the loop writes to plain memory and does not go
        // through the array objects.
        std::vector<double*> out;
        for (auto& c : columns)
            out.push_back(c.mutable_data());
        for (std::size_t j = 0; j < f; ++j) {
            const frame_accuracy fa = frame_figures(a, j);
            // Must keep the order of `images`, because im picks both the figures here and the key
            // they are returned under.
            const error_figures* e[] = {&fa.fixed, &fa.flt, &fa.ideal};
            for (int im = 0; im < 3; ++im) {
                out[5 * im + 0][j] = e[im]->sqnr_db;
                out[5 * im + 1][j] = e[im]->max_error_lsb;
                out[5 * im + 2][j] = e[im]->bias_re;
                out[5 * im + 3][j] = e[im]->bias_im;
                out[5 * im + 4][j] = e[im]->gain;
            }
            // Row j receives the error of each bin. Only the fixed and float images return their
            // errors bin by bin; the ideal one gives just its five figures.
            std::copy(fa.fixed_error.begin(), fa.fixed_error.end(), fixed_error.mutable_data() + j * bins);
            std::copy(fa.float_error.begin(), fa.float_error.end(), float_error.mutable_data() + j * bins);
        }
    }
    py::dict d;
    // Builds one inner dict an image, so the caller reads d["float"]["gain"], which is column 9.
    for (int im = 0; im < 3; ++im) {
        py::dict one;
        for (int k = 0; k < 5; ++k)
            one[figures[k]] = columns[static_cast<std::size_t>(5 * im + k)];
        d[images[im]] = one;
    }
    d["fixed_error"] = fixed_error;
    d["float_error"] = float_error;
    return d;
}

// Folds the figures of all frames into one batch and returns it as JSON text, where accuracy()
// returns them frame by frame.
std::string accuracy_summary(const python_plan& p, const words& in_re, const words& in_im, const words& out_re,
                             const words& out_im, const image& out_image,
                             const py::array_t<bool, py::array::c_style>& wrapped,
                             const py::array_t<int32_t, py::array::c_style>& exponent,
                             const std::vector<std::string>& kinds)
{
    const analysed_frames a = frames_for_analysis(p.plan, in_re, in_im, out_re, out_im, out_image, wrapped, exponent);
    // Tested while the lock is still held, as the error could not be raised after the release
    // below.
    if (kinds.size() != a.frames)
        raise_error("FrameError", "one kind a frame: " + std::to_string(kinds.size()) + " kinds for " +
                                      std::to_string(a.frames) + " frames");
    // Released until the function returns. The kinds are already C++ strings and the result is a
    // std::string, which pybind11 turns into a Python string once the lock is back.
    py::gil_scoped_release unlocked;
    accuracy_batch batch;
    // The batch gets its frame length and the plan's description before the first frame is added.
    batch.points = a.points;
    describe_accuracy(batch, p.plan);
    // Frames are added in order, each under its own kind name.
    for (std::size_t j = 0; j < a.frames; ++j)
        add_frame(batch, kinds[j], frame_figures(a, j));
    // An indent of -1 puts the JSON on one line. The `replace` handler turns invalid UTF-8 in a
    // name into the replacement character, where the default handler would throw.
    return accuracy_json(batch, nullptr).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void bind_frames(py::module_& m)
{
    // butterfly_wraps has no default in the three transforms, so the Python side has to pass it
    // each time.
    m.def("transform_words", &transform_words, py::arg("plan"), py::arg("re"), py::arg("im"),
          py::arg("butterfly_wraps"));
    m.def("transform_floats", &transform_floats, py::arg("plan"), py::arg("re"), py::arg("im"),
          py::arg("butterfly_wraps"));
    m.def("transform_complex", &transform_complex, py::arg("plan"), py::arg("samples"), py::arg("butterfly_wraps"));
    m.def("quantise", &quantise, py::arg("plan"), py::arg("re"), py::arg("im"));
    m.def("stimulus", &stimulus, py::arg("kind"), py::arg("frames"), py::arg("seed"), py::arg("amplitude"),
          py::arg("first"), py::arg("points"));
    m.def("stimulus_names", &stimulus_names);
    // These two are bound without argument names, so they take their arrays by position only, in
    // the order of the C++ parameters.
    m.def("accuracy", &accuracy);
    m.def("accuracy_summary", &accuracy_summary);
    m.attr("input_fraction_bits") = input_fbits;
    // The default datapath's: a set of another one names its own in summary.json.
    m.attr("output_part_bits") = formats_of(datapath_config{}).registers.adder_bits;
}

}  // namespace fftmodel
