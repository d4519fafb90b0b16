// The configuration file of a datapath: a TOML file with one [datapath]
// table whose keys are the fields of the description (fft/datapath.h), each
// optional, each defaulting to the console program's datapath:
//
//   [datapath]
//   points = 1024
//   input_bits = 18
//   scaling = [2, 2, 1, 1, 0]     # or "halve", "unscaled", "block-float"
//   rounding = "convergent"
//
// The text the model writes (datapath_toml) names every field, so a file it
// wrote reads back as the same description.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "fft/datapath.h"

// Every field in the one form the model writes, with the register widths that
// follow as comments; read back it is the same description.
std::string datapath_toml(const datapath_config& config);

// Where each field of a description was given ("datapath.toml:3",
// "--rounding"), for the message of a fault: a front end that reads a file
// and then applies options on top checks the description once, as a whole.
struct field_origins {
    std::map<std::string, std::string> of;  // field name -> where it was set
    std::string refused;                    // the field whose value a reader refused; empty for other faults
};
// The check's message with the origin of its field in front.
std::string fault_message(const datapath_error& e, const field_origins& origins);
// The field a fault of the check is about ("rounding").
const char* fault_field(datapath_fault f);

// The limits a text is held to before the TOML library reads it (see
// formats/toml_scan.h): a [datapath] table is a few lines, 3 levels deep
// (datapath, scaling, a shift of its schedule).
constexpr std::size_t max_datapath_text = std::size_t{1} << 20;  // bytes
constexpr std::size_t max_datapath_nesting = 32;                 // levels

// The fields a text sets, over what `config` holds (so a caller may start from
// the defaults, or from another description), not yet checked as a whole.
// False, with `error` naming the source, the line and the field, for a text
// that is not TOML, a key that is no field, or a value of the wrong type or
// name, or a text beyond the limits above; `config` is changed only on
// success.
bool read_datapath_toml(const std::string& text, const std::string& source, datapath_config& config,
                        std::string& error, field_origins* origins = nullptr);
bool read_datapath_file(const std::string& path, datapath_config& config, std::string& error,
                        field_origins* origins = nullptr);

// The check of a whole description, its message with the faulty field's
// origin in front; `config` is left as it was on a fault.
bool check_described(const datapath_config& candidate, const field_origins& origins, datapath_config& config,
                     std::string& error);

// A whole description from a file: read over the defaults, then checked.
bool load_datapath_file(const std::string& path, datapath_config& config, std::string& error);
