// Co-simulation bench of an FFT core: streams the frames of a vector set's
// input.hex into the core and dumps every bin it puts out, one word a line in
// the layout of the set's output.hex, and on request the frame memory after
// every rank in the layout of its rank files, for fft-compare to check word
// for word. rtl/cosim.sh builds and runs it with the values of the set's
// vectors.svh: N and the core's input width as parameters, the word layout
// as plusargs.
//
//   +input=FILE      input.hex of a vector set: one sample a line, two parts
//                    of +in_bits bits (default IN_W), the real part at bit
//                    +in_re_lsb (default in_bits) and the imaginary part at
//                    +in_im_lsb (default 0); '//' lines skipped
//   +dump=FILE       where the bins go: 34-bit words, 9 hex digits, the 17-bit
//                    real part at bit +out_re_lsb (default 17), the imaginary
//                    part at +out_im_lsb (default 0)
//   +ranks=PREFIX    also dump the frame memory after each rank r to
//                    PREFIX<r>.hex, N words a frame in address order
//   +stall=P         hold s_valid and m_ready low on about P percent of the
//                    cycles (default 0), +seed=S for the pattern
//   +timing          check the latency and frame period that the core
//                    documents (needs +stall=0)
//   +misframe=F      s_last one sample early in frame F (F counts from 0):
//                    the core must flag frame F misframed, and only it
//                    (m_misframed with m_last; every frame is checked)
//
// Any core with the same ports and parameters can take the place of fft_r4dif
// (see docs/rtl.md). Clocked processes only: the bench samples the core's
// outputs on the same edge as the core samples its inputs.
module fft_r4dif_tb;
  parameter int N = 16;
  parameter int IN_W = 16;
  parameter COS_MEM = "cos.mem";
  parameter SIN_MEM = "sin.mem";
  parameter int FAULT = 0;
  // 1 for a set of the saturating datapath (VEC_DP_OVERFLOW "saturate").
  parameter int SATURATE = 0;

  localparam int A = $clog2(N);
  localparam int RANKS = A / 2;
  localparam int OUT_W = 17;
  // Documented timing of fft_r4dif (with no stalls).
  localparam int RANK_CYCLES = N + 11;
  localparam int LATENCY = RANK_CYCLES * RANKS + 2;
  localparam int PERIOD = 2 * N + RANK_CYCLES * RANKS + 1;
  localparam int WATCHDOG = 100 * PERIOD;

  logic clk = 1'b0;
  logic rst = 1'b1;
  initial forever #5 clk = ~clk;

  logic s_valid = 1'b0, s_ready, s_last = 1'b0, m_valid, m_ready = 1'b0, m_last, m_misframed, wb_valid;
  logic [IN_W-1:0] s_re = '0, s_im = '0;
  logic [OUT_W-1:0] m_re, m_im, wb_re, wb_im;
  logic [3:0] wb_rank;
  logic [A-1:0] wb_addr;

  // A core of one's own needs the SATURATE parameter only for the sets of
  // the saturating datapath.
  if (SATURATE != 0) begin : saturating
    fft_r4dif #(.N(N), .IN_W(IN_W), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM), .SATURATE(1), .FAULT(FAULT)) dut (
      .clk, .rst, .s_valid, .s_ready, .s_re, .s_im, .s_last, .m_valid, .m_ready, .m_re, .m_im, .m_last, .m_misframed,
      .wb_valid, .wb_rank, .wb_addr, .wb_re, .wb_im);
  end else begin : wrapping
    fft_r4dif #(.N(N), .IN_W(IN_W), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM), .FAULT(FAULT)) dut (
      .clk, .rst, .s_valid, .s_ready, .s_re, .s_im, .s_last, .m_valid, .m_ready, .m_re, .m_im, .m_last, .m_misframed,
      .wb_valid, .wb_rank, .wb_addr, .wb_re, .wb_im);
  end

  int in_fd, dump_fd, in_bits, in_re_lsb, in_im_lsb = 0, out_re_lsb = OUT_W, out_im_lsb = 0, stall = 0;
  int misframe = -1;
  int rank_fd[RANKS];
  bit dump_ranks = 1'b0, check_timing = 1'b0;
  logic [31:0] rng = 32'h2545f491;
  string in_path;

  // xorshift32: a stall pattern that is the same in every simulator.
  function automatic logic [31:0] next_random(logic [31:0] x);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  endfunction

  // One sample part of the file for the core's IN_W-bit input; a value that
  // does not fit is refused, never cut.
  function automatic logic [IN_W-1:0] part(logic [63:0] word, int lsb, string line);
    logic signed [63:0] v = $signed((word >> lsb) << (64 - in_bits)) >>> (64 - in_bits);
    if (IN_W < 64 && (v >= 64'sd1 <<< (IN_W - 1) || v < -(64'sd1 <<< (IN_W - 1))))
      $fatal(1, "%s: %s holds %0d, beyond the core's %0d-bit inputs", in_path, line, v, IN_W);
    return v[IN_W-1:0];
  endfunction

  // Next sample line of the input file; 0 at its end.
  function automatic bit next_sample(output logic [IN_W-1:0] re, output logic [IN_W-1:0] im);
    string line;
    logic [63:0] word;
    while ($fgets(line, in_fd) != 0) begin
      if (line.len() == 0 || line.substr(0, 0) == "\n" || (line.len() >= 2 && line.substr(0, 1) == "//"))
        continue;
      if ($sscanf(line, "%h", word) != 1) $fatal(1, "%s: not a hexadecimal word: %s", in_path, line);
      if ((word >> (2 * in_bits)) != 0)
        $fatal(1, "%s: %s is wider than two %0d-bit parts", in_path, line, in_bits);
      re = part(word, in_re_lsb, line);
      im = part(word, in_im_lsb, line);
      return 1'b1;
    end
    return 1'b0;
  endfunction

  initial begin
    string dump_path, rank_prefix;
    in_bits = IN_W;
    if (!$value$plusargs("input=%s", in_path) || !$value$plusargs("dump=%s", dump_path))
      $fatal(1, {"usage: +input=FILE +dump=FILE [+in_bits=B] [+in_re_lsb=L] [+in_im_lsb=L] [+out_re_lsb=L] ",
                 "[+out_im_lsb=L] [+ranks=PREFIX] [+stall=P] [+seed=S] [+timing] [+misframe=F]"});
    void'($value$plusargs("in_bits=%d", in_bits));
    if (in_bits < 2 || in_bits > 32) $fatal(1, "+in_bits=%0d: 2 to 32 bits", in_bits);
    in_re_lsb = in_bits;
    void'($value$plusargs("in_re_lsb=%d", in_re_lsb));
    void'($value$plusargs("in_im_lsb=%d", in_im_lsb));
    void'($value$plusargs("out_re_lsb=%d", out_re_lsb));
    void'($value$plusargs("out_im_lsb=%d", out_im_lsb));
    // Two parts side by side in one word, either way round.
    if (!((in_re_lsb == in_bits && in_im_lsb == 0) || (in_re_lsb == 0 && in_im_lsb == in_bits)))
      $fatal(1, "+in_re_lsb=%0d +in_im_lsb=%0d: the parts of %0d bits must be side by side, one at bit 0",
             in_re_lsb, in_im_lsb, in_bits);
    if (!((out_re_lsb == OUT_W && out_im_lsb == 0) || (out_re_lsb == 0 && out_im_lsb == OUT_W)))
      $fatal(1, "+out_re_lsb=%0d +out_im_lsb=%0d: the parts of %0d bits must be side by side, one at bit 0",
             out_re_lsb, out_im_lsb, OUT_W);
    void'($value$plusargs("stall=%d", stall));
    if ($value$plusargs("seed=%d", rng) && rng == 0) rng = 1;
    check_timing = $test$plusargs("timing");
    void'($value$plusargs("misframe=%d", misframe));
    if (check_timing && stall != 0) $fatal(1, "+timing needs +stall=0");
    in_fd = $fopen(in_path, "r");
    if (in_fd == 0) $fatal(1, "%s: cannot open", in_path);
    dump_fd = $fopen(dump_path, "w");
    if (dump_fd == 0) $fatal(1, "%s: cannot create", dump_path);
    $fwrite(dump_fd, "// fft_r4dif_tb: bins of %s, N = %0d, 17-bit parts, re at bit %0d, im at bit %0d\n",
            in_path, N, out_re_lsb, out_im_lsb);
    if ($value$plusargs("ranks=%s", rank_prefix)) begin
      dump_ranks = 1'b1;
      for (int r = 0; r < RANKS; r++) begin
        rank_fd[r] = $fopen($sformatf("%s%0d.hex", rank_prefix, r), "w");
        if (rank_fd[r] == 0) $fatal(1, "%s%0d.hex: cannot create", rank_prefix, r);
        $fwrite(rank_fd[r], "// fft_r4dif_tb: frame memory after rank %0d, N = %0d words a frame, address order\n",
                r, N);
      end
    end
    repeat (4) @(negedge clk);
    rst = 1'b0;
  end

  // Stimulus: the next sample waits in s_re / s_im until the core takes it.
  bit input_done = 1'b0;
  int frames_in = 0, samples_in = 0;
  longint cycle = 0, last_in_cycle[2], first_in_cycle[2];
  always_ff @(posedge clk) begin
    cycle <= cycle + 1;
    rng <= next_random(rng);
    if (!rst && !input_done && (!s_valid || s_ready)) begin
      int taken = samples_in + (s_valid ? 1 : 0);
      if (s_valid) begin
        samples_in <= taken;
        if (samples_in % N == N - 1) begin
          frames_in <= frames_in + 1;
          if (frames_in < 2) last_in_cycle[frames_in] <= cycle;
        end
        if (samples_in % N == 0 && samples_in / N < 2) first_in_cycle[samples_in / N] <= cycle;
      end
      if (stall != 0 && rng % 100 < stall) s_valid <= 1'b0;
      else begin
        logic [IN_W-1:0] re, im;
        if (next_sample(re, im)) begin
          s_re <= re;
          s_im <= im;
          s_last <= taken / N == misframe ? taken % N == N - 2 : taken % N == N - 1;
          s_valid <= 1'b1;
        end else begin
          s_valid <= 1'b0;
          input_done <= 1'b1;
          if (taken % N != 0 || taken == 0)
            $fatal(1, "%s: %0d samples, not a whole number of %0d-sample frames", in_path, taken, N);
        end
      end
    end
  end

  // A word of the dumps, in the set's layout.
  function automatic logic [2 * OUT_W - 1:0] word(logic [OUT_W-1:0] re, logic [OUT_W-1:0] im);
    return ((2 * OUT_W)'(re) << out_re_lsb) | ((2 * OUT_W)'(im) << out_im_lsb);
  endfunction

  // The write-back tap: the frame memory after each rank.
  logic [2 * OUT_W - 1:0] rank_mem[RANKS * N];
  always_ff @(posedge clk) begin
    if (wb_valid && dump_ranks) rank_mem[int'(wb_rank) * N + int'(wb_addr)] <= word(wb_re, wb_im);
  end

  /* verilator lint_off BLKSEQ */
  task automatic dump_rank_memory();
    for (int r = 0; r < RANKS; r++)
      for (int a = 0; a < N; a++) $fwrite(rank_fd[r], "%09h\n", rank_mem[r * N + a]);
  endtask
  /* verilator lint_on BLKSEQ */

  // Response: every bin into the dump; m_last must mark bin N-1.
  int bins_out = 0, frames_out = 0;
  longint first_out_cycle = -1, quiet = 0;
  always_ff @(posedge clk) begin
    m_ready <= !(stall != 0 && 32'(rng[23:16]) % 100 < stall);
    quiet <= m_valid ? 0 : quiet + 1;
    if (quiet > longint'(WATCHDOG)) $fatal(1, "no bin for %0d cycles after %0d frames", WATCHDOG, frames_out);
    if (m_valid && m_ready) begin
      if (first_out_cycle < 0) first_out_cycle <= cycle;
      if (m_last != (bins_out % N == N - 1))
        $fatal(1, "frame %0d bin %0d: m_last is %0d", frames_out, bins_out % N, m_last);
      if (m_misframed != (m_last && frames_out == misframe))
        $fatal(1, "frame %0d bin %0d: m_misframed is %0d, the frame's s_last was %s", frames_out, bins_out % N,
               m_misframed, frames_out == misframe ? "one sample early" : "in place");
      if (m_misframed) $display("fft_r4dif_tb: frame %0d flagged misframed, as its s_last was", frames_out);
      $fwrite(dump_fd, "%09h\n", word(m_re, m_im));
      bins_out <= bins_out + 1;
      if (m_last) begin
        frames_out <= frames_out + 1;
        if (dump_ranks) dump_rank_memory();
      end
    end
    if (input_done && frames_out == frames_in && !m_valid) finish();
  end

  // The loops below write files; their loop variables are no registers.
  /* verilator lint_off BLKSEQ */
  task automatic finish();
    if (check_timing) begin
      longint latency = first_out_cycle - last_in_cycle[0];
      longint period = first_in_cycle[1] - first_in_cycle[0];
      if (frames_in < 2) $fatal(1, "+timing needs two frames");
      if (latency != longint'(LATENCY) || period != longint'(PERIOD))
        $fatal(1, "latency %0d cycles, period %0d; documented %0d and %0d", latency, period, LATENCY, PERIOD);
      $display("fft_r4dif_tb: latency %0d cycles, frame period %0d cycles, as documented", latency, period);
    end
    $fclose(dump_fd);
    if (dump_ranks) for (int r = 0; r < RANKS; r++) $fclose(rank_fd[r]);
    $display("fft_r4dif_tb: %0d frames of %0d points in %0d cycles", frames_out, N, cycle);
    $finish;
  endtask
  /* verilator lint_on BLKSEQ */
endmodule
