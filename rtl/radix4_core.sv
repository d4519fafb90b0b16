// The 4-point DFT of one radix-4 butterfly, divided by 4:
//   y0 = (x0 + x1 + x2 + x3) / 4      y1 = (x0 - j x1 - x2 + j x3) / 4
//   y2 = (x0 - x1 + x2 - x3) / 4      y3 = (x0 + j x1 - x2 - j x3) / 4
// through two stages of 17-bit adders, each followed by a halving. A halving
// is an arithmetic shift right by one (rounding toward minus infinity), so a
// halved 17-bit value keeps bits [16:1]: 16 bits, the multiplier input width.
// Inputs are Q2.15 words of 17 bits. The first adders wrap like a 17-bit
// register; the second stage adds halved values and cannot overflow.
// A register between the stages keeps one adder and its halving a clock:
// the first stage's results are taken on a clock edge with load high, and
// the outputs follow them combinationally (the caller registers them one
// clock later).
module radix4_core #(
  // Fault variant for the bench's own test: 1 leaves the first stage
  // unhalved (its low 16 bits go on).
  parameter bit FAULT_NO_HALVE = 1'b0,
  // Overflow mode: 0 wraps, 1 clips every adder result to the 17-bit range.
  parameter bit SATURATE = 1'b0
) (
  input  logic        clk,
  input  logic        load,
  input  logic [16:0] x0_re, x0_im, x1_re, x1_im, x2_re, x2_im, x3_re, x3_im,
  output logic [15:0] y0_re, y0_im, y1_re, y1_im, y2_re, y2_im, y3_re, y3_im
);

  // One 17-bit adder or subtractor: the low 17 bits of the exact result.
  function automatic logic [16:0] adder17(logic [16:0] a, logic [16:0] b, bit subtract);
    logic signed [17:0] exact;
    if (subtract) exact = $signed({a[16], a}) - $signed({b[16], b});
    else          exact = $signed({a[16], a}) + $signed({b[16], b});
    if (SATURATE && exact > 18'sh0ffff) adder17 = 17'h0ffff;
    else if (SATURATE && exact < 18'sh30000) adder17 = 17'h10000;
    else adder17 = exact[16:0];
  endfunction

  // The halving after an adder stage: drop bit 0 of the 17-bit result.
  function automatic logic [15:0] halve(logic [16:0] v, bit skip);
    halve = skip ? v[15:0] : v[16:1];
  endfunction

  // First stage, Q2.15 in 17 bits: t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3,
  // t3 = -j (x1 - x3), whose real part is x1.im - x3.im and imaginary part
  // x3.re - x1.re.
  logic [15:0] t0_re, t0_im, t1_re, t1_im, t2_re, t2_im, t3_re, t3_im;
  always_ff @(posedge clk) begin
    if (load) begin
      t0_re <= halve(adder17(x0_re, x2_re, 1'b0), FAULT_NO_HALVE);
      t0_im <= halve(adder17(x0_im, x2_im, 1'b0), FAULT_NO_HALVE);
      t1_re <= halve(adder17(x0_re, x2_re, 1'b1), FAULT_NO_HALVE);
      t1_im <= halve(adder17(x0_im, x2_im, 1'b1), FAULT_NO_HALVE);
      t2_re <= halve(adder17(x1_re, x3_re, 1'b0), FAULT_NO_HALVE);
      t2_im <= halve(adder17(x1_im, x3_im, 1'b0), FAULT_NO_HALVE);
      t3_re <= halve(adder17(x1_im, x3_im, 1'b1), FAULT_NO_HALVE);
      t3_im <= halve(adder17(x3_re, x1_re, 1'b1), FAULT_NO_HALVE);
    end
  end

  // Second stage on the halved 16-bit values, halved again:
  // y0 = t0 + t2, y2 = t0 - t2, y1 = t1 + t3, y3 = t1 - t3.
  always_comb begin
    y0_re = halve(adder17({t0_re[15], t0_re}, {t2_re[15], t2_re}, 1'b0), 1'b0);
    y0_im = halve(adder17({t0_im[15], t0_im}, {t2_im[15], t2_im}, 1'b0), 1'b0);
    y2_re = halve(adder17({t0_re[15], t0_re}, {t2_re[15], t2_re}, 1'b1), 1'b0);
    y2_im = halve(adder17({t0_im[15], t0_im}, {t2_im[15], t2_im}, 1'b1), 1'b0);
    y1_re = halve(adder17({t1_re[15], t1_re}, {t3_re[15], t3_re}, 1'b0), 1'b0);
    y1_im = halve(adder17({t1_im[15], t1_im}, {t3_im[15], t3_im}, 1'b0), 1'b0);
    y3_re = halve(adder17({t1_re[15], t1_re}, {t3_re[15], t3_re}, 1'b1), 1'b0);
    y3_im = halve(adder17({t1_im[15], t1_im}, {t3_im[15], t3_im}, 1'b1), 1'b0);
  end

endmodule
