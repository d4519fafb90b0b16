/*
 * Gathers a datapath's settings, the register formats that formats_of derives from them and its
 * configuration text into one JSON object.
 */
#include "analysis/datapath_json.h"

#include "formats/datapath_file.h"

nlohmann::ordered_json datapath_json(const datapath_config& c)
{
    using json = nlohmann::ordered_json;
    // The formats are derived afresh, so the widths under "registers" are those in use, even where
    // a setting such as adder_bits is 0 to ask for the width needed.
    const datapath_formats f = formats_of(c);
    // "scaling" has two shapes: the mode's name, or for a schedule the schedule itself, which a
    // reader must tell apart by type.
    json scaling = mode_name(c.scaling);
    if (c.scaling == scaling_mode::schedule)
        scaling = c.schedule;
    const register_formats& r = f.registers;
    // ordered_json keeps the fields in the order written here.
    return json{{"points", c.points},
                {"input_bits", c.input_bits},
                {"phase_bits", c.phase_bits},
                {"adder_bits", c.adder_bits},
                {"multiplier_bits", c.multiplier_bits},
                {"scaling", scaling},
                {"rounding", mode_name(c.rounding)},
                {"overflow", mode_name(c.overflow)},
                {"product", mode_name(c.product)},
                {"direction", mode_name(c.direction)},
                {"order", mode_name(c.order)},
                {"registers",
                 json{{"fraction_bits", r.fraction},
                      {"phase_fraction_bits", r.phase_fraction},
                      {"adder_bits", r.adder_bits},
                      {"multiplier_bits", r.multiplier_bits},
                      {"phase_adder_bits", r.phase_adder_bits},
                      {"output_bits", r.adder_bits},
                      {"word_bits", f.word_bits},
                      // block floating point: per frame
                      {"exponent", f.shifts_per_frame ? json(nullptr) : json(f.exponent)}}},
                {"toml", datapath_toml(c)}};
}
