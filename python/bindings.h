// The parts of the Python module fftmodel, each binding one piece of the
// model into the extension fftmodel._core. The Python half of the package
// (python/fftmodel/) gives them their public form: the Datapath dataclass,
// the result records, docstrings and type hints.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "fft/datapath.h"
#include "fft/plan.h"

namespace fftmodel {

namespace py = pybind11;

// A plan as the Python class Plan holds it.
struct python_plan {
    fft_plan plan;
};

// The datapath description: its field table, the check, the plan.
void bind_datapath(py::module_& m);
// Many frames at once through a plan; the stimuli; the accuracy figures.
void bind_frames(py::module_& m);
// Vector sets written by the batch run, and read back.
void bind_sets(py::module_& m);

// A description from a mapping of field names to values, each field
// converted and the whole checked as every front end checks it. Raises
// fftmodel.DatapathError naming the field.
datapath_config config_from(const py::dict& fields);
// The description as a dict of the same field names.
py::dict config_dict(const datapath_config& config);

// A value as a message shows it: its repr (its first characters, when it is
// long), or its type where it has none to show (an int of more digits than
// the interpreter converts).
std::string shown(py::handle v);

// Raises the error class of the package's _errors module with the message
// and its extra argument (the field of a DatapathError).
[[noreturn]] void raise_error(const char* type, const std::string& message, const py::object& extra = py::none());

// Frames are processed in chunks of about this many samples (256 KiB of
// working frames, held in the core's cache), with the interpreter's lock
// released around each and a check for Ctrl-C between them: a long call
// stays interruptible and its working memory small.
inline constexpr std::size_t chunk_samples = std::size_t{1} << 14;

}  // namespace fftmodel
