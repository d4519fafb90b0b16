// The description of a datapath, a plain value that every front end fills in
// and checks. Today it holds the number of points; widths and modes join it as
// further fields, each checked here with a message that names it.
#pragma once

#include <cstdint>
#include <string>

// The console program's N, and every front end's default.
inline constexpr uint32_t default_points = 16;
// The transform lengths the datapath is built for: N = 4^k.
inline constexpr uint32_t min_points = 16, max_points = 4096;

struct datapath_config {
    uint32_t points = default_points;
};

// What is wrong with a description, or with the plan built from it.
enum class datapath_fault : uint8_t {
    none,
    points,             // not a power of 4 from min_points to max_points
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

// The description's first fault, or none.
datapath_error check_datapath(const datapath_config& config);
