// Writers of the spectrum and of the per-butterfly records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fixed/values.h"

// The spectrum in three forms: the user's output file (fixed form of the
// fixed-point value; null when it could not be opened), the console
// (hexadecimal) and "cxk.dat" (decimal).
void write_results(uint32_t n, const cmplx* data, std::FILE* output, int fbits);

// "trace.dat": every butterfly's four inputs as 16-bit patterns with "\h".
void write_trace_file(const cmplx* trace_buffer, uint32_t n);
// "phase.dat": the imaginary 16-bit pattern of every butterfly's phase factors.
void write_phase_file(const cmplx* phase_buffer, uint32_t n);

// The lines of those files without their line ends: a part's low 16 bits in
// hexadecimal, with "\h" in trace.dat and without in phase.dat.
std::string trace_word(int32_t part);
std::string phase_word(int32_t part);
// `records` records as the files hold them, every line ended: two lines a
// record (rx, ix) in trace.dat, one (ix) in phase.dat.
std::string trace_text(const cmplx* records, std::size_t count);
std::string phase_text(const cmplx* records, std::size_t count);
