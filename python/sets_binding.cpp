// Vector sets from Python: written by the batch tool's own run (run_batch),
// so a set made here is the set the tool makes of the same frames and
// options, byte for byte; read back through the set reader of the batch
// library.
#include <pybind11/stl.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "batch/formats.h"
#include "batch/run.h"
#include "batch/dump_compare.h"
#include "batch/set_reader.h"
#include "batch/word_stream.h"
#include "batch/stimuli.h"
#include "bindings.h"
#include "fft_version.h"
#include "formats/input_file.h"
#include "formats/whole_files.h"

namespace fftmodel {
namespace {

using floats = py::array_t<float, py::array::c_style>;

// Raises SetError with the usage status attached, so a caller can tell a bad argument from a
// failed run. Being noreturn, it lets the checks below go on as if their test had passed.
[[noreturn]] void usage(const std::string& message) { raise_error("SetError", message, py::int_(batch_usage)); }

// Python fills the fields one by one and nothing is checked on assignment; options_of() does the
// checking when the set is written. The defaults here are what a caller gets for fields it leaves
// alone.
struct set_request {
    std::string out;
    std::string stimulus;  // empty: the frames of re and im
    // These and the amplitude are read only when a stimulus is named.
    uint64_t frames = 16, seed = 1;
    double amplitude = 1.0;
    std::string input_name;
    std::string formats = default_formats, packing = "re-im";
    // 0 means that no width was given; any other value has to lie in the tool's range.
    int input_width = 0;
    bool fail_on_wrap = false;
    bool force_size = false;
    std::string report;
    // Keeps "frame 0 was asked for" apart from "no frame was asked for", which report_frame alone
    // could not tell.
    bool report_frame_given = false;
    uint64_t report_frame = 0;
    bool sweep = false;
    uint64_t sweep_frames = 10000;
    bool accuracy = true;
    bool trace = false, ranks = false;
    bool sync = false;
    std::vector<std::string> arguments;
};

// A packing by its name, refused with the tool's own words.
word_packing packing_of(const std::string& name)
{
    // Set by parse_packing() on success; a refused name raises, so the unset value is not
    // returned.
    word_packing p;
    if (!parse_packing(name, p))
        usage("packing: \"" + name + "\" is none of re-im, im-re, split");
    return p;
}

// The options as the tool's option parser checks them, with its words.
batch_options options_of(const set_request& r, const py::dict& datapath)
{
    // Translates the request field by field and stops at the first option that is refused. The
    // frames themselves are not looked at here; write_set() adds them.
    batch_options o;
    o.datapath = config_from(datapath);
    o.version = FFT_VERSION;
    o.arguments = r.arguments;
    o.out_dir = r.out;
    o.quiet = true;
    if (r.out.empty())
        usage("out: an empty name names no directory");
    // An empty stimulus name is the switch between generated frames and frames from memory; the
    // rest follows this flag.
    o.from_stimulus = !r.stimulus.empty();
    if (o.from_stimulus) {
        if (!parse_stimulus(r.stimulus, o.kind))
            usage("stimulus: \"" + r.stimulus + "\" is no stimulus kind");
        // The count is unsigned, so the lower test only catches 0.
        if (r.frames < 1 || r.frames > (uint64_t{1} << 40))
            usage("frames: " + std::to_string(r.frames) + " is outside 1 to 2^40");
        // Finiteness is tested by name because a NaN compares false with both bounds and would
        // slip through them.
        if (!std::isfinite(r.amplitude) || r.amplitude < 0 || r.amplitude > 16)
            usage("amplitude: " + std::to_string(r.amplitude) + " is outside 0 to 16");
        // Copied only for a stimulus; with frames from memory the options keep their own defaults
        // for these three.
        o.frames = r.frames;
        o.seed = r.seed;
        o.amplitude = r.amplitude;
    }
    std::string error;
    // Fills o.formats, so the trace and rank flags are set after it and the request's values are
    // the ones that stand.
    if (!parse_formats(r.formats, o.formats, error))
        usage("formats: " + error);
    o.formats.trace = r.trace;
    o.formats.ranks = r.ranks;
    o.packing = packing_of(r.packing);
    // 0 skips the range test and is passed on as it is.
    if (r.input_width != 0 && (r.input_width < default_input_bits || r.input_width > max_input_bits))
        usage("input_width: " + std::to_string(r.input_width) + " is outside " + std::to_string(default_input_bits) +
              " to " + std::to_string(max_input_bits));
    o.input_bits = r.input_width;
    o.fail_on_wrap = r.fail_on_wrap;
    o.force_size = r.force_size;
    // An empty name means no report, so only a name that was given is checked.
    if (!r.report.empty()) {
        if (const std::string e = report_name_error(r.report); !e.empty())
            usage("report: " + e);
    }
    // A report and a sweep are both made from accuracy figures, so asking for either with the
    // figures switched off is a contradiction and is refused.
    if (!r.accuracy && (!r.report.empty() || r.sweep))
        usage("accuracy=False leaves no figures for a report or a sweep");
    // Checked even when no sweep is asked for, so a bad count is refused either way.
    if (r.sweep_frames < 1 || r.sweep_frames > (uint64_t{1} << 32))
        usage("sweep_frames: " + std::to_string(r.sweep_frames) + " is outside 1 to 2^32");
    o.report_path = r.report;
    o.report_frame_given = r.report_frame_given;
    o.report_frame = r.report_frame;
    o.sweep = r.sweep;
    o.sweep_frames = r.sweep_frames;
    // The option is the negative of the request's field.
    o.no_accuracy = !r.accuracy;
    o.sync = r.sync;
    return o;
}

// Frames of n samples each: an array of shape (frames, n).
void check_frames(const floats& re, const floats& im, std::size_t n)
{
    // The dimension tests come first, so shape(1) is asked only of arrays with two axes. Given n =
    // 64, the shape (10, 64) passes for both parts while (64,) and (10, 32) are refused.
    if (re.ndim() != 2 || im.ndim() != 2 || static_cast<std::size_t>(re.shape(1)) != n ||
        static_cast<std::size_t>(im.shape(1)) != n || re.shape(0) != im.shape(0))
        usage("samples: frames of " + std::to_string(n) + " samples, an array of shape (frames, " +
              std::to_string(n) + ")");
}

py::tuple write_set(const set_request& r, const py::dict& datapath, const py::object& re, const py::object& im)
{
    // The options are checked before the arrays, so a bad option is reported even when the samples
    // are bad too.
    batch_options o = options_of(r, datapath);
    // The options keep a pointer to `memory`, which in turn points into fr and fi. All three are
    // declared out here so that they outlive the block below and still exist when run_batch()
    // reads them.
    frame_array memory;
    floats fr, fi;
    if (!o.from_stimulus) {
        // The cast may make a new contiguous float32 array; fr and fi own it, so the pointers stay
        // good after the caller's objects are left behind.
        fr = re.cast<floats>();
        fi = im.cast<floats>();
        check_frames(fr, fi, o.datapath.points);
        // An array of shape (0, N) passes check_frames(), so an empty run is refused here.
        if (fr.shape(0) == 0)
            usage("samples: no frames");
        memory = frame_array{fr.data(), fi.data(), static_cast<uint64_t>(fr.shape(0))};
        o.frames_in_memory = &memory;
        // Only a name: the samples come from memory.
        o.input_path = r.input_name;
    }
    std::vector<std::string> messages;
    // Messages are gathered in a vector, because the run goes on without the lock and cannot hand
    // them to Python as they arise.
    o.messages = &messages;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = run_batch(o);
    }
    // A failed run does not raise: its status goes back beside the messages and the caller
    // decides. Only refused arguments raise, before the run starts.
    return py::make_tuple(status, messages);
}

// Every word of a stream, `points` a frame, into (re, im) arrays of shape
// (frames, points). An unknown word (x or z digits) or a bad line raises, and
// so do words of more or fewer than the `frames` of a set's summary.
py::tuple all_words(word_stream& w, uint32_t points, const std::string& source,
                    std::optional<uint64_t> frames = std::nullopt)
{
    // The number of words is not known ahead, so they gather in vectors and are copied into arrays
    // at the end, when the lock is held again.
    std::vector<int32_t> re, im;
    std::string message;
    bool ok = true;
    {
        // Nothing in this scope may raise a Python error: a failure only sets `message` and `ok`,
        // and the error is raised after the scope ends.
        py::gil_scoped_release unlocked;
        word_parts word;
        word_read got;
        while ((got = next_word(w, word, message)) == word_read::word) {
            // re.size() is the index of the word just read, as it has not been stored yet. With
            // 1024 points a frame, word 2050 is reported as frame 2, place 2.
            if (word.unknown) {
                message = source + ": word " + std::to_string(re.size()) + " (frame " +
                          std::to_string(re.size() / points) + ", place " + std::to_string(re.size() % points) +
                          ") has unknown (x or z) digits";
                ok = false;
                break;
            }
            // Text and vectors.bin hold parts of at most 32 bits: exact.
            re.push_back(static_cast<int32_t>(word.re));
            im.push_back(static_cast<int32_t>(word.im));
        }
        // The loop also ends on a bad line, and then `got` is not `end`. Leaving by the break for
        // unknown digits has `ok` false already, so the message written there is kept.
        ok = ok && got == word_read::end;
        // The stream is closed before the outcome is looked at, so a failure does not leave it
        // open.
        close_words(w);
    }
    if (!ok)
        raise_error("SetError", message, py::int_(batch_failed));
    // Catches a stream that stops in the middle of a frame, which could not be shaped into rows.
    if (re.size() % points != 0)
        raise_error("SetError",
                    source + " holds " + std::to_string(re.size()) + " words, not a whole number of " +
                        std::to_string(points) + "-word frames",
                    py::int_(batch_failed));
    // Compared only when the caller passed a count. With 3 frames of 16 points in the summary, a
    // file of 32 words is made of whole frames and passes the test above, but is refused here for
    // not holding 48.
    if (frames && re.size() != *frames * points)
        raise_error("SetError",
                    source + " holds " + std::to_string(re.size()) + " words, but the set's summary says " +
                        std::to_string(*frames) + " frames of " + std::to_string(points) + " (" +
                        std::to_string(*frames * points) + "): the set is damaged",
                    py::int_(batch_failed));
    // A stream without words gives arrays of shape (0, points).
    const std::size_t held = re.size() / points;
    py::array_t<int32_t> a({held, std::size_t{points}}), b({held, std::size_t{points}});
    std::copy(re.begin(), re.end(), a.mutable_data());
    std::copy(im.begin(), im.end(), b.mutable_data());
    return py::make_tuple(a, b);
}

// Reads a set's description or raises with the reader's message, so callers can use the result
// without testing it.
vector_set set_of(const std::string& dir)
{
    vector_set s;
    std::string error;
    if (!read_vector_set(dir, s, error))
        raise_error("SetError", error, py::int_(batch_failed));
    return s;
}

// What the set's summary says, each field of its type, as the comparison
// reads it; with `check`, its files against its manifest first.
py::dict set_info(const std::string& dir, bool check)
{
    // Without `check`, `whole` stays true and the note stays empty, so "manifest" is then an empty
    // string.
    std::string note, error;
    bool whole = true;
    if (check) {
        // Filled by the check but not used afterwards; the set is read again below, whether it was
        // checked or not. The lock is released only to the end of this block, so it is held again
        // when a failure is raised.
        vector_set listed;
        py::gil_scoped_release unlocked;
        whole = check_vector_set(dir, listed, note, error);
    }
    if (!whole)
        raise_error("SetError", error, py::int_(batch_failed));
    const vector_set s = set_of(dir);
    // "exponents" and "records" are true or false, telling whether the set has such files; "files"
    // has the names themselves.
    return py::dict(py::arg("tool") = s.tool, py::arg("version") = s.version, py::arg("points") = s.points,
                    py::arg("frames") = s.frames, py::arg("packing") = packing_name(s.packing),
                    py::arg("part_bits") = s.part_bits, py::arg("input_part_bits") = s.input_part_bits,
                    py::arg("fraction_bits") = s.fraction_bits, py::arg("formats") = s.formats,
                    py::arg("files") = s.files, py::arg("exponents") = !s.exponents_files.empty(),
                    py::arg("records") = std::find(s.files.begin(), s.files.end(), records_file) != s.files.end(),
                    py::arg("manifest") = note);
}

// (re, im) of a stage of a set: "output", "reversed", or a rank.
py::tuple set_words(const std::string& dir, const std::string& stage, uint32_t rank)
{
    // Reading the summary first gives the frame count and N against which all_words() then
    // measures the stream.
    const vector_set s = set_of(dir);
    word_stream w;
    std::string source, error;
    // Any name other than the three tested ones is taken as a rank, and only that branch uses
    // `rank`. The chosen opener also fills `source`, the name that later messages carry.
    const bool ok = stage == "output"     ? open_set_spectrum(s, w, source, error)
                    : stage == "input"    ? open_set_input(s, w, source, error)
                    : stage == "reversed" ? open_set_reversed(s, w, source, error)
                                          : open_set_rank(s, rank, w, source, error);
    if (!ok)
        raise_error("SetError", error, py::int_(batch_failed));
    return all_words(w, s.points, source, s.frames);
}

using words = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

// The one comparison, of the dumps named in `dumps` (output, output_im,
// ranks, reversed, reversed_im, exponents, no_exponents, wraps) or of a
// result in memory: re and im of shape (frames, N), exponents and wraps of
// shape (frames,).
py::dict compare(const std::string& set, const py::dict& dumps, const py::object& re, const py::object& im,
                 const py::object& exponents, const py::object& wraps, uint64_t first_frame, uint64_t frames)
{
    // Gathers the request from file names and from arrays; an input that was not given stays
    // empty, and the comparison itself is told apart by that.
    compare_request r;
    r.set_dir = set;
    // A missing key and a value of None both become an empty string, so the Python side may pass
    // its options through without removing the unset ones.
    const auto text = [&](const char* key) {
        return dumps.contains(key) && !dumps[key].is_none() ? dumps[key].cast<std::string>() : std::string();
    };
    r.output = text("output");
    r.output_im = text("output_im");
    r.rank_prefix = text("ranks");
    r.reversed = text("reversed");
    r.reversed_im = text("reversed_im");
    r.exponents = text("exponents");
    r.wraps = text("wraps");
    r.no_exponents = dumps.contains("no_exponents") && dumps["no_exponents"].cast<bool>();
    r.first_frame = first_frame;
    r.frames = frames;
    // Declared for the whole function because the request holds bare pointers into these arrays,
    // which must last until compare_dumps() has returned.
    words wr, wi, we, ww;
    // `re` decides for the pair: when it is given, `im` is cast as well. The count is of elements
    // over both axes, so 10 frames of 64 are passed on as 640 words.
    if (!re.is_none()) {
        wr = re.cast<words>();
        wi = im.cast<words>();
        r.output_memory = {true, wr.data(), wi.data(), static_cast<uint64_t>(wr.size()), "<result>"};
    }
    // Exponents, like the wraps below, have one value a frame and no imaginary part, hence the
    // null pointer.
    if (!exponents.is_none()) {
        we = exponents.cast<words>();
        r.exponents_memory = {true, we.data(), nullptr, static_cast<uint64_t>(we.size()), "<result exponents>"};
    }
    if (!wraps.is_none()) {
        ww = wraps.cast<words>();
        r.wraps_memory = {true, ww.data(), nullptr, static_cast<uint64_t>(ww.size()), "<result wraps>"};
    }
    compare_result c;
    {
        // The request holds only C++ strings and raw pointers by now, so the comparison can run
        // without the lock.
        py::gil_scoped_release unlocked;
        c = compare_dumps(r);
    }
    // Stays None unless a difference was found, so the caller can test it directly.
    py::object first = py::none();
    if (c.first.found)
        first = py::dict(py::arg("stage") = c.first.stage, py::arg("frame") = c.first.frame,
                         py::arg("place") = c.first.place,
                         py::arg("dump") = py::make_tuple(c.first.dump.re, c.first.dump.im),
                         py::arg("expected") = py::make_tuple(c.first.expected.re, c.first.expected.im));
    // A difference or a failure is reported through the status and texts of the dict and is not
    // raised here.
    return py::dict(py::arg("status") = c.status, py::arg("report") = c.report, py::arg("error") = c.error,
                    py::arg("first") = first, py::arg("differing_words") = c.differing_words,
                    py::arg("differing_frames") = c.differing_frames);
}

// The frames as the batch tool's input file takes them: one frame a line,
// re and im of each sample, each the shortest decimal that reads back as the
// same float. Written whole: a failure leaves the earlier file.
void write_frames(const std::string& path, const floats& re, const floats& im)
{
    if (re.ndim() != 2 || im.ndim() != 2 || re.shape(0) != im.shape(0) || re.shape(1) != im.shape(1))
        usage("samples: arrays of one shape (frames, N)");
    const std::size_t f = static_cast<std::size_t>(re.shape(0)), n = static_cast<std::size_t>(re.shape(1));
    // All samples are tested before the file is prepared, so a bad value costs neither a
    // half-written file nor the earlier one. The index k runs over all frames, so k / n is the
    // frame and k % n the sample.
    for (std::size_t k = 0; k < f * n; ++k)
        for (const float v : {re.data()[k], im.data()[k]})
            if (!sample_in_range(v))
                usage("samples: frame " + std::to_string(k / n) + ", sample " + std::to_string(k % n) +
                      ": a value the input file cannot hold (not finite, or of magnitude 65536 or more)");
    whole_file out;
    int err = prepare_whole_file(path, false, out);
    // Started only when the preparation succeeded; either step leaves an errno value in `err`, and
    // one test below serves both.
    if (err == 0)
        err = begin_whole_file(out);
    if (err != 0)
        raise_error("SetError", "cannot write " + path + ": " + std::strerror(err), py::int_(batch_failed));
    // Carries the first failed write out of the loop and into finish_whole_file().
    int write_error = 0;
    {
        py::gil_scoped_release unlocked;
        std::string line;
        // The shortest form of a float fits well within 32 characters. to_chars adds no
        // terminating zero, so the append runs up to the returned pointer.
        char number[32];
        // Stops after the first failed write. `line` is cleared and not remade, so its memory is
        // reused from frame to frame.
        for (std::size_t j = 0; j < f && write_error == 0; ++j) {
            line.clear();
            for (std::size_t k = 0; k < n; ++k)
                for (const float v : {re.data()[j * n + k], im.data()[j * n + k]}) {
                    // A space goes before each number except the line's first. The samples 0.5 -
                    // 1i and 0 + 0.25i become "0.5 -1 0 0.25".
                    if (!line.empty())
                        line += ' ';
                    line.append(number, std::to_chars(number, number + sizeof number, v).ptr);
                }
            line += '\n';
            // A short write counts as a failure even when errno is 0; EIO then stands in, since a
            // 0 would read as success.
            if (std::fwrite(line.data(), 1, line.size(), out.file) != line.size())
                write_error = errno ? errno : EIO;
        }
        // Called after a failed write too, since it is given the error and has to end the file
        // either way.
        err = finish_whole_file(out, write_error);
    }
    if (err != 0)
        raise_error("SetError", "cannot write " + path + ": " + std::strerror(err), py::int_(batch_failed));
}

}  // namespace

void bind_sets(py::module_& m)
{
    m.def("write_frames", &write_frames, py::arg("path"), py::arg("re"), py::arg("im"));
    // The fields are bound for direct reading and writing, so the Python side makes an empty
    // request and sets only what differs from the defaults.
    py::class_<set_request>(m, "SetRequest")
        .def(py::init<>())
        .def_readwrite("out", &set_request::out)
        .def_readwrite("stimulus", &set_request::stimulus)
        .def_readwrite("frames", &set_request::frames)
        .def_readwrite("seed", &set_request::seed)
        .def_readwrite("amplitude", &set_request::amplitude)
        .def_readwrite("input_name", &set_request::input_name)
        .def_readwrite("formats", &set_request::formats)
        .def_readwrite("packing", &set_request::packing)
        .def_readwrite("input_width", &set_request::input_width)
        .def_readwrite("fail_on_wrap", &set_request::fail_on_wrap)
        .def_readwrite("force_size", &set_request::force_size)
        .def_readwrite("report", &set_request::report)
        .def_readwrite("report_frame_given", &set_request::report_frame_given)
        .def_readwrite("report_frame", &set_request::report_frame)
        .def_readwrite("sweep", &set_request::sweep)
        .def_readwrite("sweep_frames", &set_request::sweep_frames)
        .def_readwrite("accuracy", &set_request::accuracy)
        .def_readwrite("trace", &set_request::trace)
        .def_readwrite("ranks", &set_request::ranks)
        .def_readwrite("sync", &set_request::sync)
        .def_readwrite("arguments", &set_request::arguments);
    // `re` and `im` have no default and must be passed even with a stimulus, where they are not
    // looked at.
    m.def("write_set", &write_set, py::arg("request"), py::arg("datapath"), py::arg("re"), py::arg("im"),
          "Runs the batch tool's run; (exit status, messages).");
    m.def("set_info", &set_info, py::arg("dir"), py::arg("check"),
          "What the set's summary says, read as fft-compare reads it; with check, its files against its manifest.");
    // `rank` may be left out, as only the rank stages use it.
    m.def("set_words", &set_words, py::arg("dir"), py::arg("stage"), py::arg("rank") = 0,
          "The set's words of the output, the spectrum before the reordering or a rank.");
    m.def(
        "read_words",
        [](const std::string& path, const std::string& im_path, int part_bits, const std::string& packing,
           uint32_t points) {
            // The upper limit matches all_words(), which stores each part as an int32.
            if (part_bits < 2 || part_bits > 32)
                usage("part_bits: " + std::to_string(part_bits) + " is outside 2 to 32");
            // all_words() divides by the points to find frames, so a 0 has to be stopped here.
            if (points == 0)
                usage("points: a frame holds at least one word");
            word_stream w;
            std::string error;
            // A bad packing name raises a usage error while the arguments are being built, before
            // the file is opened.
            if (!open_dump_words(w, path, im_path, packing_of(packing), part_bits, points, error))
                raise_error("SetError", error, py::int_(batch_failed));
            // No frame count is passed, since a lone dump has no summary to be held to; it only
            // has to be a whole number of frames.
            return all_words(w, points, im_path.empty() ? path : path + " and " + im_path);
        },
        py::arg("path"), py::arg("im_path"), py::arg("part_bits"), py::arg("packing"), py::arg("points"),
        "The words of a $writememh dump or a hex file of a set (or CSV rows of words).");
    m.def("compare", &compare, py::arg("set"), py::arg("dumps"), py::arg("re"), py::arg("im"), py::arg("exponents"),
          py::arg("wraps"), py::arg("first_frame"), py::arg("frames"),
          "fft-compare's comparison, of dumps or of a result in memory: a dict of its status, report, error and "
          "first difference.");
    m.attr("default_formats") = default_formats;
    // Gives Python the status numbers by name, so it can read the results of write_set() and
    // compare() and the status attached to a SetError without repeating the values.
    m.attr("batch_statuses") =
        py::dict(py::arg("ok") = batch_ok, py::arg("failed") = batch_failed, py::arg("usage") = batch_usage,
                 py::arg("wrapped") = batch_wrapped);
}

}  // namespace fftmodel
