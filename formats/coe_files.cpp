#include "formats/coe_files.h"

void write_coe_header(out_stream& s, uint32_t n, const char* name, int fbits)
{
    s << "Component_Name=" << name << ";" << endl;
    s << "Data_Width=" << static_cast<uint32_t>(fbits) << ";" << endl;
    s << "Address_Width=" << static_cast<uint32_t>(ilog2(static_cast<int32_t>(n))) << ";" << endl;
    s << "Depth=" << n << ";" << endl;
    s << "Radix=" << int32_t{16} << ";" << endl;
    s << "MemData=" << endl;
}

void write_coe_files(const cmplx* phase_table, uint32_t n, int fbits)
{
    // The memories are fbits wide: 15 bits, so 0x7fff and not 0xffff; the
    // corrected 32768 of W^0 is stored as 0.
    const uint32_t mask = (uint32_t{1} << fbits) - 1;
    console() << "writing trig file: " << "cos1615b.coe" << endl;
    console() << "writing trig file: " << "sin1615b.coe" << endl;
    named_file cos_file = open_named_file("cos1615b.coe");
    named_file sin_file = open_named_file("sin1615b.coe");
    write_coe_header(cos_file.out, n, "cos16", fbits);
    write_coe_header(sin_file.out, n, "sin16", fbits);
    for (uint32_t k = 0; k + 1 < n; ++k) {
        cos_file.out << hex_mode << (static_cast<uint32_t>(phase_table[k].rx) & mask) << "," << endl;
        sin_file.out << hex_mode << (static_cast<uint32_t>(phase_table[k].ix) & mask) << "," << endl;
    }
    if (n > 0) {
        cos_file.out << hex_mode << (static_cast<uint32_t>(phase_table[n - 1].rx) & mask) << endl;
        sin_file.out << hex_mode << (static_cast<uint32_t>(phase_table[n - 1].ix) & mask) << endl;
    }
    close_named_file(cos_file);
    close_named_file(sin_file);
}
