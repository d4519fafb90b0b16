// Reference radix-4 decimation-in-frequency FFT core, N = 4^k points, bit for
// bit the model's datapath: 17-bit adders halved after each stage, the
// 3-multiply 5-add product with 16-bit multipliers, in-place butterflies and
// the output read through a base-4 digit-reversing address generator. The
// spectrum is the DFT divided by N, Q2.15 words of 17 bits, in natural order.
//
// One frame at a time, in three phases over one frame memory of N words:
//   load    N samples in natural order (s_valid / s_ready, s_last on sample
//           N-1), into address n
//   run     log4(N) ranks of N/4 butterflies, in place; one butterfly reads
//           its four words on four cycles, and one complex multiplier takes
//           legs 1 .. 3 in turn (leg 0 is never multiplied)
//   unload  N bins in natural order (m_valid / m_ready, m_last on bin N-1),
//           bin k read from address digit_reverse(k)
// A frame whose s_last is not on its sample N-1 (early, late or missing) is
// misframed: m_misframed is high with its m_last. The core counts N samples
// a frame all the same, so the frames after it stay aligned, and its bins
// are those of the N samples it took.
// Timing with s_valid and m_ready held high, cycle 0 being the first sample:
//   the first bin is valid RANK_CYCLES * log4(N) + 2 cycles after the last
//   sample is taken, and a frame takes 2 N + RANK_CYCLES * log4(N) + 1 cycles,
//   where RANK_CYCLES = N + 11 (N reads, then the pipeline drains before the
//   next rank reads what this one wrote). N = 16: 56 and 87 cycles.
//
// The write-back tap (wb_*) shows every word a butterfly writes, with its
// rank and address: after rank r the memory holds the model's data vector
// after rank r. Leave it open in a design; synthesis removes it.
module fft_r4dif #(
  parameter int N = 16,
  // Input part width. Only the low 17 bits reach the 17-bit first adders, so
  // parts of up to 17 bits are taken whole and wider ones are cut to 17 bits
  // without changing the spectrum.
  parameter int IN_W = 16,
  parameter COS_MEM = "cos.mem",
  parameter SIN_MEM = "sin.mem",
  // Overflow mode: 0 wraps every register (the default datapath), 1
  // saturates the adders and multipliers at their largest or smallest value
  // (the datapath of fft-vectors --overflow saturate).
  parameter int SATURATE = 0,
  // Fault variants for the bench's own test (0 in any real use):
  //   1  the first adder stage of the butterfly is not halved
  //   2  legs 2 and 3 read each other's phase factor
  //   3  adders and multipliers saturate instead of wrapping (SATURATE
  //      against a set of the wrapping datapath)
  //   4  bins leave in bit-reversed instead of digit-reversed address order
  parameter int FAULT = 0
) (
  input  logic                 clk,
  input  logic                 rst,  // synchronous, active high
  input  logic                 s_valid,
  output logic                 s_ready,
  input  logic [IN_W-1:0]      s_re,
  input  logic [IN_W-1:0]      s_im,
  input  logic                 s_last,
  output logic                 m_valid,
  input  logic                 m_ready,
  output logic [16:0]          m_re,
  output logic [16:0]          m_im,
  output logic                 m_last,
  output logic                 m_misframed,  // with m_last: the frame's s_last was misplaced
  output logic                 wb_valid,
  output logic [3:0]           wb_rank,
  output logic [$clog2(N)-1:0] wb_addr,
  output logic [16:0]          wb_re,
  output logic [16:0]          wb_im
);
  localparam int A = $clog2(N);  // address bits
  localparam int RANKS = A / 2;
  // Pipeline stages of a butterfly leg, in cycles after its read is issued.
  localparam int GATHER = 1;   // the read word arrives
  localparam int LEVEL1 = 2;   // after leg 3 arrived: the first adder stage is registered
  localparam int LEVEL2 = 3;   // the second: the 4-point DFT is registered
  localparam int MUL_IN = 7;   // the leg enters the multiplier (leg 0 right after the DFT)
  localparam int ROM_READ = MUL_IN - 2;  // the phase factor is read (two clocks)
  localparam int WRITE = MUL_IN + 3;     // the product is written back

  if (N < 16 || (1 << A) != N || A % 2 != 0) begin : g_bad_n
`ifdef __ICARUS__
    // Icarus takes no elaboration task: the same message, at time 0.
    initial $fatal(1, "fft_r4dif: N must be a power of 4, at least 16");
`else
    $error("fft_r4dif: N must be a power of 4, at least 16");
`endif
  end

  localparam logic [1:0] LOAD = 2'd0, RUN = 2'd1, UNLOAD = 2'd2;
  logic [1:0] phase;
  logic [A-1:0] count;      // sample, read or bin of the phase
  logic [3:0] rank;
  logic issuing;            // run: reads of this rank still to issue
  logic unload_issued;      // unload: every bin has been read
  logic misframed;          // the frame's s_last was misplaced

  // Frame memory, one word {re, im} of two 17-bit parts per address; one write
  // and one registered read port.
  logic [33:0] frame_mem[N];
  logic mem_we, mem_re;
  logic [A-1:0] mem_waddr, mem_raddr;
  logic [33:0] mem_wdata, mem_rdata;
  always_ff @(posedge clk) begin
    if (mem_we) frame_mem[mem_waddr] <= mem_wdata;
    if (mem_re) mem_rdata <= frame_mem[mem_raddr];
  end

  // A sample part in 17 bits: sign-extended, or cut to the low 17 bits.
  function automatic logic [16:0] part17(logic [IN_W-1:0] v);
    /* verilator lint_off UNUSEDSIGNAL */
    logic [IN_W+16:0] wide;  // bits above 16 never reach an adder
    /* verilator lint_on UNUSEDSIGNAL */
    wide = {{17{v[IN_W-1]}}, v};
    part17 = wide[16:0];
  endfunction

  // Leg m of butterfly j in rank r: address 4 s g + m s + k, with s = 4^(RANKS-1-r)
  // the leg distance, k = j mod s the position in the group, g = j / s the
  // group; the phase factor W^(m k 4^r).
  function automatic logic [A-1:0] leg_address(logic [A-1:0] j, logic [1:0] m, int r);
    int w;
    w = 2 * (RANKS - 1 - r);
    leg_address = ((j >> w) << (w + 2)) | (A'(m) << w) | (j & ((A'(1) << w) - A'(1)));
  endfunction

  function automatic logic [A-1:0] leg_phase(logic [A-1:0] j, logic [1:0] m, int r);
    int w;
    logic [A-1:0] step;
    logic [1:0] leg;
    w = 2 * (RANKS - 1 - r);
    step = (j & ((A'(1) << w) - A'(1))) << (2 * r);  // k 4^r, below N / 4
    leg = m;
    if (FAULT == 2 && m[1]) leg = {1'b1, ~m[0]};
    case (leg)
      2'd0: leg_phase = '0;
      2'd1: leg_phase = step;
      2'd2: leg_phase = step << 1;
      default: leg_phase = (step << 1) + step;
    endcase
  endfunction

  // The output address generator: bin k is at the base-4 digit reversal of k.
  function automatic logic [A-1:0] reorder_agen(logic [A-1:0] k);
    logic [A-1:0] v;
    for (int d = 0; d < RANKS; d++) begin
      v[2 * d]     = k[2 * (RANKS - 1 - d)];
      v[2 * d + 1] = k[2 * (RANKS - 1 - d) + 1];
    end
    if (FAULT == 4) for (int b = 0; b < A; b++) v[b] = k[A - 1 - b];
    reorder_agen = v;
  endfunction

  // Butterfly legs in flight: stage d holds the leg whose read was issued d
  // cycles ago.
  logic [WRITE:1] leg_valid;
  logic [1:0]     leg_m[1:WRITE];
  logic [A-1:0]   leg_addr[1:WRITE];
  logic [A-1:0]   leg_w[1:WRITE];
  logic busy;
  assign busy = |leg_valid;

  // The address and phase-factor index of leg m of butterfly j in rank rk.
  // (A function, not a block of defaults and overrides: Icarus runs such an
  // always_comb again on every value it writes, for ever.)
  function automatic logic [2*A-1:0] rank_leg(logic [A-1:0] j, logic [1:0] m, logic [3:0] rk);
    rank_leg = '0;
    for (int r = 0; r < RANKS; r++)
      if (rk == 4'(r)) rank_leg = {leg_address(j, m, r), leg_phase(j, m, r)};
  endfunction

  logic issue;
  logic [A-1:0] issue_addr, issue_w;
  assign issue = phase == RUN && issuing;
  assign {issue_addr, issue_w} = rank_leg({2'b00, count[A-1:2]}, count[1:0], rank);

  always_ff @(posedge clk) begin
    leg_valid <= rst ? '0 : {leg_valid[WRITE-1:1], issue};
    leg_m[1] <= count[1:0];
    leg_addr[1] <= issue_addr;
    leg_w[1] <= issue_w;
    for (int d = 2; d <= WRITE; d++) begin
      leg_m[d] <= leg_m[d - 1];
      leg_addr[d] <= leg_addr[d - 1];
      leg_w[d] <= leg_w[d - 1];
    end
  end

  // Gather the four words of a butterfly, then its 4-point DFT.
  logic [16:0] x0_re, x0_im, x1_re, x1_im, x2_re, x2_im, x3_re, x3_im;
  always_ff @(posedge clk) begin
    if (leg_valid[GATHER]) begin
      case (leg_m[GATHER])
        2'd0: {x0_re, x0_im} <= mem_rdata;
        2'd1: {x1_re, x1_im} <= mem_rdata;
        2'd2: {x2_re, x2_im} <= mem_rdata;
        default: {x3_re, x3_im} <= mem_rdata;
      endcase
    end
  end

  logic [15:0] y0_re, y0_im, y1_re, y1_im, y2_re, y2_im, y3_re, y3_im;
  logic [15:0] d0_re, d0_im, d1_re, d1_im, d2_re, d2_im, d3_re, d3_im;
  radix4_core #(.FAULT_NO_HALVE(FAULT == 1), .SATURATE(SATURATE != 0 || FAULT == 3)) core (
    .clk, .load(leg_valid[LEVEL1] && leg_m[LEVEL1] == 2'd3), .x0_re, .x0_im, .x1_re, .x1_im, .x2_re, .x2_im, .x3_re, .x3_im,
    .y0_re(d0_re), .y0_im(d0_im), .y1_re(d1_re), .y1_im(d1_im),
    .y2_re(d2_re), .y2_im(d2_im), .y3_re(d3_re), .y3_im(d3_im));
  always_ff @(posedge clk) begin
    if (leg_valid[LEVEL2] && leg_m[LEVEL2] == 2'd3) begin
      {y0_re, y0_im, y1_re, y1_im} <= {d0_re, d0_im, d1_re, d1_im};
      {y2_re, y2_im, y3_re, y3_im} <= {d2_re, d2_im, d3_re, d3_im};
    end
  end

  // The leg that enters the multiplier.
  logic [15:0] leg_re, leg_im;
  always_comb begin
    case (leg_m[MUL_IN])
      2'd0: {leg_re, leg_im} = {y0_re, y0_im};
      2'd1: {leg_re, leg_im} = {y1_re, y1_im};
      2'd2: {leg_re, leg_im} = {y2_re, y2_im};
      default: {leg_re, leg_im} = {y3_re, y3_im};
    endcase
  end

  // Legs 1 .. 3 through the product with their phase factors; leg 0 passes
  // by in step with it.
  logic [16:0] w_re;
  logic [15:0] w_im;
  phase_rom #(.N(N), .COS_MEM(COS_MEM), .SIN_MEM(SIN_MEM)) rom (
    .clk(clk), .addr(leg_w[ROM_READ]), .w_re(w_re), .w_im(w_im));

  logic [16:0] product_re, product_im;
  cmplx_mul_3 #(.SATURATE(SATURATE != 0 || FAULT == 3)) mul (
    .clk(clk), .x_re(leg_re), .x_im(leg_im),
    .w_re(w_re), .w_im(w_im), .y_re(product_re), .y_im(product_im));

  logic [15:0] pass_re[MUL_IN + 1:WRITE], pass_im[MUL_IN + 1:WRITE];
  always_ff @(posedge clk) begin
    pass_re[MUL_IN + 1] <= y0_re;
    pass_im[MUL_IN + 1] <= y0_im;
    for (int d = MUL_IN + 2; d <= WRITE; d++) begin
      pass_re[d] <= pass_re[d - 1];
      pass_im[d] <= pass_im[d - 1];
    end
  end

  logic [16:0] result_re, result_im;
  always_comb begin
    if (leg_m[WRITE] == 2'd0) begin
      result_re = {pass_re[WRITE][15], pass_re[WRITE]};
      result_im = {pass_im[WRITE][15], pass_im[WRITE]};
    end else begin
      result_re = product_re;
      result_im = product_im;
    end
  end

  // Memory ports: samples or results in, butterfly legs or bins out.
  logic unload_fire;
  always_comb begin
    unload_fire = phase == UNLOAD && !unload_issued && (!m_valid || m_ready);
    s_ready = phase == LOAD;
    mem_we = (phase == LOAD && s_valid) || (phase == RUN && leg_valid[WRITE]);
    mem_waddr = phase == LOAD ? count : leg_addr[WRITE];
    mem_wdata = phase == LOAD ? {part17(s_re), part17(s_im)} : {result_re, result_im};
    mem_re = issue || unload_fire;
    mem_raddr = phase == UNLOAD ? reorder_agen(count) : issue_addr;
    m_re = mem_rdata[33:17];
    m_im = mem_rdata[16:0];
    wb_valid = phase == RUN && leg_valid[WRITE];
    wb_rank = rank;
    wb_addr = leg_addr[WRITE];
    wb_re = result_re;
    wb_im = result_im;
  end

  always_ff @(posedge clk) begin
    if (rst) begin
      phase <= LOAD;
      count <= '0;
      rank <= '0;
      issuing <= 1'b0;
      unload_issued <= 1'b0;
      m_valid <= 1'b0;
      m_last <= 1'b0;
      m_misframed <= 1'b0;
    end else begin
      case (phase)
        LOAD: if (s_valid) begin
          count <= count + 1'b1;
          misframed <= (count != '0 && misframed) || s_last != (count == A'(N - 1));
          if (count == A'(N - 1)) begin
            phase <= RUN;
            rank <= '0;
            issuing <= 1'b1;
          end
        end
        RUN: if (issuing) begin
          count <= count + 1'b1;
          if (count == A'(N - 1)) issuing <= 1'b0;
        end else if (!busy) begin
          // The rank's last word is written: the next rank may read.
          if (rank == 4'(RANKS - 1)) phase <= UNLOAD;
          else begin
            rank <= rank + 1'b1;
            issuing <= 1'b1;
          end
        end
        default: begin  // UNLOAD
          if (unload_fire) begin
            count <= count + 1'b1;
            m_last <= count == A'(N - 1);
            m_misframed <= misframed && count == A'(N - 1);
            if (count == A'(N - 1)) unload_issued <= 1'b1;
          end
          if (unload_fire) m_valid <= 1'b1;
          else if (m_ready) m_valid <= 1'b0;
          if (m_valid && m_ready && m_last) begin
            phase <= LOAD;
            unload_issued <= 1'b0;
            m_last <= 1'b0;
            m_misframed <= 1'b0;
          end
        end
      endcase
    end
  end

endmodule
