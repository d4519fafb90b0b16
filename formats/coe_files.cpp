/*
 * Produces the initialisation text of the cosine and sine memories, either as one string or as two
 * named files written side by side. Both routes take their header from coe_header_lines and their
 * entries from coe_data_word, so a change of format made there reaches both.
 */
#include "formats/coe_files.h"

#include "formats/text_forms.h"

std::string coe_file_name(coe_memory m, uint32_t n, int data_width)
{
    return coe_component_name(m, n) + std::to_string(data_width) + "b.coe";
}

std::string coe_component_name(coe_memory m, uint32_t n)
{
    return (m == coe_memory::cosine ? "cos" : "sin") + unsigned_form(n, false);
}

// Address_Width comes from ilog2, which rounds down, so it spans all n entries when n is a power
// of two: 16 gives 4. The last line carries no semicolon because the data entries follow it.
std::vector<std::string> coe_header_lines(uint32_t n, const std::string& name, int fbits)
{
    // The header numbers stay decimal whatever base the data lines take.
    return {"Component_Name=" + name + ";",
            "Data_Width=" + unsigned_form(static_cast<uint32_t>(fbits), false) + ";",
            "Address_Width=" + unsigned_form(static_cast<uint32_t>(ilog2(static_cast<int32_t>(n))), false) + ";",
            "Depth=" + unsigned_form(n, false) + ";",
            "Radix=" + signed_form(16, false) + ";",
            "MemData="};
}

// Expects k < n, a table of at least n entries and fbits below 32, since a 32-bit shift by 32 is
// undefined.
std::string coe_data_word(const cmplx* phase_table, uint32_t n, uint32_t k, coe_memory m, int fbits)
{
    // The memories are fbits wide: 15 bits, so 0x7fff and not 0xffff; the
    // corrected 32768 of W^0 is stored as 0.
    const uint32_t mask = (uint32_t{1} << fbits) - 1;
    const int32_t part = m == coe_memory::cosine ? phase_table[k].rx : phase_table[k].ix;
    // The cast to unsigned comes before the mask, so a negative part is cut from its two's
    // complement pattern: with fbits = 15, -1 gives 0x7fff and -32768 gives 0.
    return unsigned_form(static_cast<uint32_t>(part) & mask, true) + (k + 1 < n ? "," : "");
}

std::string coe_file_text(const cmplx* phase_table, uint32_t n, coe_memory m, int fbits)
{
    std::string text;
    for (const std::string& line : coe_header_lines(n, coe_component_name(m, n), fbits))
        text += line + "\n";
    for (uint32_t k = 0; k < n; ++k)
        text += coe_data_word(phase_table, n, k, m, fbits) + "\n";
    return text;
}

void write_coe_header(out_stream& s, uint32_t n, const char* name, int fbits)
{
    for (const std::string& line : coe_header_lines(n, name, fbits))
        s << line << endl;
}

void write_coe_files(const cmplx* phase_table, uint32_t n, int fbits)
{
    const std::string cos_name = coe_file_name(coe_memory::cosine, n), sin_name = coe_file_name(coe_memory::sine, n);
    console() << "writing trig file: " << cos_name << endl;
    console() << "writing trig file: " << sin_name << endl;
    // Both files are open at once because the loop below alternates between them.
    named_file cos_file = open_named_file(cos_name.c_str());
    named_file sin_file = open_named_file(sin_name.c_str());
    write_coe_header(cos_file.out, n, coe_component_name(coe_memory::cosine, n).c_str(), fbits);
    write_coe_header(sin_file.out, n, coe_component_name(coe_memory::sine, n).c_str(), fbits);
    // A line of each file in turn, each flushed as it is written.
    for (uint32_t k = 0; k < n; ++k) {
        cos_file.out << coe_data_word(phase_table, n, k, coe_memory::cosine, fbits) << endl;
        sin_file.out << coe_data_word(phase_table, n, k, coe_memory::sine, fbits) << endl;
    }
    close_named_file(cos_file);
    close_named_file(sin_file);
}
