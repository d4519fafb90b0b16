#include "batch/frame_records.h"

#include "batch/formats.h"
#include "batch/summary.h"

namespace {

using json = nlohmann::ordered_json;

json butterfly_list(const std::vector<uint32_t>& butterflies)
{
    json list = json::array();
    for (uint32_t b : butterflies)
        list.push_back(b);
    return list;
}

}  // namespace

bool open_frame_records(record_writer& w, output_set& set, std::string& error)
{
    w.file = add_set_file(set, records_file, error);
    return w.file != nullptr;
}

json frame_record(const batch_frame& f)
{
    json j;
    j["frame"] = f.index;
    if (f.from_stimulus)
        j["stimulus"] = stimulus_name(f.kind);
    j["wrapped"] = frame_wrapped(f);
    j["adder_wraps"] = f.adder_wraps;
    j["multiplier_wraps"] = f.multiplier_wraps;
    j["adder_butterflies"] = butterfly_list(f.adder_wrap_butterflies);
    j["multiplier_butterflies"] = butterfly_list(f.multiplier_wrap_butterflies);
    return j;
}

std::string frame_record_line(const json& record)
{
    // Strings of the record come from the tool, but a file name could hold
    // bytes that are not UTF-8: replaced, never a failed dump.
    return record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

void write_frame_record_line(record_writer& w, const std::string& line) { write_text(*w.file, line); }

void write_frame_record(record_writer& w, const json& record) { write_frame_record_line(w, frame_record_line(record)); }
