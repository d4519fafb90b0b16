// The ROM initialisation files of the cosine and sine memories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/streams.h"
#include "fixed/values.h"

// Which memory a file initialises: the cosine (the rx fields of the table)
// or the sine (the ix fields).
enum class coe_memory { cosine, sine };

// The file and component names of an N-point table: "cos" or "sin" and N,
// then the width of the words (15 bits, the fraction bits of Q1.15 phase
// factors): "cos1615b.coe" and "cos16" at 16 points, "cos6415b.coe" and
// "cos64" at 64; "cos6417b.coe" for 18-bit phase factors.
std::string coe_file_name(coe_memory m, uint32_t n, int data_width = 15);
std::string coe_component_name(coe_memory m, uint32_t n);

// The six header lines, and the text of entry k's line (the part masked to
// the fbits-wide memory word, in hexadecimal; a comma after every entry but
// the last), each without its line end.
std::vector<std::string> coe_header_lines(uint32_t n, const std::string& name, int fbits);
std::string coe_data_word(const cmplx* phase_table, uint32_t n, uint32_t k, coe_memory m, int fbits);
// A whole file, every line ended.
std::string coe_file_text(const cmplx* phase_table, uint32_t n, coe_memory m, int fbits);

// The console program's two files, "cos1615b.coe" from the rx fields and
// "sin1615b.coe" from the ix fields, written as named files after the
// console's two lines, a line of each in turn.
void write_coe_files(const cmplx* phase_table, uint32_t n, int fbits);
void write_coe_header(out_stream& s, uint32_t n, const char* name, int fbits);
