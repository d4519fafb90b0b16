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

namespace fftmodel {
namespace {

// The field a fault is about: the first word of its message, and the
// attribute of the Python exception.
const char* fault_field(datapath_fault f)
{
    switch (f) {
    case datapath_fault::points:
    case datapath_fault::address_generator:
        return "points";
    case datapath_fault::none:
        break;
    }
    return "";
}

[[noreturn]] void field_error(const char* field, const std::string& why)
{
    raise_error("DatapathError", std::string(field) + ": " + why, py::str(field));
}

// A whole number of the field's type; bool is no number here.
template <class T>
T whole(const char* field, py::handle v)
{
    if (!py::isinstance<py::int_>(v) || py::isinstance<py::bool_>(v))
        field_error(field, py::repr(v).cast<std::string>() + " is not a whole number");
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow != 0 || x < static_cast<long long>(std::numeric_limits<T>::min()) ||
        x > static_cast<long long>(std::numeric_limits<T>::max()))
        field_error(field, py::repr(v).cast<std::string>() + " is outside the range of the field");
    return static_cast<T>(x);
}

struct config_field {
    const char* name;
    const char* type;  // its annotation in the dataclass
    const char* doc;
    py::object (*get)(const datapath_config&);
    void (*set)(datapath_config&, py::handle);
};

const std::vector<config_field>& config_fields()
{
    static const std::vector<config_field> fields = {
        {"points", "int", "N, the transform length: a power of 4 from 16 to 4096",
         [](const datapath_config& c) -> py::object { return py::int_(c.points); },
         [](datapath_config& c, py::handle v) { c.points = whole<uint32_t>("points", v); }},
    };
    return fields;
}

}  // namespace

[[noreturn]] void raise_error(const char* type, const std::string& message, const py::object& extra)
{
    const py::object cls = py::module_::import("fftmodel._errors").attr(type);
    const py::object e = extra.is_none() ? cls(message) : cls(message, extra);
    PyErr_SetObject(cls.ptr(), e.ptr());
    throw py::error_already_set();
}

datapath_config config_from(const py::dict& fields)
{
    datapath_config c;
    for (const auto& [key, value] : fields) {
        const std::string name = py::str(key);
        const config_field* field = nullptr;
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
    if (const datapath_error e = check_datapath(c))
        raise_error("DatapathError", e.message, py::str(fault_field(e.fault)));
    return c;
}

py::dict config_dict(const datapath_config& config)
{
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
            const datapath_config defaults;
            py::list out;
            for (const config_field& f : config_fields())
                out.append(py::make_tuple(f.name, f.type, f.get(defaults), f.doc));
            return out;
        },
        "(name, annotation, default, description) of every field of the datapath description, in order.");
    m.def(
        "check_datapath", [](const py::dict& fields) { return config_dict(config_from(fields)); },
        "The description of these fields (the others at their defaults), checked; raises DatapathError.");

    py::class_<python_plan>(m, "Plan", "A datapath description built into a plan, once; only read after.")
        .def(py::init([](const py::dict& fields) {
                 auto p = std::make_unique<python_plan>();
                 const datapath_config c = config_from(fields);
                 if (const datapath_error e = build_plan(c, p->plan))
                     raise_error("DatapathError", e.message, py::str(fault_field(e.fault)));
                 return p;
             }),
             py::arg("fields"))
        .def_property_readonly("datapath", [](const python_plan& p) { return config_dict(p.plan.config); })
        .def_property_readonly("points", [](const python_plan& p) { return p.plan.points; })
        .def_property_readonly("ranks", [](const python_plan& p) { return p.plan.ranks; })
        .def_property_readonly("butterflies", [](const python_plan& p) { return p.plan.butterflies; })
        .def_property_readonly("phase_words",
                               [](const python_plan& p) {
                                   const std::size_t n = p.plan.points;
                                   py::array_t<int32_t> out({n, std::size_t{2}});
                                   auto w = out.mutable_unchecked<2>();
                                   for (std::size_t k = 0; k < n; ++k) {
                                       w(k, 0) = p.plan.phase_table[k].rx;
                                       w(k, 1) = p.plan.phase_table[k].ix;
                                   }
                                   return out;
                               })
        .def_property_readonly("schedule",
                               [](const python_plan& p) {
                                   const std::size_t b = p.plan.schedule.size();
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
            std::copy(p.plan.permutation.begin(), p.plan.permutation.end(), out.mutable_data());
            return out;
        });
}

}  // namespace fftmodel
