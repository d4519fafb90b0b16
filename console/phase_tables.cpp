#include "console/phase_tables.h"

#include "console/blocks.h"
#include "formats/streams.h"
#include "formats/coe_files.h"
#include "phase/phase_table.h"

void alloc_vectors(uint32_t n, cmplx*& phase_table, cmplx*& data)
{
    phase_table = alloc_records<cmplx>(n, "phase angle LUT", -1);
    data = alloc_records<cmplx>(n, "input data", -1);
}

void build_phase_tables(uint32_t n, cmplx* phase_table, int ibits, int fbits)
{
    // The correction is made before the line that announces it; nothing
    // reads the table in between.
    build_phase_table(n, phase_table, ibits, fbits);
    console() << "MULTIPLY BY 1 CORRECTION IN LUT TABLE" << endl;
    write_coe_files(phase_table, n, fbits);
}
