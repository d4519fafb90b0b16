/*
 * Writes an FFT's spectrum and its per-butterfly records as text, one number a line in the files.
 * Each file writer opens a file of fixed name, loops over its records and closes it. Trace and
 * phase lines come from the same word functions whether bound for a file or a string.
 */
#include "formats/writers.h"

#include "formats/streams.h"
#include "formats/text_forms.h"
#include "fft/ranks.h"

void write_results(uint32_t n, const cmplx* data, std::FILE* output, int fbits)
{
    named_file cxk = open_named_file("cxk.dat");
    console() << "writing FFT output vector (base 10) to: " << "cxk.dat" << endl;
    for (uint32_t k = 0; k < n; ++k) {
        const cmplx& e = data[k];
        const std::string pair = fixed_form(to_float(e.rx, fbits)) + "\n" + fixed_form(to_float(e.ix, fbits)) + "\n";
        // A null output skips only this copy; the console and cxk.dat still get the value.
        if (output)
            std::fputs(pair.c_str(), output);  // stays buffered until the run closes the file
        console() << hex_mode << e.rx << ", " << e.ix << endl;
        cxk.out << dec_mode << e.rx << endl << e.ix << endl;
    }
    close_named_file(cxk);
}

void write_trace_file(const cmplx* trace_buffer, uint32_t n)
{
    console() << "writing trace file: " << "trace.dat" << endl;
    named_file f = open_named_file("trace.dat");
    // The count depends on n alone, so trace_buffer must hold at least this many records.
    const uint32_t records = trace_record_count(n);
    for (uint32_t j = 0; j < records; ++j) {
        f.out << trace_word(trace_buffer[j].rx) << endl;
        f.out << trace_word(trace_buffer[j].ix) << endl;
    }
    close_named_file(f);
}

void write_phase_file(const cmplx* phase_buffer, uint32_t n)
{
    console() << "writing phase factor file: " << "phase.dat" << endl;
    named_file f = open_named_file("phase.dat");
    const uint32_t records = phase_record_count(n);
    for (uint32_t j = 0; j < records; ++j)
        f.out << phase_word(phase_buffer[j].ix) << endl;
    close_named_file(f);
}

// The mask drops the sign extension: -2 becomes 0xfffe, and 0x12345 becomes 0x2345.
std::string trace_word(int32_t part) { return signed_form(part & 0xffff, true) + "\\h"; }
std::string phase_word(int32_t part) { return signed_form(part & 0xffff, true); }

// count is in records, not lines: 3 records give 6 lines, 0 an empty string.
std::string trace_text(const cmplx* records, std::size_t count)
{
    std::string text;
    for (std::size_t j = 0; j < count; ++j)
        text += trace_word(records[j].rx) + "\n" + trace_word(records[j].ix) + "\n";
    return text;
}

std::string phase_text(const cmplx* records, std::size_t count)
{
    std::string text;
    for (std::size_t j = 0; j < count; ++j)
        text += phase_word(records[j].ix) + "\n";
    return text;
}
