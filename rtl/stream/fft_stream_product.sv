// The phase-factor product after one rank: each word of leg m at k times
// W_N^(m k 4^r), as the model's cmplx_mul_3_with or cmplx_mul_4_with
// (fixed/multipliers.h) forms it; leg 0 passes unchanged. Four pipeline
// stages, the same for both products (a word in during cycle c is out during
// c + 4):
//   1  the phase factor is read from the rank's ROM
//   2  3-multiply: the pre-adders, each halved back (shift 1, the rounding):
//        d1 = (xr - xi) / 2 in an adder register (A bits),
//        d2 = (wr - wi) / 2, d3 = (wr + wi) / 2 in phase adder registers
//      4-multiply: the operands wait
//   3  3-multiply: p1 = wi d1, p2 = xr d2, p3 = xi d3, each shifted by G - 1
//      (the doubling multiplier), rounded and cut to M bits
//      4-multiply: wr xr, xi wi, xr wi, wr xi, each shifted by G, rounded, cut
//   4  the post-adders, A-bit adder registers: 3-multiply re = p1 + p2,
//      im = p1 + p3; 4-multiply re = wr xr - xi wi, im = xr wi + wr xi
// The rank's ROM holds W^(j 4^r) for j = 0 .. 3 (S - 1), the model's phase
// table entry j 4^r: one word {re (G + 2 bits), im (G + 1 bits)} a line, in
// hexadecimal, written by fft-rtl from the model's plan (W^0's real part is
// the exact 2^G, one bit beyond a part).
module fft_stream_product #(
  parameter int S = 4,
  parameter int A = 17,        // adder registers: the data
  parameter int G = 15,        // phase fraction bits
  parameter int M = 16,        // multiplier registers
  parameter int ROUNDING = 0,
  parameter bit SATURATE = 1'b0,
  parameter bit FOUR_MULTIPLY = 1'b0,
  parameter ROM_FILE = "rom0.mem",
  parameter bit FAULT_ROUNDING = 1'b0,  // fault variant: p2 (or wr xr) rounded in another mode
  parameter bit FAULT_ROM = 1'b0,       // fault variant: leg 3 reads leg 2's factor
  localparam int KW = S > 1 ? $clog2(S) : 1
) (
  input  logic                clk,
  input  logic                rst,
  input  logic                en,
  input  logic                in_valid,
  input  logic signed [A-1:0] in_re,
  input  logic signed [A-1:0] in_im,
  input  logic [1:0]          in_flags,
  input  logic [1:0]          in_leg,
  input  logic [KW-1:0]       in_k,
  output logic                out_valid,
  output logic signed [A-1:0] out_re,
  output logic signed [A-1:0] out_im,
  output logic [1:0]          out_flags
);
  localparam int DEPTH = 3 * S - 2;
  localparam int RA = DEPTH > 1 ? $clog2(DEPTH) : 1;
  localparam int WR = G + 2, WI = G + 1;  // the factor's parts
  localparam int P = G + 2;               // phase adder registers
  localparam int FAULT_MODE = ROUNDING == 0 ? 1 : 0;

  logic [WR+WI-1:0] rom[DEPTH];
  initial $readmemh(ROM_FILE, rom);

  // 1: the factor's index j = m k, and its word.
  logic [RA-1:0] j;
  logic [1:0] leg;
  assign leg = FAULT_ROM && in_leg == 2'd3 ? 2'd2 : in_leg;
  assign j = RA'(32'(leg) * 32'(in_k));
  logic [WR+WI-1:0] w_word;
  logic v1;
  logic [1:0] leg1, f1;
  logic signed [A-1:0] xr1, xi1;
  always_ff @(posedge clk) begin
    if (rst) v1 <= 1'b0;
    else if (en) v1 <= in_valid;
    if (en) begin
      w_word <= rom[j];
      leg1 <= in_leg;
      f1 <= in_flags;
      xr1 <= in_re;
      xi1 <= in_im;
    end
  end
  logic signed [WR-1:0] wr;
  logic signed [WI-1:0] wi;
  assign wr = w_word[WR+WI-1:WI];
  assign wi = w_word[WI-1:0];

  logic v2, v3;
  logic [1:0] leg2, leg3, f2, f3;
  logic signed [A-1:0] xr2, xi2, xr3, xi3;
  logic signed [A-1:0] re4, im4;
  logic ovf_add4, ovf_mul3, ovf_add2;

  if (!FOUR_MULTIPLY) begin : g_three
    // 2: the pre-adders.
    logic signed [A-1:0] e1, h1;
    logic signed [P-1:0] e2, e3, h2, h3;
    logic c1, c2, c3;
    fft_stream_add #(.IN_W(A), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(1'b1)) add_d1 (
      .a(xr1), .b(xi1), .y(e1), .changed(c1));
    fft_stream_round #(.W(A), .SHIFT(1), .ROUNDING(ROUNDING)) half_d1 (.v(e1), .y(h1));
    fft_stream_add #(.IN_W(P), .OUT_W(P), .SATURATE(SATURATE), .SUBTRACT(1'b1)) add_d2 (
      .a(P'(wr)), .b(P'(wi)), .y(e2), .changed(c2));
    fft_stream_round #(.W(P), .SHIFT(1), .ROUNDING(ROUNDING)) half_d2 (.v(e2), .y(h2));
    fft_stream_add #(.IN_W(P), .OUT_W(P), .SATURATE(SATURATE), .SUBTRACT(1'b0)) add_d3 (
      .a(P'(wr)), .b(P'(wi)), .y(e3), .changed(c3));
    fft_stream_round #(.W(P), .SHIFT(1), .ROUNDING(ROUNDING)) half_d3 (.v(e3), .y(h3));
    logic signed [A-1:0] d1;
    logic signed [P-1:0] d2, d3;
    logic signed [WI-1:0] wi2;
    always_ff @(posedge clk) begin
      if (en) begin
        d1 <= h1;
        d2 <= h2;
        d3 <= h3;
        wi2 <= wi;
        ovf_add2 <= c1 | c2 | c3;
      end
    end
    // 3: the three doubling multipliers.
    logic signed [M-1:0] q1, q2, q3, p1, p2, p3;
    logic m1, m2, m3;
    fft_stream_multiply #(.A_W(A), .B_W(WI), .SHIFT(G - 1), .ROUNDING(ROUNDING), .OUT_W(M), .SATURATE(SATURATE)) mul1 (
      .a(d1), .b(wi2), .y(q1), .changed(m1));
    fft_stream_multiply #(.A_W(A), .B_W(P), .SHIFT(G - 1), .ROUNDING(FAULT_ROUNDING ? FAULT_MODE : ROUNDING),
                          .OUT_W(M), .SATURATE(SATURATE)) mul2 (.a(xr2), .b(d2), .y(q2), .changed(m2));
    fft_stream_multiply #(.A_W(A), .B_W(P), .SHIFT(G - 1), .ROUNDING(ROUNDING), .OUT_W(M), .SATURATE(SATURATE)) mul3 (
      .a(xi2), .b(d3), .y(q3), .changed(m3));
    logic a3;
    always_ff @(posedge clk) begin
      if (en) begin
        p1 <= q1;
        p2 <= q2;
        p3 <= q3;
        ovf_mul3 <= m1 | m2 | m3;
        a3 <= ovf_add2;
      end
    end
    // 4: the post-adders.
    logic signed [A-1:0] s_re, s_im;
    logic c_re, c_im;
    fft_stream_add #(.IN_W(M), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(1'b0)) add_re (
      .a(p1), .b(p2), .y(s_re), .changed(c_re));
    fft_stream_add #(.IN_W(M), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(1'b0)) add_im (
      .a(p1), .b(p3), .y(s_im), .changed(c_im));
    assign re4 = s_re;
    assign im4 = s_im;
    assign ovf_add4 = a3 | c_re | c_im;
  end else begin : g_four
    // 2: the operands wait.
    logic signed [WR-1:0] wr2;
    logic signed [WI-1:0] wi2;
    always_ff @(posedge clk) begin
      if (en) begin
        wr2 <= wr;
        wi2 <= wi;
        ovf_add2 <= 1'b0;
      end
    end
    // 3: four multipliers.
    logic signed [M-1:0] q_rr, q_ii, q_ir, q_ri, rr, ii, ir, ri;
    logic m_rr, m_ii, m_ir, m_ri;
    fft_stream_multiply #(.A_W(WR), .B_W(A), .SHIFT(G), .ROUNDING(FAULT_ROUNDING ? FAULT_MODE : ROUNDING), .OUT_W(M),
                          .SATURATE(SATURATE)) mul_rr (.a(wr2), .b(xr2), .y(q_rr), .changed(m_rr));
    fft_stream_multiply #(.A_W(A), .B_W(WI), .SHIFT(G), .ROUNDING(ROUNDING), .OUT_W(M), .SATURATE(SATURATE)) mul_ii (
      .a(xi2), .b(wi2), .y(q_ii), .changed(m_ii));
    fft_stream_multiply #(.A_W(A), .B_W(WI), .SHIFT(G), .ROUNDING(ROUNDING), .OUT_W(M), .SATURATE(SATURATE)) mul_ir (
      .a(xr2), .b(wi2), .y(q_ir), .changed(m_ir));
    fft_stream_multiply #(.A_W(WR), .B_W(A), .SHIFT(G), .ROUNDING(ROUNDING), .OUT_W(M), .SATURATE(SATURATE)) mul_ri (
      .a(wr2), .b(xi2), .y(q_ri), .changed(m_ri));
    logic a3;
    always_ff @(posedge clk) begin
      if (en) begin
        {rr, ii, ir, ri} <= {q_rr, q_ii, q_ir, q_ri};
        ovf_mul3 <= m_rr | m_ii | m_ir | m_ri;
        a3 <= ovf_add2;
      end
    end
    // 4: the difference and the sum.
    logic signed [A-1:0] s_re, s_im;
    logic c_re, c_im;
    fft_stream_add #(.IN_W(M), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(1'b1)) add_re (
      .a(rr), .b(ii), .y(s_re), .changed(c_re));
    fft_stream_add #(.IN_W(M), .OUT_W(A), .SATURATE(SATURATE), .SUBTRACT(1'b0)) add_im (
      .a(ir), .b(ri), .y(s_im), .changed(c_im));
    assign re4 = s_re;
    assign im4 = s_im;
    assign ovf_add4 = a3 | c_re | c_im;
  end

  // The words and their flags along the stages; leg 0 takes no product.
  always_ff @(posedge clk) begin
    if (rst) begin
      v2 <= 1'b0;
      v3 <= 1'b0;
      out_valid <= 1'b0;
    end else if (en) begin
      v2 <= v1;
      v3 <= v2;
      out_valid <= v3;
    end
    if (en) begin
      {leg2, f2, xr2, xi2} <= {leg1, f1, xr1, xi1};
      {leg3, f3, xr3, xi3} <= {leg2, f2, xr2, xi2};
      if (leg3 == 2'd0) begin
        out_re <= xr3;
        out_im <= xi3;
        out_flags <= f3;
      end else begin
        out_re <= re4;
        out_im <= im4;
        out_flags <= f3 | {ovf_mul3, ovf_add4};
      end
    end
  end
endmodule
