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
#include <string>
#include <vector>

#include "analysis/report.h"
#include "batch/formats.h"
#include "batch/run.h"
#include "batch/set_reader.h"
#include "batch/stimuli.h"
#include "bindings.h"
#include "fft_version.h"
#include "formats/input_file.h"
#include "formats/whole_files.h"

namespace fftmodel {
namespace {

using floats = py::array_t<float, py::array::c_style>;

[[noreturn]] void usage(const std::string& message) { raise_error("SetError", message, py::int_(batch_usage)); }

struct set_request {
    std::string out;
    std::string stimulus;  // empty: the frames of re and im
    uint64_t frames = 16, seed = 1;
    double amplitude = 1.0;
    std::string input_name;
    std::string formats = default_formats, packing = "re-im";
    int input_width = 0;
    bool fail_on_wrap = false;
    std::string report;
    bool report_frame_given = false;
    uint64_t report_frame = 0;
    bool sweep = false;
    uint64_t sweep_frames = 10000;
    bool accuracy = true;
    std::vector<std::string> arguments;
};

// The options as the tool's option parser checks them, with its words.
batch_options options_of(const set_request& r)
{
    batch_options o;
    o.version = FFT_VERSION;
    o.arguments = r.arguments;
    o.out_dir = r.out;
    o.quiet = true;
    if (r.out.empty())
        usage("out: an empty name names no directory");
    o.from_stimulus = !r.stimulus.empty();
    if (o.from_stimulus) {
        if (!parse_stimulus(r.stimulus, o.kind))
            usage("stimulus: \"" + r.stimulus + "\" is no stimulus kind");
        if (r.frames < 1 || r.frames > (uint64_t{1} << 40))
            usage("frames: " + std::to_string(r.frames) + " is outside 1 to 2^40");
        if (!std::isfinite(r.amplitude) || r.amplitude < 0 || r.amplitude > 16)
            usage("amplitude: " + std::to_string(r.amplitude) + " is outside 0 to 16");
        o.frames = r.frames;
        o.seed = r.seed;
        o.amplitude = r.amplitude;
    }
    std::string error;
    if (!parse_formats(r.formats, o.formats, error))
        usage("formats: " + error);
    if (!parse_packing(r.packing, o.packing))
        usage("packing: \"" + r.packing + "\" is none of re-im, im-re, split");
    if (r.input_width != 0 && (r.input_width < default_input_bits || r.input_width > max_input_bits))
        usage("input_width: " + std::to_string(r.input_width) + " is outside " + std::to_string(default_input_bits) +
              " to " + std::to_string(max_input_bits));
    o.input_bits = r.input_width;
    o.fail_on_wrap = r.fail_on_wrap;
    if (!r.report.empty()) {
        if (const std::string e = report_name_error(r.report); !e.empty())
            usage("report: " + e);
    }
    if (!r.accuracy && (!r.report.empty() || r.sweep))
        usage("accuracy=False leaves no figures for a report or a sweep");
    if (r.sweep_frames < 1 || r.sweep_frames > (uint64_t{1} << 32))
        usage("sweep_frames: " + std::to_string(r.sweep_frames) + " is outside 1 to 2^32");
    o.report_path = r.report;
    o.report_frame_given = r.report_frame_given;
    o.report_frame = r.report_frame;
    o.sweep = r.sweep;
    o.sweep_frames = r.sweep_frames;
    o.no_accuracy = !r.accuracy;
    return o;
}

py::tuple write_set(const set_request& r, const py::object& re, const py::object& im)
{
    batch_options o = options_of(r);
    frame_array memory;
    floats fr, fi;
    if (!o.from_stimulus) {
        fr = re.cast<floats>();
        fi = im.cast<floats>();
        if (fr.ndim() != 2 || fi.ndim() != 2 || fr.shape(1) != frame_points || fi.shape(1) != frame_points ||
            fr.shape(0) != fi.shape(0))
            usage("samples: frames of " + std::to_string(frame_points) + " samples, an array of shape (frames, " +
                  std::to_string(frame_points) + ")");
        if (fr.shape(0) == 0)
            usage("samples: no frames");
        memory = frame_array{fr.data(), fi.data(), static_cast<uint64_t>(fr.shape(0))};
        o.frames_in_memory = &memory;
        o.input_path = r.input_name;
    }
    std::vector<std::string> messages;
    o.messages = &messages;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = run_batch(o);
    }
    return py::make_tuple(status, messages);
}

py::dict words_dict(const set_words& w)
{
    const std::size_t f = static_cast<std::size_t>(w.frames), n = w.points;
    const auto array = [&](const std::vector<int32_t>& v) {
        py::array_t<int32_t> a({f, n});
        std::copy(v.begin(), v.end(), a.mutable_data());
        return a;
    };
    py::dict d;
    d["points"] = w.points;
    d["frames"] = w.frames;
    d["packing"] = packing_name(w.layout.packing);
    d["input_bits"] = w.layout.input_part_bits;
    d["output_bits"] = w.output_bits;
    d["read_from"] = w.from;
    d["input_re"] = array(w.input_re);
    d["input_im"] = array(w.input_im);
    d["output_re"] = array(w.output_re);
    d["output_im"] = array(w.output_im);
    return d;
}

// The frames as the batch tool's input file takes them: one frame a line,
// re and im of each sample, each the shortest decimal that reads back as the
// same float. Written whole: a failure leaves the earlier file.
void write_frames(const std::string& path, const floats& re, const floats& im)
{
    if (re.ndim() != 2 || im.ndim() != 2 || re.shape(1) != frame_points || im.shape(1) != frame_points ||
        re.shape(0) != im.shape(0))
        usage("samples: an array of shape (frames, " + std::to_string(frame_points) + ")");
    const std::size_t f = static_cast<std::size_t>(re.shape(0)), n = frame_points;
    for (std::size_t k = 0; k < f * n; ++k)
        for (const float v : {re.data()[k], im.data()[k]})
            if (!sample_in_range(v))
                usage("samples: frame " + std::to_string(k / n) + ", sample " + std::to_string(k % n) +
                      ": a value the input file cannot hold (not finite, or of magnitude 65536 or more)");
    whole_file out;
    int err = prepare_whole_file(path, false, out);
    if (err == 0)
        err = begin_whole_file(out);
    if (err != 0)
        raise_error("SetError", "cannot write " + path + ": " + std::strerror(err), py::int_(batch_failed));
    int write_error = 0;
    {
        py::gil_scoped_release unlocked;
        std::string line;
        char number[32];
        for (std::size_t j = 0; j < f && write_error == 0; ++j) {
            line.clear();
            for (std::size_t k = 0; k < n; ++k)
                for (const float v : {re.data()[j * n + k], im.data()[j * n + k]}) {
                    if (!line.empty())
                        line += ' ';
                    line.append(number, std::to_chars(number, number + sizeof number, v).ptr);
                }
            line += '\n';
            if (std::fwrite(line.data(), 1, line.size(), out.file) != line.size())
                write_error = errno ? errno : EIO;
        }
        err = finish_whole_file(out, write_error);
    }
    if (err != 0)
        raise_error("SetError", "cannot write " + path + ": " + std::strerror(err), py::int_(batch_failed));
}

}  // namespace

void bind_sets(py::module_& m)
{
    m.def("write_frames", &write_frames, py::arg("path"), py::arg("re"), py::arg("im"));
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
        .def_readwrite("report", &set_request::report)
        .def_readwrite("report_frame_given", &set_request::report_frame_given)
        .def_readwrite("report_frame", &set_request::report_frame)
        .def_readwrite("sweep", &set_request::sweep)
        .def_readwrite("sweep_frames", &set_request::sweep_frames)
        .def_readwrite("accuracy", &set_request::accuracy)
        .def_readwrite("arguments", &set_request::arguments);
    m.def("write_set", &write_set, py::arg("request"), py::arg("re"), py::arg("im"),
          "Runs the batch tool's run; (exit status, messages).");
    m.def(
        "read_set_words",
        [](const std::string& dir) {
            set_words w;
            std::string error;
            bool ok;
            {
                py::gil_scoped_release unlocked;
                ok = read_set_words(dir, w, error);
            }
            if (!ok)
                raise_error("SetError", error, py::int_(batch_failed));
            return words_dict(w);
        },
        py::arg("dir"));
    m.def(
        "read_hex_words",
        [](const std::string& path, int part_bits, const std::string& packing) {
            if (part_bits < 1 || part_bits > 32)
                usage("part_bits: " + std::to_string(part_bits) + " is outside 1 to 32");
            hex_form form;
            if (packing == "re-im")
                form = hex_form::re_im;
            else if (packing == "im-re")
                form = hex_form::im_re;
            else if (packing == "one-part")
                form = hex_form::one_part;
            else
                usage("packing: \"" + packing + "\" is none of re-im, im-re, one-part");
            std::vector<int32_t> a, b;
            std::string error;
            bool ok;
            {
                py::gil_scoped_release unlocked;
                ok = read_hex_words(path, part_bits, form, a, b, error);
            }
            if (!ok)
                raise_error("SetError", error, py::int_(batch_failed));
            py::array_t<int32_t> re(a.size()), im(b.size());
            std::copy(a.begin(), a.end(), re.mutable_data());
            std::copy(b.begin(), b.end(), im.mutable_data());
            return py::make_tuple(re, im);
        },
        py::arg("path"), py::arg("part_bits"), py::arg("packing"));
    m.attr("default_formats") = default_formats;
    m.attr("batch_statuses") =
        py::dict(py::arg("ok") = batch_ok, py::arg("failed") = batch_failed, py::arg("usage") = batch_usage,
                 py::arg("wrapped") = batch_wrapped);
}

}  // namespace fftmodel
