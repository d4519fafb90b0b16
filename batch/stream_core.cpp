/*
 * Turns a datapath description and its plan into the text the streaming hardware core is built
 * from: a SystemVerilog wrapper module and one phase-factor ROM image per rank. The wrapper passes
 * widths, shifts and modes to the core as parameters and quotes the computed latency in its
 * header, while the ROM text packs entries of the same plan's table into fixed-width hexadecimal
 * words. The refusal check is separate and is not called by the other functions, so a caller has
 * to ask it first. Nothing here keeps state or writes files; each result is returned.
 */
#include "batch/stream_core.h"

#include <cstdint>

namespace {

// The low `bits` bits of v, bits <= 64.
uint64_t low_bits(int64_t v, int bits)
{
    // The cast to unsigned keeps the two's complement pattern, so -1 in 3 bits becomes 7.
    const uint64_t u = static_cast<uint64_t>(v);
    // Shifting a 64-bit value by 64 is undefined, so the full width is returned without a mask.
    return bits >= 64 ? u : u & ((uint64_t{1} << bits) - 1);
}

// The word {hi, lo} in hexadecimal, lo of lo_bits bits, `digits` digits.
std::string hex_word(uint64_t hi, uint64_t lo, int lo_bits, int digits)
{
    std::string s(static_cast<std::size_t>(digits), '0');
    // Digits are made from the least significant up and stored from the right. lo must have no
    // bits set at or above lo_bits, or they would mix into the digit where hi begins; the ROM
    // writer masks both parts with low_bits first.
    for (int d = 0; d < digits; ++d) {
        const int bit = 4 * d;
        uint64_t nibble = 0;
        if (bit < lo_bits)
            nibble = lo >> bit;
        // A digit may straddle the two parts. With lo_bits 15, digit 3 starts at bit 12: lo gives
        // its lower three bits, into is -3, and hi shifted left by 3 puts its bit 0 in the digit's
        // top place.
        if (bit + 4 > lo_bits) {
            const int into = bit - lo_bits;  // where the nibble starts in hi, maybe below 0
            nibble |= into >= 0 ? (into < 64 ? hi >> into : 0) : hi << -into;
        }
        s[static_cast<std::size_t>(digits - 1 - d)] = "0123456789abcdef"[nibble & 15];
    }
    return s;
}

int core_input_width(const datapath_config& c, int input_width) { return input_width != 0 ? input_width : c.input_bits; }

// The quarter of a rank's groups: its butterflies' legs lie this far apart.
uint32_t leg_distance(uint32_t n, int rank) { return n >> (2 * (rank + 1)); }

}  // namespace

std::string stream_core_refusal(const datapath_config& c, int input_width)
{
    if (c.scaling == scaling_mode::block_float)
        return "scaling: block floating point decides a rank's shift from all N of its inputs, so each rank would "
               "hold a whole frame before it could start; the streaming core takes halve, unscaled or a schedule";
    // A requested width of 0 has become input_bits by now, so it meets the lower bound.
    const int w = core_input_width(c, input_width);
    if (w < c.input_bits || w > 32)
        return "input width: " + std::to_string(w) + " bits; the core's input parts take from the datapath's " +
               std::to_string(c.input_bits) + " bits to 32";
    return "";
}

int stream_core_latency(const datapath_config& c)
{
    // Each rank: 3 S its delay, 2 its butterfly's registers where S >= 4,
    // 1 its output register, 4 its product; then the input and the output
    // register; the natural order's buffer waits for the whole frame.
    const int n = static_cast<int>(c.points), ranks = static_cast<int>(rank_count(c.points));
    // The delays 3 S of all ranks sum to N - 1, and the last rank has S = 1, hence ranks - 1 pairs
    // of butterfly registers. For N = 16 this is 15 + 10 + 2 + 2 = 29 clocks, or 46 in natural
    // order.
    const int reversed = (n - 1) + 5 * ranks + 2 * (ranks - 1) + 2;
    return c.order == order_mode::natural ? reversed + n + 1 : reversed;
}

std::string stream_core_top(const fft_plan& plan, const stream_core_request& r)
{
    const datapath_config& c = plan.config;
    const register_formats& f = plan.formats.registers;
    const int in_w = core_input_width(c, r.input_width), a = f.adder_bits;
    const int ranks = static_cast<int>(plan.ranks);
    unsigned shifts = 0;
    // Two bits a rank, rank 0 lowest: shifts 2, 2, 1, 0 give 2 + 8 + 16 = 26, written 01a. Six
    // ranks, N = 4096, fill the 12 bits of SHIFTS.
    for (int k = 0; k < ranks; ++k)
        shifts |= static_cast<unsigned>(plan.formats.rank_shift[static_cast<std::size_t>(k)]) << (2 * k);
    char shift_text[8];
    std::snprintf(shift_text, sizeof shift_text, "%03x", shifts);
    const auto bit = [](bool b) { return std::string(b ? "1'b1" : "1'b0"); };
    std::string s;
    s += "// " + r.version + ": the streaming core (rtl/stream/fft_stream.sv) for the datapath below\n";
    if (!r.command_line.empty())
        s += "// command: " + r.command_line + "\n";
    s += "// datapath: points " + std::to_string(c.points) + ", input_bits " + std::to_string(c.input_bits) +
         ", phase_bits " + std::to_string(c.phase_bits) + ", adder_bits " + std::to_string(a) + ", multiplier_bits " +
         std::to_string(f.multiplier_bits) + ", scaling " + scaling_text(c) + ", rounding " + mode_name(c.rounding) +
         ", overflow " + mode_name(c.overflow) + ", product " + mode_name(c.product) + ", direction " +
         mode_name(c.direction) + " (the core's is its s_axis_tuser), order " + mode_name(c.order) + "\n";
    s += "// " + std::to_string(in_w) + "-bit input parts, " + std::to_string(a) + "-bit output parts; latency " +
         std::to_string(stream_core_latency(c)) + " clocks from a frame's first sample to its first bin\n";
    s += "module " + r.module + " #(\n"
         "  parameter int FAULT = 0,       // the bench's own fault variants (fft_stream.sv); 0 in any real use\n"
         "  parameter int FAULT_RANK = 0\n"
         ") (\n"
         "  input  logic                clk,\n"
         "  input  logic                rst,\n"
         "  input  logic                s_axis_tvalid,\n"
         "  output logic                s_axis_tready,\n";
    s += "  input  logic [" + std::to_string(2 * in_w - 1) + ":0]         s_axis_tdata,\n";
    s += "  input  logic                s_axis_tlast,\n"
         "  input  logic [0:0]          s_axis_tuser,\n"
         "  output logic                m_axis_tvalid,\n"
         "  input  logic                m_axis_tready,\n";
    s += "  output logic [" + std::to_string(2 * a - 1) + ":0]         m_axis_tdata,\n";
    s += "  output logic                m_axis_tlast,\n"
         "  output logic [2:0]          m_axis_tuser,\n";
    s += "  output logic [" + std::to_string(ranks - 1) + ":0]          tap_valid,\n";
    s += "  output logic [" + std::to_string(ranks * a - 1) + ":0]         tap_re,  // rank r at bits r " +
         std::to_string(a) + " +: " + std::to_string(a) + "\n";
    s += "  output logic [" + std::to_string(ranks * a - 1) + ":0]         tap_im,\n";
    s += "  output logic [31:0]         latency\n"
         ");\n";
    s += "  fft_stream #(\n";
    s += "    .N(" + std::to_string(c.points) + "), .IN_W(" + std::to_string(in_w) + "), .A(" + std::to_string(a) +
         "), .M(" + std::to_string(f.multiplier_bits) + "), .PHASE_W(" + std::to_string(c.phase_bits) + "),\n";
    // ROUNDING is the enumerator's number, so the order of rounding_mode's enumerators is part of
    // the interface to the core.
    s += "    .SHIFTS(12'h" + std::string(shift_text) + "), .ROUNDING(" + std::to_string(static_cast<int>(c.rounding)) +
         "), .SATURATE(" + bit(c.overflow == overflow_mode::saturate) + "), .FOUR_MULTIPLY(" +
         bit(c.product == product_mode::four_multiply) + "), .NATURAL(" + bit(c.order == order_mode::natural) +
         "),\n";
    s += "    .ROM_PREFIX(\"" + r.rom_prefix + "\"), .FAULT(FAULT), .FAULT_RANK(FAULT_RANK)\n";
    // The .* connects ports by name, so the port names written above must be those of fft_stream.
    s += "  ) core (.*);\n"
         "endmodule\n";
    return s;
}

std::string stream_core_rom(const fft_plan& plan, int rank)
{
    const int g = plan.formats.registers.phase_fraction;
    // The real part has one bit more because the factor at j = 0 is 1, which with g fraction bits
    // is 2^g and needs g + 2 signed bits.
    const int re_bits = g + 2, im_bits = g + 1;
    const int digits = (re_bits + im_bits + 3) / 4;
    // A rank reads the table for N in steps of 4^rank. For N = 64 and rank 1, s is 4 and step 4,
    // so j runs from 0 to 9 and the table index from 0 to 36.
    const uint32_t s = leg_distance(plan.points, rank), step = uint32_t{1} << (2 * rank);
    std::string text = "// rank " + std::to_string(rank) + " of " + std::to_string(plan.points) +
                       " points: W^(j 4^" + std::to_string(rank) + "), j = 0 .. " + std::to_string(3 * (s - 1)) +
                       ", {re[" + std::to_string(re_bits - 1) + ":0], im[" + std::to_string(im_bits - 1) + ":0]}\n";
    // In the last rank s is 1, so the bound is 0 and the ROM holds a single word.
    for (uint32_t j = 0; j <= 3 * (s - 1); ++j) {
        const cmplx64& w = plan.phase_table64[j * step];
        text += hex_word(low_bits(w.rx, re_bits), low_bits(w.ix, im_bits), im_bits, digits) + "\n";
    }
    return text;
}
