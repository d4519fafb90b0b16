#include "batch/frame_records.h"

#include "analysis/figures_json.h"
#include "batch/formats.h"
#include "batch/summary.h"

namespace {

using json = nlohmann::ordered_json;

// Empties every container below j and then j, leaves first.
void take_apart(json& j) noexcept
{
    if (!j.is_array() && !j.is_object())
        return;
    for (json& member : j)
        take_apart(member);
    if (j.is_array())
        j.get_ref<json::array_t&>().clear();
    else
        j.get_ref<json::object_t&>().clear();
}

void set_list(json& list, const std::vector<uint32_t>& values)
{
    // Shrinking drops numbers only; growing may throw std::bad_alloc.
    json::array_t& a = list.get_ref<json::array_t&>();
    a.resize(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        a[k] = values[k];
}

}  // namespace

bool open_frame_records(record_writer& w, output_set& set, std::string& error)
{
    w.file = add_set_file(set, records_file, error);
    return w.file != nullptr;
}

frame_record::frame_record(bool from_stimulus, bool with_exponent, bool with_accuracy)
{
    // Member by member, in the order of the line; the pointers stay good
    // because no member is added after these.
    json& j = record;
    j["frame"] = 0;
    if (from_stimulus)
        j["stimulus"] = "";
    j["wrapped"] = false;
    j["adder_wraps"] = 0;
    j["multiplier_wraps"] = 0;
    j["adder_butterflies"] = json::array();
    j["multiplier_butterflies"] = json::array();
    if (with_exponent)
        j["exponent"] = 0;
    if (with_accuracy)
        make_frame_figures_json(j["accuracy"]);
    frame = &j["frame"];
    stimulus = from_stimulus ? &j["stimulus"] : nullptr;
    wrapped = &j["wrapped"];
    adder_wraps = &j["adder_wraps"];
    multiplier_wraps = &j["multiplier_wraps"];
    adder_butterflies = &j["adder_butterflies"];
    multiplier_butterflies = &j["multiplier_butterflies"];
    exponent = with_exponent ? &j["exponent"] : nullptr;
    accuracy = with_accuracy ? &j["accuracy"] : nullptr;
}

frame_record::~frame_record() { take_apart(record); }

void write_frame_record(frame_record& r, const batch_frame& f, const frame_accuracy* figures, std::string& out)
{
    *r.frame = f.index;
    if (r.stimulus)
        r.stimulus->get_ref<std::string&>() = stimulus_name(f.kind);
    *r.wrapped = frame_wrapped(f);
    *r.adder_wraps = f.adder_wraps;
    *r.multiplier_wraps = f.multiplier_wraps;
    set_list(*r.adder_butterflies, f.adder_wrap_butterflies);
    set_list(*r.multiplier_butterflies, f.multiplier_wrap_butterflies);
    if (r.exponent)
        *r.exponent = f.exponent;
    if (r.accuracy && figures)
        update_frame_figures_json(*r.accuracy, *figures);
    // Strings of the record come from the tool, but a file name could hold
    // bytes that are not UTF-8: replaced, never a failed dump.
    out += r.record.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
}
