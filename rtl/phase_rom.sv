// The phase-factor ROM: W^l = cos(2 pi l / N) - j sin(2 pi l / N), l = 0 .. N-1,
// as the datapath's multipliers take it: the real part in 17 bits (W^0 holds
// the exact 1.0, 32768), the imaginary part in 16.
//
// A quarter wave: two tables of N/4 words hold the magnitudes of the first
// quadrant, c[m] = |cos| and s[m] = |sin| of W^m in the model's rounding
// (16 bits, unsigned: c[0] is 32768), and every factor is folded out of them.
// With l = q N/4 + m, W^l = (-j)^q W^m:
//   q = 0: ( c, -s)   q = 1: (-s, -c)   q = 2: (-c,  s)   q = 3: ( s,  c)
// A positive part is held in its register, so a magnitude of 32768 comes
// back as 32767 (the model saturates +1.0, as at W^(3N/4)), except the real
// part of W^0, 32768. At m = 0, s[0] = 0 gives the zero parts of the quarter
// points and c[0] their -1.0.
//
// The model's table has this symmetry word for word (its quantiser rounds
// half away from zero, the same for a value and its negation, and its
// accumulated angles of the four quadrants give the same floats): the tables
// are rtl/coe2mem.py's conversion of the model's two ROM files, COS_MEM c
// from the cosine file and SIN_MEM s from the sine file, and coe2mem.py
// refuses a file whose words do not fold out of its quarter; rtl.rom checks
// every factor against the model's plan at every N.
//
// Two registered stages: the tables are read, then the factor is folded; the
// factor of address l is on the outputs two clocks later.
module phase_rom #(
  parameter int N = 16,
  parameter COS_MEM = "cos.mem",
  parameter SIN_MEM = "sin.mem"
) (
  input  logic                 clk,
  input  logic [$clog2(N)-1:0] addr,
  output logic [16:0]          w_re,
  output logic [15:0]          w_im
);
  localparam int A = $clog2(N);
  localparam int Q = N / 4;

  logic [15:0] cos_mem[Q];
  logic [15:0] sin_mem[Q];
  initial begin
    $readmemh(COS_MEM, cos_mem);
    $readmemh(SIN_MEM, sin_mem);
  end

  // Stage 1: the magnitudes at m, the quadrant beside them.
  logic [15:0] c, s;
  logic [1:0] quadrant;
  logic first;  // W^0
  always_ff @(posedge clk) begin
    c <= cos_mem[addr[A-3:0]];
    s <= sin_mem[addr[A-3:0]];
    quadrant <= addr[A-1:A-2];
    first <= addr == '0;
  end

  // A signed part of 17 bits from a magnitude: negated, or held below +1.0.
  function automatic logic [16:0] part(logic [15:0] magnitude, bit negative);
    if (negative) part = -{1'b0, magnitude};
    else if (magnitude[15]) part = 17'h07fff;
    else part = {1'b0, magnitude};
  endfunction

  // Stage 2: the fold.
  logic [16:0] re;
  /* verilator lint_off UNUSEDSIGNAL */
  logic [16:0] im;  // bit 16: an imaginary part is never beyond 16 bits
  /* verilator lint_on UNUSEDSIGNAL */
  always_comb begin
    re = part(quadrant[0] ? s : c, quadrant == 2'd1 || quadrant == 2'd2);
    im = part(quadrant[0] ? c : s, !quadrant[1]);
  end
  always_ff @(posedge clk) begin
    w_re <= first ? 17'h08000 : re;
    w_im <= im[15:0];
  end

endmodule
