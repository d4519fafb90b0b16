/*
 * Writes the plan's phase-factor table as ROM text and the operands of the butterflies as trace
 * text. What depends on the plan alone is written when its file is added; the trace file is only
 * added there and gains one block a frame. Both walks follow plan.schedule with k from 0 to 3, so
 * record j of a frame's block pairs with phase factor j.
 */
#include "batch/transform_files.h"

#include "batch/formats.h"
#include "formats/coe_files.h"
#include "formats/writers.h"

bool write_rom_files(output_set& set, const fft_plan& plan, std::string& error)
{
    for (coe_memory m : {coe_memory::cosine, coe_memory::sine}) {
        const int width = plan.formats.registers.phase_fraction;
        set_file* f = add_set_file(set, coe_file_name(m, plan.points, width), error);
        if (!f)
            return false;
        write_text(*f, coe_file_text(plan.phase_table.data(), plan.points, m, width));
    }
    return true;
}

bool open_trace_files(trace_writer& w, output_set& set, const fft_plan& plan, std::string& error)
{
    w = trace_writer{};
    w.trace = add_set_file(set, trace_file, error);
    set_file* phase = w.trace ? add_set_file(set, phase_file, error) : nullptr;
    if (!phase)
        return false;
    // Every butterfly's W^0, W^l1, W^2 l1, W^3 l1, in the order they run.
    std::vector<cmplx> factors;
    factors.reserve(phase_record_count(plan.points));
    for (const butterfly_site& site : plan.schedule)
        for (uint32_t k = 0; k < 4; ++k)
            factors.push_back(plan.phase_table[k * site.twiddle]);
    write_text(*phase, phase_text(factors.data(), factors.size()));
    return true;
}

void write_trace_frame(const trace_writer& w, const fft_plan& plan, const batch_frame& f,
                       std::vector<cmplx>& records, set_text& out)
{
    records.resize(trace_record_count(plan.points));
    // A butterfly's inputs are the words its rank began with: the rank's
    // butterflies read and write disjoint addresses.
    std::size_t j = 0;
    for (const butterfly_site& site : plan.schedule) {
        // Rank r reads what rank r - 1 stored, and those words start at (r - 1) N in f.ranks: with
        // N = 64, rank 2 reads from word 64. Rank 0 has no rank before it and reads the input.
        const cmplx* before =
            site.rank == 0 ? f.input.data() : f.ranks.data() + std::size_t{site.rank - 1} * plan.points;
        for (uint32_t k = 0; k < 4; ++k)
            records[j++] = before[site.i0 + k * site.stride];
    }
    out.of(*w.trace) += trace_text(records.data(), j);
}
