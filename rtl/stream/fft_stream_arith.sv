// The register primitives of the streaming core, one module each, as the
// model forms them (fixed/registers.h): an exact result cut to its register
// (wrap or saturate, with a flag where the cut changed it), a right shift
// with the datapath's rounding, and a product shifted, rounded and cut. The
// widths are parameters: every width change is a named instance.
//
// ROUNDING: 0 truncate (toward minus infinity), 1 half-up (to nearest, ties
// toward plus infinity), 2 convergent (to nearest, ties to even).

// The exact value v cut to an OUT_W-bit register: its low bits (wrap), or its
// largest or smallest value (saturate). changed: the register does not hold v.
/* verilator lint_off DECLFILENAME */
module fft_stream_cut #(
  parameter int IN_W = 18,
  parameter int OUT_W = 17,
  parameter bit SATURATE = 1'b0
) (
  input  logic signed [IN_W-1:0]  v,
  output logic signed [OUT_W-1:0] y,
  output logic                    changed
);
  if (IN_W <= OUT_W) begin : g_fits
    assign y = OUT_W'(v);
    assign changed = 1'b0;
  end else if (SATURATE) begin : g_saturate
    localparam logic signed [IN_W-1:0] HI = {{(IN_W - OUT_W + 1){1'b0}}, {(OUT_W - 1){1'b1}}};
    localparam logic signed [IN_W-1:0] LO = {{(IN_W - OUT_W + 1){1'b1}}, {(OUT_W - 1){1'b0}}};
    always_comb begin
      changed = v > HI || v < LO;
      if (v > HI) y = HI[OUT_W-1:0];
      else if (v < LO) y = LO[OUT_W-1:0];
      else y = v[OUT_W-1:0];
    end
  end else begin : g_wrap
    assign y = v[OUT_W-1:0];
    assign changed = v != IN_W'(y);
  end
endmodule

// v / 2^SHIFT with the dropped bits rounded as the mode says; the result
// fits the register v came from (W bits), so nothing is cut.
module fft_stream_round #(
  parameter int W = 17,
  parameter int SHIFT = 1,
  parameter int ROUNDING = 0
) (
  input  logic signed [W-1:0] v,
  output logic signed [W-1:0] y
);
  if (SHIFT == 0) begin : g_none
    assign y = v;
  end else begin : g_shift
    localparam logic signed [W:0] HALF = (W + 1)'(1) <<< (SHIFT - 1);
    logic signed [W:0] wide, biased;
    /* verilator lint_off UNUSEDSIGNAL */
    logic signed [W:0] shifted;  // its top bit is the sign, which y keeps
    /* verilator lint_on UNUSEDSIGNAL */
    always_comb begin
      wide = (W + 1)'(v);
      case (ROUNDING)
        1: biased = wide + HALF;
        // a tie goes up only when the kept part is odd
        2: biased = wide + (HALF - 1) + (W + 1)'({1'b0, wide[SHIFT]});
        default: biased = wide;
      endcase
      shifted = biased >>> SHIFT;
      y = shifted[W-1:0];
    end
  end
endmodule

// a + b (or a - b) formed exactly, then cut to the OUT_W-bit adder register.
module fft_stream_add #(
  parameter int IN_W = 17,
  parameter int OUT_W = 17,
  parameter bit SATURATE = 1'b0,
  parameter bit SUBTRACT = 1'b0
) (
  input  logic signed [IN_W-1:0]  a,
  input  logic signed [IN_W-1:0]  b,
  output logic signed [OUT_W-1:0] y,
  output logic                    changed
);
  logic signed [IN_W:0] exact;
  assign exact = SUBTRACT ? (IN_W + 1)'(a) - (IN_W + 1)'(b) : (IN_W + 1)'(a) + (IN_W + 1)'(b);
  fft_stream_cut #(.IN_W(IN_W + 1), .OUT_W(OUT_W), .SATURATE(SATURATE)) cut (.v(exact), .y, .changed);
endmodule

// The product register: a * b exactly, shifted right by SHIFT bits with the
// rounding, then cut to OUT_W bits.
module fft_stream_multiply #(
  parameter int A_W = 17,
  parameter int B_W = 16,
  parameter int SHIFT = 14,
  parameter int ROUNDING = 0,
  parameter int OUT_W = 16,
  parameter bit SATURATE = 1'b0
) (
  input  logic signed [A_W-1:0]   a,
  input  logic signed [B_W-1:0]   b,
  output logic signed [OUT_W-1:0] y,
  output logic                    changed
);
  localparam int P_W = A_W + B_W;
  logic signed [P_W-1:0] product, rounded;
  assign product = P_W'(a) * P_W'(b);
  fft_stream_round #(.W(P_W), .SHIFT(SHIFT), .ROUNDING(ROUNDING)) round (.v(product), .y(rounded));
  fft_stream_cut #(.IN_W(P_W), .OUT_W(OUT_W), .SATURATE(SATURATE)) cut (.v(rounded), .y, .changed);
endmodule
/* verilator lint_on DECLFILENAME */
