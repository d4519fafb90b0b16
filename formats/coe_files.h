// The ROM initialisation files of the cosine and sine memories.
#pragma once

#include <cstdint>

#include "formats/streams.h"
#include "fixed/values.h"

// "cos1615b.coe" from the rx fields, "sin1615b.coe" from the ix fields, each
// masked to the fbits-wide memory word.
void write_coe_files(const cmplx* phase_table, uint32_t n, int fbits);
void write_coe_header(out_stream& s, uint32_t n, const char* name, int fbits);
