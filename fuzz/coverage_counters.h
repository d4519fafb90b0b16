// The inline 8-bit coverage counters of the whole executable, for a harness
// that runs its target in a forked child and hands the child's counts back.
#pragma once

#include <cstddef>
#include <cstdint>

// Null and 0 when the executable has no counters.
uint8_t* coverage_counters(std::size_t& bytes);
