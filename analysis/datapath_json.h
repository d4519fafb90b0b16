// A datapath description as JSON: every field under its name (as in the
// configuration file), the register formats that follow from it, and the
// configuration file's text, from which the description reads back whole.
#pragma once

#include <nlohmann/json.hpp>

#include "fft/datapath.h"

nlohmann::ordered_json datapath_json(const datapath_config& config);
