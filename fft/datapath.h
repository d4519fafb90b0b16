// The description of a datapath, a plain value that every front end fills in
// and checks: N, the sample and phase-factor widths, the register widths, the
// scaling of each rank, the rounding, the overflow, the complex product, the
// direction and the output order. Every field defaults to the console
// program's datapath. One check gives every fault with the name of its field;
// what follows from a valid description (the register formats, the shift of
// each rank) is worked out here once, for the plan and for every front end
// that describes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixed/formats.h"
#include "fixed/registers.h"

// The console program's N, and every front end's default.
inline constexpr uint32_t default_points = 16;
// The transform lengths the datapath is built for: N = 4^k.
inline constexpr uint32_t min_points = 16, max_points = 4096;
inline constexpr int max_ranks = 6;  // log4 4096
// Sample and phase-factor widths, sign included.
inline constexpr int default_width = 16, min_width = 8, max_width = 32;
// A register is held in a 64-bit word at most, and formed exactly in 128 bits.
inline constexpr int max_register_bits = 63;

// The modes are held as int, so that any number a C caller passes reaches
// the check as it was given.

// How each rank scales its data.
enum class scaling_mode : int {
    halve,        // every adder stage halves: the DFT / N
    schedule,     // each rank shifts by its own 0, 1 or 2 bits
    unscaled,     // no rank shifts: the DFT itself, the registers as wide as it needs
    block_float,  // each rank shifts by what its inputs need; the frame's exponent is an output
};
enum class product_mode : int { three_multiply, four_multiply };  // mult_alg 0 and 1
enum class direction_mode : int { forward, inverse };
enum class order_mode : int { natural, digit_reversed };

struct datapath_config {
    uint32_t points = default_points;
    int input_bits = default_width;   // sample parts: Q1.(input_bits - 1)
    int phase_bits = default_width;   // phase-factor parts: Q1.(phase_bits - 1)
    int adder_bits = 0;               // 0: as wide as the scaling needs
    int multiplier_bits = 0;          // 0: as wide as the scaling needs
    scaling_mode scaling = scaling_mode::halve;
    std::vector<int> schedule{};      // with scaling_mode::schedule: each rank's shift, rank 0 first
    rounding_mode rounding = rounding_mode::truncate;
    overflow_mode overflow = overflow_mode::wrap;
    product_mode product = product_mode::three_multiply;
    direction_mode direction = direction_mode::forward;
    order_mode order = order_mode::natural;

    bool operator==(const datapath_config&) const = default;
};

// What is wrong with a description, or with the plan built from it.
enum class datapath_fault : uint8_t {
    none,
    points,             // not a power of 4 from min_points to max_points
    input_bits,         // outside min_width .. max_width
    phase_bits,
    adder_bits,         // outside the range, or narrower than the scaling needs
    multiplier_bits,
    scaling,            // not a scaling, or a schedule of the wrong length or shifts
    rounding,           // not a rounding (the C interface passes numbers)
    overflow,
    product,
    direction,
    order,
    address_generator,  // the generator model disagrees with the reordering
};

struct datapath_error {
    datapath_fault fault = datapath_fault::none;
    std::string message;  // the field, its value and what it must be
    explicit operator bool() const { return fault != datapath_fault::none; }
};

inline bool is_supported_points(uint32_t n)
{
    // One bit set, at an even position: a power of 4.
    const bool power_of_4 = n != 0 && (n & (n - 1)) == 0 && (n & 0x55555555u) != 0;
    return power_of_4 && n >= min_points && n <= max_points;
}

// The description's first fault, or none: every field is checked here, for
// every front end.
datapath_error check_datapath(const datapath_config& config);

// What follows from a valid description.
struct datapath_formats {
    int ranks;                      // log4 N
    int input_bits, phase_bits;
    register_formats registers;     // fraction bits and widths of every register
    int word_bits;                  // 32 or 64: the register word that holds every register
    // Each rank's shift (the first adder stage takes the first bit, the
    // second the next); under block floating point decided per frame.
    std::array<int, max_ranks> rank_shift;
    bool shifts_per_frame;          // block floating point
    int exponent;                   // the total shift when it is fixed: output * 2^exponent = the DFT
    bool default_datapath;             // the console program's arithmetic, whatever the product, direction, order
};
datapath_formats formats_of(const datapath_config& config);

// The narrowest adder and multiplier registers a scaling fits; the widths of
// a description that leaves them at 0.
struct register_minimum {
    int adder_bits, multiplier_bits;
};
register_minimum minimum_registers(const datapath_config& config);

// The names of the modes in every text form: the configuration file, the
// options of the tools, the JSON of a set ("half-up", "block-float", ...).
const char* mode_name(scaling_mode m);
const char* mode_name(rounding_mode m);
const char* mode_name(overflow_mode m);
const char* mode_name(product_mode m);
const char* mode_name(direction_mode m);
const char* mode_name(order_mode m);
bool parse_mode(std::string_view text, scaling_mode& m);  // the names only; a schedule is a list
bool parse_mode(std::string_view text, rounding_mode& m);
bool parse_mode(std::string_view text, overflow_mode& m);
bool parse_mode(std::string_view text, product_mode& m);
bool parse_mode(std::string_view text, direction_mode& m);
bool parse_mode(std::string_view text, order_mode& m);
// Every name of a mode, in the order of its enumeration.
template <class Mode>
std::vector<std::string> mode_names();
// The same quoted, for a message: "\"wrap\", \"saturate\"".
template <class Mode>
std::string quoted_mode_names()
{
    std::string s;
    for (const std::string& n : mode_names<Mode>())
        s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}

// The scaling in the one form every front end writes: its name, or the
// schedule as "2,2,1,0".
std::string scaling_text(const datapath_config& config);
// A value the user gave as a message shows it, in double quotes unless not
// `quoted`: whole up to 40 characters, else its first 32, "..." and its
// length.
std::string shown_value(std::string_view text, bool quoted = true);
// "halve", "unscaled", "block-float" or a schedule "2,2,1,0" (spaces
// allowed after the commas) into the description; false, with the reason,
// for anything else.
bool parse_scaling(std::string_view text, datapath_config& config, std::string& why);
