// The bench of the verification path (docs/compare.md): a core under test (here the
// reference core rtl/fft_r4dif.sv) fed from a vector set, everything about
// the set taken from its header vectors.svh, the core's bins and its frame
// memory after every rank written with $writememh for fft-compare.
//
// Built with the set's directory on the include path (examples/verify/run.sh)
// and run with +set=DIR, the same directory, in the directory the dumps go
// to: dump.hex, rank0.hex, rank1.hex, ...
//
// Sets of the packed layouts (re-im, im-re); the ROM files in $readmemh form
// (rtl/coe2mem.py of the set's VEC_COS_COE and VEC_SIN_COE).
module set_tb;
`include "vectors.svh"
  parameter COS_MEM = "cos.mem";
  parameter SIN_MEM = "sin.mem";
  parameter int FAULT = 0;  // a fault variant of the reference core, to see a report

  localparam int N = VEC_POINTS;
  localparam int WORDS = int'(VEC_WORDS);
  localparam int A = $clog2(N);

  logic clk = 1'b0;
  initial forever #5 clk = ~clk;
  logic rst = 1'b1;
  initial #40 rst = 1'b0;

  logic s_ready, m_valid, m_last, m_misframed, wb_valid;
  logic [VEC_IN_BITS-1:0] s_re, s_im;
  logic [VEC_OUT_BITS-1:0] m_re, m_im, wb_re, wb_im;
  logic [3:0] wb_rank;
  logic [A-1:0] wb_addr;

  logic [VEC_IN_WORD_BITS-1:0] in_mem[WORDS];
  logic [VEC_OUT_WORD_BITS-1:0] out_mem[WORDS];
  int in_k = 0, out_k = 0;
  wire s_valid = !rst && in_k < WORDS;
  wire [VEC_IN_WORD_BITS-1:0] sample = s_valid ? in_mem[in_k] : '0;
  assign s_re = sample[VEC_IN_RE_LSB+:VEC_IN_BITS];
  assign s_im = sample[VEC_IN_IM_LSB+:VEC_IN_BITS];

  fft_r4dif #(.N(N), .IN_W(VEC_IN_BITS), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM), .FAULT(FAULT)) dut (
      .clk, .rst, .s_valid, .s_ready, .s_re, .s_im, .s_last(in_k % N == N - 1), .m_valid, .m_ready(1'b1), .m_re,
      .m_im, .m_last, .m_misframed, .wb_valid, .wb_rank, .wb_addr, .wb_re, .wb_im);

  initial begin
    string set = ".";
    void'($value$plusargs("set=%s", set));
    if (VEC_SPLIT != 0) $fatal(1, "set_tb reads the packed layouts; make the set with --packing re-im");
    $readmemh($sformatf("%s/%s", set, VEC_INPUT_HEX), in_mem);
  end

  always_ff @(posedge clk) begin
    if (s_valid && s_ready) in_k <= in_k + 1;
    if (m_valid) begin
      logic [VEC_OUT_WORD_BITS-1:0] w = '0;
      w[VEC_OUT_RE_LSB+:VEC_OUT_BITS] = m_re;
      w[VEC_OUT_IM_LSB+:VEC_OUT_BITS] = m_im;
      out_mem[out_k] <= w;
      if (m_misframed) $fatal(1, "frame %0d: the core says its s_last was misplaced", out_k / N);
      out_k <= out_k + 1;
      if (out_k + 1 == WORDS) $finish;
    end
  end

  // The frame memory after every rank, from the core's write-back tap: a
  // frame's words are kept until its last bin is out, then go into the dump.
  for (genvar r = 0; r < VEC_RANKS; r++) begin : rank
    logic [VEC_OUT_WORD_BITS-1:0] now[N];
    logic [VEC_OUT_WORD_BITS-1:0] dump[WORDS];
    always_ff @(posedge clk) begin
      if (wb_valid && int'(wb_rank) == r) begin
        logic [VEC_OUT_WORD_BITS-1:0] w = '0;
        w[VEC_OUT_RE_LSB+:VEC_OUT_BITS] = wb_re;
        w[VEC_OUT_IM_LSB+:VEC_OUT_BITS] = wb_im;
        now[wb_addr] <= w;
      end
      if (m_valid && m_last)
        for (int a = 0; a < N; a++) dump[out_k + 1 - N + a] <= now[a];
    end
    final $writememh($sformatf("rank%0d.hex", r), dump);
  end

  final $writememh("dump.hex", out_mem);
endmodule
