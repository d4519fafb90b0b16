// Co-simulation bench of a streaming FFT core: streams the frames of a
// vector set's input.hex through fft_stream_top over AXI4-Stream, with random
// gaps on both sides on request, and dumps every bin in the layout of the
// set's output.hex, every rank's words from the core's taps in the layout
// of its rank files, and each frame's tuser flags, for rtl/stream/cosim.sh
// to check with fft-compare. N, the input and output part widths and the
// fault variant are parameters; the word layout and the run are plusargs:
//
//   +input=FILE       input.hex: one sample a line, parts of +in_bits bits
//                     (default IN_W), re at bit +in_re_lsb (default in_bits),
//                     im at +in_im_lsb (default 0); '//' lines skipped
//   +dump=FILE        the bins: words of 2 OUT_W bits, re at +out_re_lsb
//                     (default OUT_W), im at +out_im_lsb (default 0)
//   +ranks=PREFIX     every rank r's words, PREFIX<r>.hex, N words a frame
//   +flags=FILE       a line a frame: its m_axis_tuser bits, "adder
//                     multiplier misframed" as 0 or 1
//   +inverse=D        the direction of every frame: 0 forward, 1 inverse,
//                     2 forward and inverse in turn (frame 0 forward)
//   +misframe=F       tlast one sample early in frame F (its tuser must say so)
//   +stall=P          s_axis_tvalid and m_axis_tready low on about P percent
//                     of the cycles, +seed=S for the pattern
//   +timing           the core's stated latency, for every frame, and no gap
//                     between frames in or out (needs +stall=0)
//
// Any module fft_stream_top with the same ports takes the place of the
// generated one (see the README); FAULT reaches only a core that has it.
module fft_stream_tb;
  parameter int N = 16;
  parameter int IN_W = 16;
  parameter int OUT_W = 17;
  parameter int FAULT = 0;
  parameter int FAULT_RANK = 0;

  localparam int RANKS = $clog2(N) / 2;

  logic clk = 1'b0;
  logic rst = 1'b1;
  initial forever #5 clk = ~clk;

  logic s_valid = 1'b0, s_ready, s_last = 1'b0, m_valid, m_ready = 1'b0, m_last;
  logic [0:0] s_user = '0;
  logic [2*IN_W-1:0] s_data = '0;
  logic [2*OUT_W-1:0] m_data;
  logic [2:0] m_user;
  logic [RANKS-1:0] tap_valid;
  logic [RANKS*OUT_W-1:0] tap_re, tap_im;
  logic [31:0] latency;

  if (FAULT != 0) begin : faulty
    fft_stream_top #(.FAULT(FAULT), .FAULT_RANK(FAULT_RANK)) dut (
      .clk, .rst, .s_axis_tvalid(s_valid), .s_axis_tready(s_ready), .s_axis_tdata(s_data), .s_axis_tlast(s_last),
      .s_axis_tuser(s_user), .m_axis_tvalid(m_valid), .m_axis_tready(m_ready), .m_axis_tdata(m_data),
      .m_axis_tlast(m_last), .m_axis_tuser(m_user), .tap_valid, .tap_re, .tap_im, .latency);
  end else begin : sound
    fft_stream_top dut (
      .clk, .rst, .s_axis_tvalid(s_valid), .s_axis_tready(s_ready), .s_axis_tdata(s_data), .s_axis_tlast(s_last),
      .s_axis_tuser(s_user), .m_axis_tvalid(m_valid), .m_axis_tready(m_ready), .m_axis_tdata(m_data),
      .m_axis_tlast(m_last), .m_axis_tuser(m_user), .tap_valid, .tap_re, .tap_im, .latency);
  end

  int in_fd, dump_fd, flags_fd = 0, in_bits, in_re_lsb, in_im_lsb = 0, out_re_lsb = OUT_W, out_im_lsb = 0;
  int stall = 0, inverse = 0, misframe = -1;
  int rank_fd[RANKS];
  bit dump_ranks = 1'b0, check_timing = 1'b0;
  logic [31:0] rng = 32'h2545f491;
  string in_path;

  // xorshift32: the same gap pattern in every simulator.
  function automatic logic [31:0] next_random(logic [31:0] x);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  endfunction

  // A part of the file for the core's IN_W-bit inputs; a value that does not
  // fit is refused, never cut.
  function automatic logic [IN_W-1:0] part(logic [63:0] word, int lsb, string line);
    logic signed [63:0] v = $signed((word >> lsb) << (64 - in_bits)) >>> (64 - in_bits);
    if (IN_W < 64 && (v >= 64'sd1 <<< (IN_W - 1) || v < -(64'sd1 <<< (IN_W - 1))))
      $fatal(1, "%s: %s holds %0d, beyond the core's %0d-bit inputs", in_path, line, v, IN_W);
    return v[IN_W-1:0];
  endfunction

  function automatic bit next_sample(output logic [IN_W-1:0] re, output logic [IN_W-1:0] im);
    string line;
    logic [63:0] word;
    while ($fgets(line, in_fd) != 0) begin
      if (line.len() == 0 || line.substr(0, 0) == "\n" || (line.len() >= 2 && line.substr(0, 1) == "//"))
        continue;
      if ($sscanf(line, "%h", word) != 1) $fatal(1, "%s: not a hexadecimal word: %s", in_path, line);
      if (in_bits < 32 && (word >> (2 * in_bits)) != 0)
        $fatal(1, "%s: %s is wider than two %0d-bit parts", in_path, line, in_bits);
      re = part(word, in_re_lsb, line);
      im = part(word, in_im_lsb, line);
      return 1'b1;
    end
    return 1'b0;
  endfunction

  initial begin
    string dump_path, rank_prefix, flags_path;
    in_bits = IN_W;
    if (!$value$plusargs("input=%s", in_path) || !$value$plusargs("dump=%s", dump_path))
      $fatal(1, {"usage: +input=FILE +dump=FILE [+in_bits=B] [+in_re_lsb=L] [+in_im_lsb=L] [+out_re_lsb=L] ",
                 "[+out_im_lsb=L] [+ranks=PREFIX] [+flags=FILE] [+inverse=D] [+misframe=F] [+stall=P] [+seed=S] ",
                 "[+timing]"});
    void'($value$plusargs("in_bits=%d", in_bits));
    if (in_bits < 2 || in_bits > 32) $fatal(1, "+in_bits=%0d: 2 to 32 bits", in_bits);
    in_re_lsb = in_bits;
    void'($value$plusargs("in_re_lsb=%d", in_re_lsb));
    void'($value$plusargs("in_im_lsb=%d", in_im_lsb));
    void'($value$plusargs("out_re_lsb=%d", out_re_lsb));
    void'($value$plusargs("out_im_lsb=%d", out_im_lsb));
    if (!((in_re_lsb == in_bits && in_im_lsb == 0) || (in_re_lsb == 0 && in_im_lsb == in_bits)))
      $fatal(1, "+in_re_lsb=%0d +in_im_lsb=%0d: the parts of %0d bits must be side by side, one at bit 0",
             in_re_lsb, in_im_lsb, in_bits);
    if (!((out_re_lsb == OUT_W && out_im_lsb == 0) || (out_re_lsb == 0 && out_im_lsb == OUT_W)))
      $fatal(1, "+out_re_lsb=%0d +out_im_lsb=%0d: the parts of %0d bits must be side by side, one at bit 0",
             out_re_lsb, out_im_lsb, OUT_W);
    void'($value$plusargs("stall=%d", stall));
    void'($value$plusargs("inverse=%d", inverse));
    void'($value$plusargs("misframe=%d", misframe));
    if ($value$plusargs("seed=%d", rng) && rng == 0) rng = 1;
    check_timing = $test$plusargs("timing");
    if (check_timing && stall != 0) $fatal(1, "+timing needs +stall=0");
    in_fd = $fopen(in_path, "r");
    if (in_fd == 0) $fatal(1, "%s: cannot open", in_path);
    dump_fd = $fopen(dump_path, "w");
    if (dump_fd == 0) $fatal(1, "%s: cannot create", dump_path);
    $fwrite(dump_fd, "// fft_stream_tb: bins of %s, N = %0d, %0d-bit parts, re at bit %0d, im at bit %0d\n",
            in_path, N, OUT_W, out_re_lsb, out_im_lsb);
    if ($value$plusargs("flags=%s", flags_path)) begin
      flags_fd = $fopen(flags_path, "w");
      if (flags_fd == 0) $fatal(1, "%s: cannot create", flags_path);
    end
    if ($value$plusargs("ranks=%s", rank_prefix)) begin
      dump_ranks = 1'b1;
      for (int r = 0; r < RANKS; r++) begin
        rank_fd[r] = $fopen($sformatf("%s%0d.hex", rank_prefix, r), "w");
        if (rank_fd[r] == 0) $fatal(1, "%s%0d.hex: cannot create", rank_prefix, r);
        $fwrite(rank_fd[r], "// fft_stream_tb: the words after rank %0d, N = %0d a frame, address order\n", r, N);
      end
    end
    repeat (4) @(negedge clk);
    rst = 1'b0;
  end

  // Stimulus: the next sample waits on s_axis until the core takes it.
  bit input_done = 1'b0, input_gap = 1'b0;
  int frames_in = 0, samples_in = 0;
  longint cycle = 0;
  longint first_in[$];
  always_ff @(posedge clk) begin
    cycle <= cycle + 1;
    rng <= next_random(rng);
    if (!rst && !input_done && s_valid && !s_ready) input_gap <= 1'b1;
    if (!rst && !input_done && (!s_valid || s_ready)) begin
      int taken = samples_in + (s_valid ? 1 : 0);
      if (s_valid) begin
        samples_in <= taken;
        if (samples_in % N == 0) first_in.push_back(cycle);
        if (samples_in % N == N - 1) frames_in <= frames_in + 1;
      end
      if (stall != 0 && rng % 100 < stall) s_valid <= 1'b0;
      else begin
        logic [IN_W-1:0] re, im;
        if (next_sample(re, im)) begin
          int frame = taken / N, position = taken % N;
          s_data <= {im, re};
          s_valid <= 1'b1;
          s_last <= misframe == frame ? position == N - 2 : position == N - 1;
          s_user <= inverse == 2 ? 1'(frame % 2) : 1'(inverse != 0);
        end else begin
          s_valid <= 1'b0;
          input_done <= 1'b1;
          if (taken % N != 0 || taken == 0)
            $fatal(1, "%s: %0d samples, not a whole number of %0d-sample frames", in_path, taken, N);
        end
      end
    end
  end

  function automatic logic [2*OUT_W-1:0] word(logic [OUT_W-1:0] re, logic [OUT_W-1:0] im);
    return ((2 * OUT_W)'(re) << out_re_lsb) | ((2 * OUT_W)'(im) << out_im_lsb);
  endfunction

  // The taps: each rank's words, in the order they come.
  always_ff @(posedge clk) begin
    if (!rst && dump_ranks)
      for (int r = 0; r < RANKS; r++)
        if (tap_valid[r] && (m_ready || !m_valid)) $fwrite(rank_fd[r], "%h\n", word(tap_re[r*OUT_W +: OUT_W], tap_im[r*OUT_W +: OUT_W]));
  end

  // Response: every bin into the dump; tlast on the frame's last; tuser 0
  // but there.
  int bins_out = 0, frames_out = 0;
  longint quiet = 0, last_out = -1;
  bit output_gap = 1'b0;
  always_ff @(posedge clk) begin
    m_ready <= !(stall != 0 && 32'(rng[23:16]) % 100 < stall);
    quiet <= m_valid ? 0 : quiet + 1;
    if (!rst && quiet > 20 * N + 1000) $fatal(1, "no bin for %0d cycles after %0d frames", quiet, frames_out);
    if (m_valid && m_ready) begin
      int position = bins_out % N;
      if (m_last != (position == N - 1))
        $fatal(1, "frame %0d bin %0d: m_axis_tlast is %0d", frames_out, position, m_last);
      if (!m_last && m_user != 3'b000)
        $fatal(1, "frame %0d bin %0d: m_axis_tuser is %b off the tlast beat", frames_out, position, m_user);
      if (position == 0 && check_timing) begin
        longint took = cycle - first_in[frames_out];
        if (took != longint'(latency))
          $fatal(1, "frame %0d: its first bin %0d cycles after its first sample; the core states %0d",
                 frames_out, took, latency);
      end
      if (last_out >= 0 && cycle != last_out + 1) output_gap <= 1'b1;
      last_out <= cycle;
      $fwrite(dump_fd, "%h\n", word(m_data[OUT_W-1:0], m_data[2*OUT_W-1:OUT_W]));
      bins_out <= bins_out + 1;
      if (m_last) begin
        frames_out <= frames_out + 1;
        if (flags_fd != 0) $fwrite(flags_fd, "%0d %0d %0d\n", m_user[0], m_user[1], m_user[2]);
      end
    end
    if (input_done && frames_out == frames_in && !m_valid) finish();
  end

  /* verilator lint_off BLKSEQ */
  task automatic finish();
    if (check_timing) begin
      if (input_gap) $fatal(1, "the core held back a sample of a continuous input");
      if (output_gap) $fatal(1, "a gap between bins of continuous input");
      $display("fft_stream_tb: latency %0d cycles for every frame, no gap in or out, as stated", latency);
    end
    $fclose(dump_fd);
    if (flags_fd != 0) $fclose(flags_fd);
    if (dump_ranks) for (int r = 0; r < RANKS; r++) $fclose(rank_fd[r]);
    $display("fft_stream_tb: %0d frames of %0d points in %0d cycles", frames_out, N, cycle);
    $finish;
  endtask
  /* verilator lint_on BLKSEQ */
endmodule
