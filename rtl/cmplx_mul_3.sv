// The 3-multiply 5-add complex product y = w * x of the datapath, in three
// pipeline stages (latency 3: the product of the inputs of cycle c is on the
// outputs in cycle c + 3):
//   1. pre-additions, each a 17-bit adder halved back to the 16-bit
//      multiplier input: d1 = (xr - xi) / 2, d2 = (wr - wi) / 2, d3 = (wr + wi) / 2
//   2. three doubling 16 x 16 multipliers: p1 = 2 wi d1, p2 = 2 xr d2,
//      p3 = 2 xi d3, each the 32-bit product shifted right by 14 (truncated
//      toward minus infinity) and cut to 16 bits, wrapping
//   3. post-additions in 17 bits: yr = p1 + p2, yi = p1 + p3
// x is a 16-bit core output, w a phase factor. wr is 17 bits wide because W^0
// holds the exact 1.0, 32768; wi is always a 16-bit value.
module cmplx_mul_3 #(
  // Overflow mode: 0 wraps, 1 clips the multipliers to the 16-bit range (the
  // pre- and post-adders cannot overflow).
  parameter bit SATURATE = 1'b0
) (
  input  logic        clk,
  input  logic [15:0] x_re,
  input  logic [15:0] x_im,
  input  logic [16:0] w_re,
  input  logic [15:0] w_im,
  output logic [16:0] y_re,
  output logic [16:0] y_im
);

  // A 17-bit pre-adder (low 17 bits of the exact result), halved: bits [16:1].
  function automatic logic [15:0] pre_add(logic [16:0] a, logic [16:0] b, bit subtract);
    /* verilator lint_off UNUSEDSIGNAL */
    logic signed [17:0] exact;  // bit 17 wraps away, bit 0 is halved away
    /* verilator lint_on UNUSEDSIGNAL */
    if (subtract) exact = $signed({a[16], a}) - $signed({b[16], b});
    else          exact = $signed({a[16], a}) + $signed({b[16], b});
    pre_add = exact[16:1];
  endfunction

  // A doubling multiplier: (a * b) >> 14, kept in 16 bits. The shift drops
  // the 14 fraction bits below the doubled result; bits 31:30 of the product
  // are the overflow that the 16-bit register wraps away (0.75 * 1.41 already
  // reaches them: the pre-addition of W^2 is 1.41).
  function automatic logic [15:0] mul_x2(logic [15:0] a, logic [15:0] b);
    /* verilator lint_off UNUSEDSIGNAL */
    logic signed [31:0] product;  // bits 13:0 are truncated away
    /* verilator lint_on UNUSEDSIGNAL */
    logic signed [17:0] scaled;
    product = $signed(a) * $signed(b);
    scaled = product[31:14];
    if (SATURATE && scaled > 18'sh07fff) mul_x2 = 16'h7fff;
    else if (SATURATE && scaled < 18'sh38000) mul_x2 = 16'h8000;
    else mul_x2 = scaled[15:0];
  endfunction

  function automatic logic [16:0] post_add(logic [15:0] a, logic [15:0] b);
    post_add = {a[15], a} + {b[15], b};
  endfunction

  logic [15:0] d1, d2, d3, xr1, xi1, wi1;  // stage 1
  logic [15:0] p1, p2, p3;                 // stage 2

  always_ff @(posedge clk) begin
    d1  <= pre_add({x_re[15], x_re}, {x_im[15], x_im}, 1'b1);
    d2  <= pre_add(w_re, {w_im[15], w_im}, 1'b1);
    d3  <= pre_add(w_re, {w_im[15], w_im}, 1'b0);
    xr1 <= x_re;
    xi1 <= x_im;
    wi1 <= w_im;

    p1 <= mul_x2(d1, wi1);
    p2 <= mul_x2(xr1, d2);
    p3 <= mul_x2(xi1, d3);

    y_re <= post_add(p1, p2);
    y_im <= post_add(p1, p3);
  end

endmodule
