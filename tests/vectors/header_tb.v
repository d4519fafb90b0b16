// Loads a vector set through one of its headers: vectors.svh with
// -DSV_HEADER (compiled as SystemVerilog), vectors.vh without (compiled as
// Verilog-2001; the bench itself is Verilog-2001, so it is the same bench in
// both). The parameters size the memories of $readmemh and unpack the
// words. Run in the set's directory; it prints every parameter and every
// part read, for the test to compare with the set.
module header_tb;
`ifdef SV_HEADER
`include "vectors.svh"
`else
`include "vectors.vh"
`endif
  // A bench's memories are far below 2^31 words; the header's count is 64 bits.
  localparam integer WORDS = VEC_WORDS[31:0];
  reg [VEC_IN_WORD_BITS-1:0] in_mem [0:WORDS-1];
  reg [VEC_OUT_WORD_BITS-1:0] out_mem [0:WORDS-1];
  reg [VEC_IN_BITS-1:0] in_re [0:WORDS-1];
  reg [VEC_IN_BITS-1:0] in_im [0:WORDS-1];
  reg [VEC_OUT_BITS-1:0] out_re [0:WORDS-1];
  reg [VEC_OUT_BITS-1:0] out_im [0:WORDS-1];
  integer w;

  initial begin
    $display("points=%0d frames=%0d words=%0d wrapped=%0d", VEC_POINTS, VEC_FRAMES, VEC_WORDS, VEC_FRAMES_WRAPPED);
    $display("in_bits=%0d in_frac=%0d widened=%0d out_bits=%0d out_frac=%0d out_shift=%0d", VEC_IN_BITS,
             VEC_IN_FRAC_BITS, VEC_IN_WIDENED, VEC_OUT_BITS, VEC_OUT_FRAC_BITS, VEC_OUT_SHIFT);
    $display("packing=%0s split=%0d in_word=%0d out_word=%0d lsb=%0d,%0d,%0d,%0d", VEC_PACKING, VEC_SPLIT,
             VEC_IN_WORD_BITS, VEC_OUT_WORD_BITS, VEC_IN_RE_LSB, VEC_IN_IM_LSB, VEC_OUT_RE_LSB, VEC_OUT_IM_LSB);
    $display("mult_alg=%0d source=%0s stimulus=%0s seed=%0d amplitude=%0.6f input_file=%0s", VEC_MULT_ALG,
             VEC_SOURCE, VEC_STIMULUS, VEC_SEED, VEC_AMPLITUDE, VEC_INPUT_FILE);
    $display("files=%0s,%0s,%0s,%0s,%0s,%0s,%0s,%0s,%0s,%0s,%0s", VEC_INPUT_HEX, VEC_OUTPUT_HEX, VEC_INPUT_RE_HEX,
             VEC_INPUT_IM_HEX, VEC_OUTPUT_RE_HEX, VEC_OUTPUT_IM_HEX, VEC_CSV, VEC_JSONL, VEC_BIN, VEC_BIN_JSON,
             VEC_SUMMARY);
    $display("ranks=%0d rom=%0s,%0s trace=%0s,%0s rank_prefix=%0s reversed=%0s,%0s,%0s", VEC_RANKS, VEC_COS_COE,
             VEC_SIN_COE, VEC_TRACE, VEC_PHASE, VEC_RANK_PREFIX, VEC_OUTPUT_REVERSED_HEX, VEC_OUTPUT_REVERSED_RE_HEX,
             VEC_OUTPUT_REVERSED_IM_HEX);
    if (VEC_SPLIT != 0) begin
      $readmemh(VEC_INPUT_RE_HEX, in_re);
      $readmemh(VEC_INPUT_IM_HEX, in_im);
      $readmemh(VEC_OUTPUT_RE_HEX, out_re);
      $readmemh(VEC_OUTPUT_IM_HEX, out_im);
    end else begin
      $readmemh(VEC_INPUT_HEX, in_mem);
      $readmemh(VEC_OUTPUT_HEX, out_mem);
      for (w = 0; w < WORDS; w = w + 1) begin
        in_re[w] = in_mem[w][VEC_IN_RE_LSB +: VEC_IN_BITS];
        in_im[w] = in_mem[w][VEC_IN_IM_LSB +: VEC_IN_BITS];
        out_re[w] = out_mem[w][VEC_OUT_RE_LSB +: VEC_OUT_BITS];
        out_im[w] = out_mem[w][VEC_OUT_IM_LSB +: VEC_OUT_BITS];
      end
    end
    for (w = 0; w < WORDS; w = w + 1)
      $display("word %0d: %0d %0d %0d %0d", w, $signed(in_re[w]), $signed(in_im[w]), $signed(out_re[w]),
               $signed(out_im[w]));
    $finish;
  end
endmodule
