// The datapath description in Python: one table of its fields, from which
// the package builds its Datapath dataclass, reads keyword arguments and
// writes descriptions back. A field added to datapath_config is one row here;
// the check is the core's check_datapath, so every message is the one the
// other front ends give.
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bindings.h"
#include "fft/plan.h"
#include "formats/datapath_file.h"

namespace fftmodel {
namespace {

// Puts the field's name in front of the reason and passes it again as the error's extra argument,
// so a caller can find the field without parsing the text: points given 2.5 reads "points: 2.5 is
// not a whole number". It always throws, which is why the checks below carry on without an else.
[[noreturn]] void field_error(const char* field, const std::string& why)
{
    raise_error("DatapathError", std::string(field) + ": " + why, py::str(field));
}

// Any integral number (numbers.Integral: int, numpy's integers), but bool
// is no number here.
bool is_whole(py::handle v)
{
    // Looked up once and kept for the later calls.
    static const py::object integral = py::module_::import("numbers").attr("Integral");
    // Python's bool is a subclass of int and so passes the Integral test; without the second test
    // True would be taken as 1.
    return py::isinstance(v, integral) && !py::isinstance<py::bool_>(v);
}

// A whole number of the field's type.
template <class T>
T whole(const char* field, py::handle v)
{
    // The type is tested, not the value, so the float 16.0 is refused although it is whole.
    if (!is_whole(v))
        field_error(field, shown(v) + " is not a whole number");
    // PyNumber_Index returns a new reference, hence the steal, and turns a numpy integer into a
    // plain Python int. On failure it returns null with the Python error set, which the next test
    // passes on.
    const py::int_ i = py::reinterpret_steal<py::int_>(PyNumber_Index(v.ptr()));
    if (!i)
        throw py::error_already_set();
    int overflow = 0;
    // An int too large for long long raises nothing here: the call returns -1 and sets overflow to
    // 1 or -1. Overflow has to be tested as well as x, or 2**70 would come through as a valid -1
    // in a signed field.
    const long long x = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
    // For a uint32_t field -1 and 4294967296 are both refused, for an int field 2147483648. The
    // comparison is made in long long, so T must be a type whose limits both fit one, as those of
    // uint32_t and int do.
    if (overflow != 0 || x < static_cast<long long>(std::numeric_limits<T>::min()) ||
        x > static_cast<long long>(std::numeric_limits<T>::max()))
        field_error(field, shown(i) + " is outside the range of the field");
    // The range test above makes this cast lossless.
    return static_cast<T>(x);
}

// A mode by its name, as the configuration file and the tools' options name it.
template <class Mode>
Mode mode(const char* field, py::handle v)
{
    // Only a str is taken; a number is refused here and never read as the enumerator's value.
    if (!py::isinstance<py::str>(v))
        field_error(field, shown(v) + " is not a name; one of " + quoted_mode_names<Mode>());
    const std::string text = py::str(v);
    Mode m;
    // m starts without a value and is returned only when parse_mode reports success; otherwise
    // field_error throws first.
    if (!parse_mode(text, m))
        field_error(field, shown_value(text) + " is not one of " + quoted_mode_names<Mode>());
    return m;
}

// The way back from mode(): the value leaves as a str, the type mode() accepts, so the getters and
// setters of the table speak the same form.
template <class Mode>
py::object mode_value(Mode m)
{
    return py::str(mode_name(m));
}

// The scaling: a name, or a schedule of shifts, one a rank, as a sequence of
// whole numbers or its text "2,2,1,0". Its value in Python is the name, or
// the schedule as a tuple.
void set_scaling(datapath_config& c, py::handle v)
{
    // Text has to be tested before sequences, because a Python str is a sequence too: "halve"
    // would otherwise reach the loop below and be refused letter by letter.
    if (py::isinstance<py::str>(v)) {
        std::string why;
        if (!parse_scaling(std::string(py::str(v)), c, why))
            field_error("scaling", why);
        return;
    }
    // Lists and tuples pass here, as does any other object with Python's sequence protocol; a set
    // or a generator does not and gets the error at the end.
    if (py::isinstance<py::sequence>(v)) {
        std::vector<int> shifts;
        for (py::handle shift : py::reinterpret_borrow<py::sequence>(v)) {
            // Tested ahead of whole() so that a wrong element is answered with what a schedule
            // looks like. Only the type is looked at: a shift of 5 or an empty sequence goes on to
            // the check of the whole description.
            if (!is_whole(shift))
                field_error("scaling", "a schedule is a list of shifts, one a rank, each 0, 1 or 2 bits");
            shifts.push_back(whole<int>("scaling", shift));
        }
        // Mode and shifts are stored together, and only after the loop, so a refused element
        // leaves c as it was. scaling_value reads the shifts under this mode alone.
        c.scaling = scaling_mode::schedule;
        c.schedule = shifts;
        return;
    }
    field_error("scaling", shown(v) + " is neither one of " + quoted_mode_names<scaling_mode>() +
                               " nor a schedule of shifts, one a rank ((2, 2, 1, 0))");
}

py::object scaling_value(const datapath_config& c)
{
    // In the other modes the schedule is not looked at, so shifts left in it do not show.
    if (c.scaling != scaling_mode::schedule)
        return py::str(mode_name(c.scaling));
    // The tuple is created at its full length with empty slots, so the loop must fill each one.
    py::tuple t(c.schedule.size());
    for (std::size_t r = 0; r < c.schedule.size(); ++r)
        t[r] = py::int_(c.schedule[r]);
    return t;
}

// One row of the table. The strings are pointers to literals, and get and set are plain function
// pointers, so a row's lambdas must not capture anything.
struct config_field {
    const char* name;
    const char* type;  // its annotation in the dataclass
    const char* doc;
    // Returns the value in the same Python form that set takes, so a description can go out as a
    // dict and come back in.
    py::object (*get)(const datapath_config&);
    // Converts and stores one value, or throws DatapathError; it does not judge the value against
    // the other fields.
    void (*set)(datapath_config&, py::handle);
};

// Every field of datapath_config, in its order, by the names of the
// configuration file and the tools' options.
const std::vector<config_field>& config_fields()
{
    using C = datapath_config;
    // Built on the first call and unchanged after it, so pointers to its rows stay valid, as
    // apply_fields needs. A row gives its name twice, at the front and in its setter's messages,
    // and the two must agree.
    static const std::vector<config_field> fields = {
        {"points", "int", "N, the transform length: a power of 4 from 16 to 4096",
         [](const C& c) -> py::object { return py::int_(c.points); },
         [](C& c, py::handle v) { c.points = whole<uint32_t>("points", v); }},
        {"input_bits", "int", "sample parts, Q1.(input_bits - 1): 8 to 32 bits",
         [](const C& c) -> py::object { return py::int_(c.input_bits); },
         [](C& c, py::handle v) { c.input_bits = whole<int>("input_bits", v); }},
        {"phase_bits", "int", "phase-factor parts, Q1.(phase_bits - 1): 8 to 32 bits",
         [](const C& c) -> py::object { return py::int_(c.phase_bits); },
         [](C& c, py::handle v) { c.phase_bits = whole<int>("phase_bits", v); }},
        {"adder_bits", "int", "the adders' width; 0: as wide as the scaling needs",
         [](const C& c) -> py::object { return py::int_(c.adder_bits); },
         [](C& c, py::handle v) { c.adder_bits = whole<int>("adder_bits", v); }},
        {"multiplier_bits", "int", "the products' width; 0: as wide as the scaling needs",
         [](const C& c) -> py::object { return py::int_(c.multiplier_bits); },
         [](C& c, py::handle v) { c.multiplier_bits = whole<int>("multiplier_bits", v); }},
        {"scaling", "Union[str, Tuple[int, ...]]",
         "\"halve\", \"unscaled\", \"block-float\", or a schedule of shifts, one a rank, rank 0 first ((2, 2, 1, 0))",
         scaling_value, set_scaling},
        {"rounding", "str", "where bits are dropped: \"truncate\", \"half-up\" or \"convergent\"",
         [](const C& c) { return mode_value(c.rounding); },
         [](C& c, py::handle v) { c.rounding = mode<rounding_mode>("rounding", v); }},
        {"overflow", "str", "\"wrap\" or \"saturate\"", [](const C& c) { return mode_value(c.overflow); },
         [](C& c, py::handle v) { c.overflow = mode<overflow_mode>("overflow", v); }},
        {"product", "str", "the complex product: \"3-multiply\" (5 adds) or \"4-multiply\" (2 adds)", [](const C& c) { return mode_value(c.product); },
         [](C& c, py::handle v) { c.product = mode<product_mode>("product", v); }},
        {"direction", "str", "\"forward\" or \"inverse\"", [](const C& c) { return mode_value(c.direction); },
         [](C& c, py::handle v) { c.direction = mode<direction_mode>("direction", v); }},
        {"order", "str", "the bins' order: \"natural\", or \"digit-reversed\" as the butterflies leave them",
         [](const C& c) { return mode_value(c.order); },
         [](C& c, py::handle v) { c.order = mode<order_mode>("order", v); }},
    };
    return fields;
}

}  // namespace

std::string shown(py::handle v)
{
    // The repr may run Python code of the value's own class, so it can fail while an error message
    // is being put together.
    PyObject* r = PyObject_Repr(v.ptr());
    if (!r) {
        // The failed repr leaves its exception pending; it is dropped so that the error being
        // reported can be raised in its place.
        PyErr_Clear();
        return std::string("a value of type ") + Py_TYPE(v.ptr())->tp_name;
    }
    // The repr is a new reference, taken over here so that it is released after the copy into
    // text.
    const std::string text = py::reinterpret_steal<py::str>(r);
    return shown_value(text, false);
}

[[noreturn]] void raise_error(const char* type, const std::string& message, const py::object& extra)
{
    // The class is the Python package's own, so an except clause there catches what is raised
    // here.
    const py::object cls = py::module_::import("fftmodel._errors").attr(type);
    // None stands for no extra argument: the class is then called with the message alone, not with
    // a None behind it.
    const py::object e = extra.is_none() ? cls(message) : cls(message, extra);
    // Must come before the throw: error_already_set picks up the pending Python error when it is
    // constructed, and pybind11 hands that error back to the interpreter.
    PyErr_SetObject(cls.ptr(), e.ptr());
    throw py::error_already_set();
}

namespace {

// The fields of a mapping set over `c`, each converted; not yet checked.
void apply_fields(datapath_config& c, const py::dict& fields)
{
    // Values are written straight into c, so an error at the third field leaves the first two set.
    // Both callers pass a local description that is dropped when this throws.
    for (const auto& [key, value] : fields) {
        // A key that is not a str is taken by its text: the key 5 is reported as the unknown field
        // "5".
        const std::string name = py::str(key);
        const config_field* field = nullptr;
        // The names in the table are unique, so at most one row matches and the search can run to
        // its end.
        for (const config_field& f : config_fields())
            if (name == f.name)
                field = &f;
        if (!field) {
            std::string known;
            for (const config_field& f : config_fields())
                known += (known.empty() ? "" : ", ") + std::string(f.name);
            raise_error("DatapathError", name + ": no field of the datapath of that name; the fields are " + known,
                        py::str(name));
        }
        field->set(c, value);
    }
}

// A configuration file's description through the model's reader (`read`)
// over the defaults, `over` over the file (as a tool's options are), then
// checked as a whole, the line of a faulty field from the file in front.
template <class Read>
py::dict described(const py::dict& over, Read&& read)
{
    datapath_config c;
    std::string error;
    field_origins origins;
    // On failure nothing is merged: the reader's own message is raised, with the refused field if
    // there is one.
    if (!read(c, error, origins)) {
        // A value the reader refused names its field; other faults (no TOML,
        // a key that is no field, a file that cannot be read) name none.
        raise_error("DatapathError", error, origins.refused.empty() ? py::none() : py::object(py::str(origins.refused)));
    }
    // Applied after the file so that its values win.
    apply_fields(c, over);
    for (const auto& item : over)
        origins.of.erase(py::str(item.first));
    // Checked once, after the merge, so over can put right a field that would fail with the file's
    // other values.
    if (const datapath_error e = check_datapath(c))
        raise_error("DatapathError", fault_message(e, origins), py::str(fault_field(e.fault)));
    return config_dict(c);
}

}  // namespace

datapath_config config_from(const py::dict& fields)
{
    // Fields absent from the mapping keep these defaults; an empty dict gives the default
    // description, checked like any other.
    datapath_config c;
    apply_fields(c, fields);
    // The conversions test each value alone; this test sees the finished description, so the order
    // of the keys does not matter.
    if (const datapath_error e = check_datapath(c))
        raise_error("DatapathError", e.message, py::str(fault_field(e.fault)));
    return c;
}

py::dict config_dict(const datapath_config& config)
{
    // Filled through the getters in table order, and Python dicts keep insertion order, so the
    // keys come out in the order of config_fields.
    py::dict d;
    for (const config_field& f : config_fields())
        d[f.name] = f.get(config);
    return d;
}

void bind_datapath(py::module_& m)
{
    m.def(
        "datapath_fields",
        [] {
            // The defaults are read from a default-constructed description, so Python needs no
            // second copy of them.
            const datapath_config defaults;
            py::list out;
            for (const config_field& f : config_fields())
                out.append(py::make_tuple(f.name, f.type, f.get(defaults), f.doc));
            return out;
        },
        "(name, annotation, default, description) of every field of the datapath description, in order.");
    // The dict that comes back is in normal form: omitted fields are filled in, numpy integers
    // have become ints and a schedule given as a list is a tuple.
    m.def(
        "check_datapath", [](const py::dict& fields) { return config_dict(config_from(fields)); },
        "The description of these fields (the others at their defaults), checked; raises DatapathError.");
    // config_from throws before anything is written, so a description that fails the check yields
    // no text.
    m.def(
        "datapath_toml", [](const py::dict& fields) { return datapath_toml(config_from(fields)); },
        "The configuration file of the description: every field, read back as the same description.");
    m.def(
        "read_datapath_toml",
        [](const std::string& text, const std::string& source, const py::dict& over) {
            // Capturing by reference is sound because described calls the reader before it returns
            // and does not keep it.
            return described(over, [&](datapath_config& c, std::string& error, field_origins& origins) {
                return read_datapath_toml(text, source, c, error, &origins);
            });
        },
        py::arg("text"), py::arg("source"), py::arg("over"),
        "The description of a configuration file's text with `over` over it; raises DatapathError naming the line.");
    m.def(
        "read_datapath_file",
        [](const std::string& path, const py::dict& over) {
            // Only the reader differs from the text form above; merging, origins and the check are
            // shared in described.
            return described(over, [&](datapath_config& c, std::string& error, field_origins& origins) {
                return read_datapath_file(path, c, error, &origins);
            });
        },
        py::arg("path"), py::arg("over"),
        "The description of a configuration file with `over` over it; raises DatapathError naming the line.");

    py::class_<python_plan>(m, "Plan", "A datapath description built into a plan, once; only read after.")
        .def(py::init([](const py::dict& fields) {
                 // Held by a unique_ptr from the start, so the plan is freed if the check or
                 // build_plan throws.
                 auto p = std::make_unique<python_plan>();
                 const datapath_config c = config_from(fields);
                 // Building can report a fault of its own after the description has passed its
                 // check; it is raised in the same form, with its field.
                 if (const datapath_error e = build_plan(c, p->plan))
                     raise_error("DatapathError", e.message, py::str(fault_field(e.fault)));
                 // Ownership passes to the new Python object, which frees the plan when it dies.
                 return p;
             }),
             py::arg("fields"))
        .def_property_readonly("datapath", [](const python_plan& p) { return config_dict(p.plan.config); })
        .def_property_readonly("points", [](const python_plan& p) { return p.plan.points; })
        .def_property_readonly("formats",
                               [](const python_plan& p) {
                                   const datapath_formats& f = p.plan.formats;
                                   py::dict d;
                                   d["input_bits"] = f.input_bits;
                                   d["fraction_bits"] = f.registers.fraction;
                                   d["phase_bits"] = f.phase_bits;
                                   d["phase_fraction_bits"] = f.registers.phase_fraction;
                                   d["adder_bits"] = f.registers.adder_bits;
                                   d["multiplier_bits"] = f.registers.multiplier_bits;
                                   d["word_bits"] = f.word_bits;
                                   // When the shifts are settled frame by frame the plan has no
                                   // single exponent, so Python sees None. The py::object around
                                   // none gives both arms of the conditional a common type.
                                   d["exponent"] = f.shifts_per_frame ? py::object(py::none()) : py::int_(f.exponent);
                                   return d;
                               })
        .def_property_readonly("ranks", [](const python_plan& p) { return p.plan.ranks; })
        .def_property_readonly("butterflies", [](const python_plan& p) { return p.plan.butterflies; })
        .def_property_readonly("phase_words",
                               [](const python_plan& p) {
                                   const std::size_t n = p.plan.points;
                                   // A new n by 2 array on each access, not a view into the plan,
                                   // so a caller may change it freely. Its memory starts unset and
                                   // the loop writes every element.
                                   py::array_t<int32_t> out({n, std::size_t{2}});
                                   // This access does no bounds checks, so the loop must keep to
                                   // the shape given above.
                                   auto w = out.mutable_unchecked<2>();
                                   for (std::size_t k = 0; k < n; ++k) {
                                       // The columns are the fixed images, real then imaginary. In
                                       // a table from build_phase_table the imaginary part is
                                       // already the minus sine, so no sign is applied here.
                                       w(k, 0) = p.plan.phase_table[k].rx;
                                       w(k, 1) = p.plan.phase_table[k].ix;
                                   }
                                   return out;
                               })
        .def_property_readonly("schedule",
                               [](const python_plan& p) {
                                   const std::size_t b = p.plan.schedule.size();
                                   // One row a butterfly, in the plan's own order. Python code
                                   // sees the columns by position only, so their order below is
                                   // part of the interface.
                                   py::array_t<uint32_t> out({b, std::size_t{4}});
                                   auto w = out.mutable_unchecked<2>();
                                   for (std::size_t k = 0; k < b; ++k) {
                                       const butterfly_site& s = p.plan.schedule[k];
                                       w(k, 0) = s.i0;
                                       w(k, 1) = s.stride;
                                       w(k, 2) = s.twiddle;
                                       w(k, 3) = s.rank;
                                   }
                                   return out;
                               })
        .def_property_readonly("permutation", [](const python_plan& p) {
            py::array_t<uint32_t> out(p.plan.permutation.size());
            // Copied into the array's own buffer, which was sized from the same vector, so the
            // result does not depend on the plan staying alive.
            std::copy(p.plan.permutation.begin(), p.plan.permutation.end(), out.mutable_data());
            return out;
        });
}

}  // namespace fftmodel
