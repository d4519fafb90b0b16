// The 4-point DFT of one radix-4 decimation-in-frequency butterfly, as the
// model's radix4_core_with (fft/butterfly.h) forms it, adder for adder:
//   first level, each an A-bit adder register, then the rank's first shift:
//     t0 = x0 + x2    t1 = x0 - x2    t2 = x1 + x3
//     t3 = -j (x1 - x3): real part x1.im - x3.im, imaginary part x3.re - x1.re
//   second level, each an A-bit adder register, then the second shift:
//     y0 = t0 + t2    y2 = t0 - t2    y1 = t1 + t3    y3 = t1 - t3
// A rank that shifts by 2 halves after both levels, by 1 after the first only.
// The -j of t3 is made by choosing the subtractor's operands, never by
// negating a cut value: -(x3.re - x1.re) cut to A bits is not x1.re - x3.re
// cut when the difference is the register's most negative value.
//
// PIPE 0: combinational; PIPE 2: a register after each level (y two enabled
// cycles after x).
module fft_stream_butterfly #(
  parameter int IN_W = 17,     // operand parts
  parameter int A = 17,        // adder registers
  parameter int SHIFT = 2,     // the rank's shift: 0, 1 or 2 bits
  parameter int ROUNDING = 0,
  parameter bit SATURATE = 1'b0,
  parameter int PIPE = 0,
  parameter bit FAULT_SATURATION = 1'b0  // fault variant: t0's real part wraps
) (
  /* verilator lint_off UNUSEDSIGNAL */
  input  logic                clk,  // with PIPE 0, unused
  input  logic                en,
  /* verilator lint_on UNUSEDSIGNAL */
  input  logic signed [IN_W-1:0] x0_re, x0_im, x1_re, x1_im, x2_re, x2_im, x3_re, x3_im,
  output logic signed [A-1:0] y0_re, y0_im, y1_re, y1_im, y2_re, y2_im, y3_re, y3_im,
  output logic                overflow  // some adder register of this butterfly was cut
);
  localparam int FIRST = SHIFT > 0 ? 1 : 0;
  localparam int SECOND = SHIFT > 1 ? 1 : 0;

  // First level, part by part: t0 re, im, t1 re, im, t2 re, im, t3 re, im
  // (part i at bits i A +: A of the flat vectors).
  logic [8*IN_W-1:0] a1, b1;
  assign a1 = {x3_re, x1_im, x1_im, x1_re, x0_im, x0_re, x0_im, x0_re};
  assign b1 = {x1_re, x3_im, x3_im, x3_re, x2_im, x2_re, x2_im, x2_re};
  localparam bit [7:0] SUB = 8'b1100_1100;  // bit i: part i subtracts
  logic [8*A-1:0] t, tq, u, uq;
  logic [7:0] c1, c2;
  for (genvar i = 0; i < 8; i++) begin : g_level1
    logic signed [A-1:0] sum;
    fft_stream_add #(.IN_W(IN_W), .OUT_W(A), .SATURATE(SATURATE && !(FAULT_SATURATION && i == 0)), .SUBTRACT(SUB[i])) add (
      .a(a1[i*IN_W +: IN_W]), .b(b1[i*IN_W +: IN_W]), .y(sum), .changed(c1[i]));
    fft_stream_round #(.W(A), .SHIFT(FIRST), .ROUNDING(ROUNDING)) shift (.v(sum), .y(t[i*A +: A]));
  end

  logic ovf1;
  if (PIPE == 2) begin : g_reg1
    always_ff @(posedge clk) if (en) begin
      tq <= t;
      ovf1 <= |c1;
    end
  end else begin : g_comb1
    assign tq = t;
    assign ovf1 = |c1;
  end

  // Second level: y0 re, im, y2 re, im, y1 re, im, y3 re, im.
  logic [8*A-1:0] a2, b2;
  assign a2 = {tq[2*A +: 2*A], tq[2*A +: 2*A], tq[0 +: 2*A], tq[0 +: 2*A]};
  assign b2 = {tq[6*A +: 2*A], tq[6*A +: 2*A], tq[4*A +: 2*A], tq[4*A +: 2*A]};
  for (genvar i = 0; i < 8; i++) begin : g_level2
    logic signed [A-1:0] sum;
    fft_stream_add #(.IN_W(A), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(SUB[i])) add (
      .a(a2[i*A +: A]), .b(b2[i*A +: A]), .y(sum), .changed(c2[i]));
    fft_stream_round #(.W(A), .SHIFT(SECOND), .ROUNDING(ROUNDING)) shift (.v(sum), .y(u[i*A +: A]));
  end

  logic ovf2;
  if (PIPE == 2) begin : g_reg2
    always_ff @(posedge clk) if (en) begin
      uq <= u;
      ovf2 <= ovf1 | (|c2);
    end
  end else begin : g_comb2
    assign uq = u;
    assign ovf2 = ovf1 | (|c2);
  end
  assign {y3_im, y3_re, y1_im, y1_re, y2_im, y2_re, y0_im, y0_re} = uq;
  assign overflow = ovf2;
endmodule
